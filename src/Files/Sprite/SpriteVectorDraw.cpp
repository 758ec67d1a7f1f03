// Vector sprite draws (SWF display lists with their stencil clip stack, SVG frames, tiled forms) and the skeleton draw.
#include "Files/Sprite/SpriteVectorDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Sprite/VectorShapeDraw.h"

namespace {

// SWF shapes are in twips: twenty to the pixel.
constexpr float kTwipsToPixels = 0.05f;
constexpr float kPixelsToTwips = 20.0f;

// Direct3D 9 numbering of the stencil comparisons and operations.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
// These are the wrapping operations, not the saturating ones: a count that runs past the top is
// brought back exactly by the matching decrements.
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;

// The states a vector frame changes, put back when it is done.
class SavedStates {
public:
    // Only reads, so it must be constructed before the first state change of a draw; the
    // destructor then restores on every way out of the scope.
    SavedStates()
    {
        m_u = g_RenderStateManager.GetSamplerState(0, SF_ClampU);
        m_v = g_RenderStateManager.GetSamplerState(0, SF_ClampV);
        for (size_t k = 0; k < std::size(kIds); ++k) {
            m_render[k] = g_RenderStateManager.GetRenderState(kIds[k]);
        }
    }
    // The batch is flushed only when a state goes back: what is pending was drawn under the changed one.
    ~SavedStates()
    {
        bool changed = g_RenderStateManager.GetSamplerState(0, SF_ClampU) != m_u ||
                       g_RenderStateManager.GetSamplerState(0, SF_ClampV) != m_v;
        for (size_t k = 0; k < std::size(kIds); ++k) {
            changed = changed || g_RenderStateManager.GetRenderState(kIds[k]) != m_render[k];
        }
        if (!changed) {
            return;
        }
        VertexBuilder_Flush();
        g_RenderStateManager.SetSamplerState(0, SF_ClampU, m_u);
        g_RenderStateManager.SetSamplerState(0, SF_ClampV, m_v);
        for (size_t k = 0; k < std::size(kIds); ++k) {
            g_RenderStateManager.SetRenderState(kIds[k], m_render[k]);
        }
    }
    // Indices 4 and 5 follow the order of kIds, so reordering that table means changing these two
    // as well.
    uint32_t ColourWrite() const { return m_render[4]; }
    uint32_t DepthWrite() const { return m_render[5]; }

private:
    static constexpr int kIds[6] = {RS_StencilRef, RS_StencilEnable, RS_StencilFunc, RS_StencilPass,
                                    RS_ColourWriteMask, RS_DepthWrite};
    uint32_t m_u = 0, m_v = 0;
    uint32_t m_render[6] = {};
};

// What is batched was meant for the state before: flushed only when a value really changes.
void SetState(int id, uint32_t value)
{
    // The flush must come before the change, or the pending vertices would be drawn under the new
    // value. Repeated values cost nothing, which lets the callers below set states freely.
    if (g_RenderStateManager.GetRenderState(id) != value) {
        VertexBuilder_Flush();
        g_RenderStateManager.SetRenderState(id, value);
    }
}

void SetStates(uint32_t func, uint32_t pass, uint32_t colourWrite, uint32_t depthWrite)
{
    SetState(RS_StencilFunc, func);
    SetState(RS_StencilPass, pass);
    SetState(RS_ColourWriteMask, colourWrite);
    SetState(RS_DepthWrite, depthWrite);
}

void SetStencilRef(int32_t n)
{
    SetState(RS_StencilRef, static_cast<uint32_t>(n));
}

uint32_t ColourWord(uint32_t colour, float alpha)
{
    // The colour's own top byte is dropped and replaced by the alpha: 0.5 gives 127, so 0xFFFFFF
    // becomes 0x7FFFFFFF. Values outside 0 to 1 are clamped so that they cannot spill into other
    // bits.
    const auto a = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(alpha * 255.0f), 0, 255));
    return (colour & 0xFFFFFFu) | (a << 24);
}

// T(-ox, -oy) S(xs, ys) Rz(angle) T(x, y), applied left to right.
Matrix4 FrameMatrix(float ox, float oy, float xs, float ys, float angle, float x, float y)
{
    // Points are row vectors with the translation in elements 12 and 13. With origin (8, 8), scale
    // 2, no angle and position (100, 50), the point (8, 8) lands on (100, 50) and (10, 8) on (104,
    // 50).
    Matrix4 m = Matrix_Identity();
    m.m[12] = -ox;
    m.m[13] = -oy;
    Matrix4 scale = Matrix_Identity();
    scale.m[0] = xs;
    scale.m[5] = ys;
    m = Matrix_Multiply(Matrix_Multiply(m, scale), Matrix_BuildRotationZ(angle));
    // Adding to the translation row equals multiplying by a last translation matrix, since the
    // matrix has no perspective part.
    m.m[12] += x;
    m.m[13] += y;
    return m;
}

// Shape units per pixel times the level: the fringe width that keeps one pixel on screen.
float AntialiasScale(const float* matrix, float level)
{
    Matrix4 o;
    std::memcpy(o.m, matrix, sizeof o.m);
    Matrix4 world, view, projection;
    GR_Matrix_Get(kMatrixWorld, &world);
    GR_Matrix_Get(kMatrixView, &view);
    GR_Matrix_Get(kMatrixProjection, &projection);
    // The shape's own matrix comes first and the projection last; with row vectors any other order
    // would give a different mapping.
    const Matrix4 all = Matrix_Multiply(Matrix_Multiply(Matrix_Multiply(o, world), view), projection);
    const float z = GR_GetDrawDepth();
    const int32_t* vp = GR_D3D_Device().viewport;
    const auto project = [&](float x, float y, float* px, float* py) {
        const float* m = all.m;
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        // A w of zero cannot be divided by, so such a point is put at 0.
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        *px = cw != 0.0f ? cx / cw * static_cast<float>(vp[2]) : 0.0f;
        *py = cw != 0.0f ? cy / cw * static_cast<float>(vp[3]) : 0.0f;
    };
    float x0, y0, x1, y1, x2, y2;
    // The origin and one unit along each axis are projected; the distances between them tell how
    // large a shape unit is on screen.
    project(0, 0, &x0, &y0);
    project(1, 0, &x1, &y1);
    project(0, 1, &x2, &y2);
    // Projected coordinates span 2 units across the viewport, hence the half. The larger axis
    // counts. Where a shape unit covers 0.05 pixel, p is 0.05 and the result 20 times the level; a
    // shape collapsed to nothing gives the level itself.
    const float p = 0.5f * std::max(std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
    return (p > 0.0f ? 1.0f / p : 1.0f) * level;
}

// The sprite's page for solid fills: its first entry's page, else the 1 x 1 default texture.
void PageOf(const CSprite& sprite, VectorDrawParams& p)
{
    // Only the first entry is consulted, whichever frame is drawn.
    const TPageEntry* entry = sprite.tpes != nullptr ? sprite.tpes[0] : nullptr;
    CTexture* page = entry != nullptr ? GR_Texture_Get(entry->texture, false, false, false, true) : nullptr;
    if (entry != nullptr && page != nullptr && page->deviceTexture != nullptr) {
        p.texture = page->deviceTexture;
        // The entry's top left corner in texture coordinates: x 64 with a texel width of 1/1024
        // gives 0.0625. In the other branch u and v keep their defaults.
        p.u = entry->x * page->texelWidth;
        p.v = entry->y * page->texelHeight;
    } else {
        p.texture = GR_Texture_DefaultWhiteDevice();
    }
    // A texture counts only while a shader is current; p.texture is set either way.
    p.textured = Shader_GetCurrent() != nullptr && p.texture != nullptr;
}

VectorShape* SwfShape(const CSprite& sprite, const SwfDisplayObject& object)
{
    // The index comes from the display list, so it is checked against the item table before use,
    // and the item's type before its shape is handed out. The shape stays owned by the item; null
    // makes the caller draw nothing.
    if (object.kind == 0 || object.item < 0 || object.item >= sprite.swfItemCount) {
        return nullptr;
    }
    auto* item = static_cast<SwfItem*>(sprite.swfItems[object.item]);
    return item != nullptr && item->type == SWF_ITEM_SHAPE ? item->shape.get() : nullptr;
}

}  // namespace

void Sprite_DrawSWFObject(CSprite& sprite, const SwfDisplayObject& object, const Matrix4& frame,
                          const float* gradient, uint32_t colour, bool antialias)
{
    VectorShape* shape = SwfShape(sprite, object);
    if (shape == nullptr) {
        return;
    }
    Matrix4 own;
    std::memcpy(own.m, object.matrix, sizeof own.m);
    // The object's own placement applies first and the whole frame's second; swapped, the object's
    // offset would no longer be scaled and turned with the sprite.
    const Matrix4 o = Matrix_Multiply(own, frame);
    VectorDrawParams p;
    p.colour = colour;
    std::copy_n(object.colourMultiply, 4, p.multiply);
    std::copy_n(object.colourAdd, 4, p.add);
    p.gradientMatrix = gradient;
    PageOf(sprite, p);
    p.antialias = antialias;
    p.aaScale = antialias ? AntialiasScale(o.m, GR_Draw_Switches().swfAntialiasLevel) : 1.0f;
    VectorShape_Draw(sprite, *shape, o.m, p);
}

void Sprite_DrawSWF(CSprite& sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha)
{
    auto* timeline = static_cast<SwfTimeline*>(sprite.swfTimeline);
    if (sprite.swfItems == nullptr || timeline == nullptr || timeline->frames.empty()) {
        return;  // a timeline of no frames draws nothing
    }
    // Placed after the early returns, so a sprite with nothing to draw reads no states, and before
    // the first stencil change, so the values kept are the caller's.
    SavedStates saved;
    const auto count = static_cast<int32_t>(timeline->frames.size());
    // The C++ remainder keeps the sign, so the count is added and the remainder taken again: with
    // 10 frames, -1 becomes 9 and 23 becomes 3.
    const int32_t f = ((frame % count) + count) % count;
    // The origin arrives in pixels but is subtracted from points in twips, so 16 becomes 320; the
    // scale then brings the result back to pixels.
    const Matrix4 m = FrameMatrix(kPixelsToTwips * xorigin, kPixelsToTwips * yorigin, xscale * kTwipsToPixels,
                                  yscale * kTwipsToPixels, angle, x, y);
    VectorMatrix gradient;
    VectorShape_GradientMatrix(gradient);
    const uint32_t word = ColourWord(colour, alpha);
    const bool aa = GR_Draw_Switches().swfAntialias;
    // The clips now open, as pointers into the timeline's objects. Each adds 1 to the stencil
    // wherever its shape lies, so with two open a pixel inside both holds 2 and a pixel inside one
    // holds 1. This counts from a stencil of 0 under the sprite.
    std::vector<const SwfDisplayObject*> clips;
    // Closes a clip by drawing its shape again with the decrement and without colour or depth
    // writes. Matrix and antialiasing must match the opening draw, or some pixels would keep a
    // stray count.
    const auto redraw = [&](const SwfDisplayObject& clip) {
        SetStates(kCompareAlways, kStencilDecrement, 0, 0);
        Sprite_DrawSWFObject(sprite, clip, m, gradient, word, false);
    };
    // Lets through only pixels covered by every open clip, as their count equals the reference. It
    // must run after the list has changed, and it puts back the caller's colour and depth writes,
    // which the clip draws switch off.
    const auto restore = [&]() {
        SetStencilRef(static_cast<int32_t>(clips.size()));
        SetStates(kCompareEqual, kStencilKeep, saved.ColourWrite(), saved.DepthWrite());
    };
    for (const SwfDisplayObject& object : timeline->frames[static_cast<size_t>(f)].objects) {
        // A clip holds up to and including its clipDepth: one with 5 still cuts an object at depth
        // 5 and is closed by one at depth 6. A closed clip is not reopened, so the objects need to
        // come in rising depth.
        for (size_t k = 0; k < clips.size();) {
            if (clips[k]->clipDepth < object.depth) {
                // The pointer is taken before the erase, which moves the next clip into slot k;
                // for the same reason k is not advanced in this branch.
                const SwfDisplayObject* gone = clips[k];
                clips.erase(clips.begin() + static_cast<ptrdiff_t>(k));
                redraw(*gone);
                restore();
            } else {
                ++k;
            }
        }
        const bool clip = object.clipDepth > 0;
        if (clip) {
            clips.push_back(&object);
            SetState(RS_StencilEnable, 1);
            // The comparison lets every pixel through, even outside the clips already open. Each
            // clip's count is therefore independent of the others, and clips may close in any
            // order.
            SetStates(kCompareAlways, kStencilIncrement, 0, 0);
        }
        // With no clip open the test is switched off, so an ordinary object is drawn whatever the
        // stencil holds; the next clip switches it on again.
        if (clips.empty()) {
            SetState(RS_StencilEnable, 0);
        }
        // A clip goes into the stencil only, and without antialiasing so that redraw covers the
        // same pixels.
        Sprite_DrawSWFObject(sprite, object, m, gradient, word, aa && !clip);
        if (clip) {
            restore();
        }
    }
    // Clips still open after the last object are taken out of the stencil, so the next draw finds
    // the counts it had before. The states are left to the destructor of saved.
    for (const SwfDisplayObject* left : clips) {
        redraw(*left);
    }
}

// Unlike an SWF object, a shape here has no matrix or colour change of its own: the frame matrix
// is used as it is, and multiply and add keep their defaults.
void Sprite_DrawSVGShape(CSprite& sprite, VectorShape& shape, const Matrix4& frame, const float* gradient,
                         uint32_t colour, bool antialias)
{
    VectorDrawParams p;
    p.colour = colour;
    p.gradientMatrix = gradient;
    PageOf(sprite, p);
    p.antialias = antialias;
    p.aaScale = antialias ? AntialiasScale(frame.m, GR_Draw_Switches().svgAntialiasLevel) : 1.0f;
    VectorShape_Draw(sprite, shape, frame.m, p);
}

void Sprite_DrawSVG(CSprite& sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha)
{
    if (sprite.svgFrames == nullptr || sprite.svgFrameMap == nullptr || sprite.frameCount <= 0) {
        return;
    }
    const int32_t f = ((frame % sprite.frameCount) + sprite.frameCount) % sprite.frameCount;
    // Frames reach their shapes through a map, so several may share one. The map must hold an
    // entry for each of the frameCount frames; the shape index is checked separately against the
    // shape count.
    const int32_t index = sprite.svgFrameMap[f];
    if (index < 0 || index >= sprite.svgShapeCount || sprite.svgFrames[index] == nullptr) {
        return;
    }
    SavedStates saved;
    // SVG shapes are in pixels already, so origin and scale go in without the twips factors.
    const Matrix4 m = FrameMatrix(xorigin, yorigin, xscale, yscale, angle, x, y);
    VectorMatrix gradient;
    VectorShape_GradientMatrix(gradient);
    Sprite_DrawSVGShape(sprite, *static_cast<VectorShape*>(sprite.svgFrames[index]), m, gradient,
                        ColourWord(colour, alpha), GR_Draw_Switches().svgAntialias);
}

namespace {

using FrameDraw = void (*)(CSprite&, int32_t, float, float, float, float, float, float, float, uint32_t, float);

// First position and count of tiles on one axis.
void TileAxis(bool tiled, float at, float scale, int32_t size, int32_t origin, float areaStart, float areaSize,
              float* first, int64_t* count, float* step)
{
    const float t = std::fabs(scale) * static_cast<float>(size);
    *step = t;
    if (!tiled) {
        *first = at;
        *count = 1;
        return;
    }
    // The distance from a tile's left edge to its origin. Mirrored, the origin is measured from
    // the other side: size 32, origin 8 and scale -1 give -8, then 24.
    float o = static_cast<float>(origin) * scale;
    if (o < 0.0f) {
        o += t;
    }
    // The double fmod gives a remainder from 0 up to t even for a negative distance. With size 32,
    // scale 1, origin 8, position 10 and an area from 0 to 100, o is 8, r is 2 and the first
    // position -22. The count is 4 + 1, so left edges run from -30 to 98. The extra tile makes up
    // for the first one starting before the area.
    float r = std::fmod(std::fmod(at - areaStart - o, t) + t, t);
    *first = (r > 0.0f ? r - t : r) + o + areaStart;
    *count = static_cast<int64_t>(std::ceil(areaSize / t)) + 1;
}

void DrawTiled(FrameDraw draw, CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale,
               bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
               uint32_t colour, float alpha)
{
    // The sizes are tested below as !(size >= 1) so that NaN, which fails every comparison, is
    // turned away too. TileAxis divides by the size, so the test has to come first.
    const float tw = std::fabs(xscale) * static_cast<float>(sprite.width);
    const float th = std::fabs(yscale) * static_cast<float>(sprite.height);
    // A tile below one pixel (or not finite) would mean millions of draws: nothing is drawn.
    if (xscale == 0.0f || yscale == 0.0f || !(tw >= 1.0f) || !(th >= 1.0f) || !std::isfinite(tw) ||
        !std::isfinite(th)) {
        return;
    }
    float x0, y0, sx, sy;
    int64_t nx, ny;
    // An axis that is not tiled gets one tile at the given position, so the loops below need no
    // separate case.
    TileAxis(tileH, x, xscale, sprite.width, sprite.xorigin, areaLeft, areaWidth, &x0, &nx, &sx);
    TileAxis(tileV, y, yscale, sprite.height, sprite.yorigin, areaTop, areaHeight, &y0, &ny, &sy);
    // Tiles go row by row, later ones over earlier ones. Those at the edges are drawn whole, so
    // they can reach beyond the area.
    for (int64_t j = 0; j < ny; ++j) {
        for (int64_t i = 0; i < nx; ++i) {
            // Each position is worked out from its index instead of adding steps up, so rounding
            // errors do not grow along a row. The angle is 0 because the grid is laid out along
            // the axes.
            draw(sprite, frame, static_cast<float>(sprite.xorigin), static_cast<float>(sprite.yorigin),
                 x0 + static_cast<float>(i) * sx, y0 + static_cast<float>(j) * sy, xscale, yscale, 0.0f, colour,
                 alpha);
        }
    }
}

}  // namespace

void Sprite_DrawSWFTiled(CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH,
                         bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha)
{
    // The tile grid is laid out in pixels from the sprite's width and height; the change to twips
    // happens inside Sprite_DrawSWF for each tile.
    DrawTiled(&Sprite_DrawSWF, sprite, frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
              areaHeight, colour, alpha);
}

void Sprite_DrawSVGTiled(CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH,
                         bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha)
{
    DrawTiled(&Sprite_DrawSVG, sprite, frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
              areaHeight, colour, alpha);
}

void Sprite_DrawSkeleton(CSprite& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha)
{
    // The frame is passed on with its fraction and without wrapping, unlike the whole frame
    // numbers of the vector draws above. A sprite without a skeleton draws nothing.
    if (sprite.skeleton != nullptr) {
        sprite.skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, &sprite);
    }
}
