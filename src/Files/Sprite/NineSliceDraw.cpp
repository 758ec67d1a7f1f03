// Nine-slice drawing: the border edges per axis, the stretch path's direct triangles and the tiled path's vertex cache.
#include "Files/Sprite/NineSliceDraw.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/Console.h"

namespace {

// The tiled path stops growing its cache here: a 1-pixel source repeated over a huge area would grow
// it without end. 2^20 vertices hold 87,381 tiles (16 MB of positions and coordinates).
constexpr int32_t kMaxCacheVertices = 1 << 20;
// Nine regions of two triangles.
constexpr int32_t kStretchVertices = 54;
constexpr int32_t kModeStretch = 0;
constexpr int32_t kModeMirror = 2;
constexpr int32_t kModeBlank = 3;
constexpr int32_t kModeHide = 4;

// Where the frame's pixels lie: the trimmed rectangle's place in the page and in the full frame.
struct FrameSource {
    float pageX, pageY, pageW, pageH;
    float offX, offY, cropW, cropH;
    int32_t texture;
};

// Source edges (frame pixels) and destination edges (unsigned) of one axis, with its sign.
struct Axis {
    float e[4];
    float d[4];
    float sign;
};

// One region's source and destination rectangles {left, top, right, bottom}.
struct Region {
    float src[4];
    float dst[4];
};

bool GetFrameSource(const CSprite& sprite, int32_t frame, FrameSource* out)
{
    if (sprite.tpes != nullptr) {
        const TPageEntry* entry = !sprite.ownsTpes || frame < sprite.ownedTpeCount ? sprite.tpes[frame] : nullptr;
        // An entry of target size 0 would divide by it.
        if (entry == nullptr || entry->cropWidth <= 0 || entry->cropHeight <= 0) {
            return false;
        }
        const auto f = [](int16_t v) { return static_cast<float>(v); };
        *out = FrameSource{f(entry->x),       f(entry->y),         f(entry->width),     f(entry->height),
                           f(entry->xOffset), f(entry->yOffset),   f(entry->cropWidth), f(entry->cropHeight),
                           entry->texture};
        return true;
    }
    if (sprite.textures == nullptr || frame >= sprite.textureCount) {
        return false;
    }
    const float w = static_cast<float>(sprite.width);
    const float h = static_cast<float>(sprite.height);
    *out = FrameSource{0.0f, 0.0f, w, h, 0.0f, 0.0f, w, h, sprite.textures[frame]};
    return true;
}

Axis ComputeAxis(float requested, int32_t lo, int32_t hi, int32_t full)
{
    Axis axis{};
    axis.sign = requested < 0.0f ? -1.0f : 1.0f;
    const float w = std::fabs(requested);
    const float l = static_cast<float>(lo);
    const float r = static_cast<float>(hi);
    const float middle = static_cast<float>(full) - l - r;
    float left = l, right = r;
    // Borders that leave no centre give it no scale instead of dividing by its width.
    float scale = middle > 0.0f ? (w - l - r) / middle : 0.0f;
    if (l > w) {
        left = w;
        right = 0.0f;
        scale = 0.0f;
    } else if (l + r > w) {
        right = w - l;
        scale = 0.0f;
    }
    axis.e[0] = 0.0f;
    axis.e[1] = left;
    axis.e[2] = left + middle;
    axis.e[3] = axis.e[2] + right;
    axis.d[0] = 0.0f;
    axis.d[1] = axis.e[1];
    axis.d[2] = axis.e[1] + (axis.e[2] - axis.e[1]) * scale;
    axis.d[3] = axis.d[2] + (axis.e[3] - axis.e[2]);
    return axis;
}

// Clips the source interval [s0, s1] to [lo, hi], cutting the destination [d0, d1] in proportion
// (flipped: s0 maps to d1). False when nothing is left.
bool ClipInterval(float* s0, float* s1, float* d0, float* d1, float lo, float hi, bool flip)
{
    const float span = *s1 - *s0;
    const float c0 = std::max(*s0, lo);
    const float c1 = std::min(*s1, hi);
    if (!(span > 0.0f) || !(c1 > c0)) {
        return false;
    }
    const float length = *d1 - *d0;
    const float before = (c0 - *s0) / span * length;
    const float after = (*s1 - c1) / span * length;
    *d0 += flip ? after : before;
    *d1 -= flip ? before : after;
    *s0 = c0;
    *s1 = c1;
    return *d1 > *d0;
}

// Where the triangles of the regions go: the settings' cache (the tiled path), or a buffer of the
// stretch path's nine regions.
struct StretchBuffer {
    float positions[2 * kStretchVertices];
    float texCoords[2 * kStretchVertices];
    int32_t count = 0;
};

// Appends the triangles of regions (x, y, u, v per vertex) to a cache or a stretch buffer.
class TriangleSink {
public:
    TriangleSink(const FrameSource& source, const CTexture& texture, float xSign, float ySign, CNineSliceData* cache,
                 StretchBuffer* buffer)
        : m_source(source), m_texelW(texture.texelWidth), m_texelH(texture.texelHeight), m_xSign(xSign),
          m_ySign(ySign), m_reverse((xSign < 0.0f) != (ySign < 0.0f)), m_cache(cache), m_buffer(buffer)
    {
    }

    // The region's source (frame pixels), clipped to the trimmed rectangle, over its destination.
    // False when the sink is full.
    bool AddRegion(Region r, bool flipX, bool flipY)
    {
        const FrameSource& f = m_source;
        if (!ClipInterval(&r.src[0], &r.src[2], &r.dst[0], &r.dst[2], f.offX, f.offX + f.cropW, flipX) ||
            !ClipInterval(&r.src[1], &r.src[3], &r.dst[1], &r.dst[3], f.offY, f.offY + f.cropH, flipY)) {
            return true;
        }
        float u0 = (f.pageX + (r.src[0] - f.offX) * f.pageW / f.cropW) * m_texelW;
        float u1 = (f.pageX + (r.src[2] - f.offX) * f.pageW / f.cropW) * m_texelW;
        float v0 = (f.pageY + (r.src[1] - f.offY) * f.pageH / f.cropH) * m_texelH;
        float v1 = (f.pageY + (r.src[3] - f.offY) * f.pageH / f.cropH) * m_texelH;
        if (flipX) std::swap(u0, u1);
        if (flipY) std::swap(v0, v1);
        const float x0 = r.dst[0] * m_xSign, x1 = r.dst[2] * m_xSign;
        const float y0 = r.dst[1] * m_ySign, y1 = r.dst[3] * m_ySign;
        const float quad[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                  {x1, y1, u1, v1}, {x0, y1, u0, v1}, {x0, y0, u0, v0}};
        static constexpr int kForward[6] = {0, 1, 2, 3, 4, 5};
        static constexpr int kReversed[6] = {2, 1, 0, 5, 4, 3};
        const int* order = m_reverse ? kReversed : kForward;
        if (!Room(6)) {
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            const float* q = quad[order[i]];
            Add(q[0], q[1], q[2], q[3]);
        }
        return true;
    }

private:
    bool Room(int32_t vertices)
    {
        if (m_buffer != nullptr) {
            return m_buffer->count + vertices <= kStretchVertices;
        }
        if (m_cache->cacheCount + vertices <= kMaxCacheVertices) {
            return true;
        }
        DebugConsole->Output("Nine-slice tiling stopped at %d vertices\n", kMaxCacheVertices);
        return false;
    }
    void Add(float x, float y, float u, float v)
    {
        if (m_buffer == nullptr) {
            m_cache->AddVertex(x, y, u, v);
            return;
        }
        const int32_t k = m_buffer->count++;
        m_buffer->positions[2 * k] = x;
        m_buffer->positions[2 * k + 1] = y;
        m_buffer->texCoords[2 * k] = u;
        m_buffer->texCoords[2 * k + 1] = v;
    }

    const FrameSource& m_source;
    float m_texelW, m_texelH;
    float m_xSign, m_ySign;
    bool m_reverse;
    CNineSliceData* m_cache;
    StretchBuffer* m_buffer;
};

// Mode of region (column, row): corners stretch, edges and centre follow the settings.
int32_t RegionMode(const CNineSliceData& settings, int column, int row)
{
    static constexpr int kModeIndex[3][3] = {{-1, 1, -1}, {0, 4, 2}, {-1, 3, -1}};
    const int index = kModeIndex[row][column];
    return index < 0 ? kModeStretch : settings.tilemode[index];
}

Region RegionAt(const Axis& h, const Axis& v, int column, int row)
{
    return Region{{h.e[column], v.e[row], h.e[column + 1], v.e[row + 1]},
                  {h.d[column], v.d[row], h.d[column + 1], v.d[row + 1]}};
}

// Natural-size copies of the source over the destination (one for blank), each cut at the
// destination's right and bottom edges. False when the sink is full.
bool AddTiles(TriangleSink& sink, const Region& r, int32_t mode)
{
    const double sw = r.src[2] - r.src[0], sh = r.src[3] - r.src[1];
    const double dw = r.dst[2] - r.dst[0], dh = r.dst[3] - r.dst[1];
    if (!(dw > 0.0) || !(dh > 0.0)) {
        return true;
    }
    // Counts past the vertex cap never run (the sink stops first): clamped before the conversion.
    const double cap = kMaxCacheVertices;
    const int64_t columns = mode == kModeBlank ? 1 : static_cast<int64_t>(std::min(std::ceil(dw / sw), cap));
    const int64_t rows = mode == kModeBlank ? 1 : static_cast<int64_t>(std::min(std::ceil(dh / sh), cap));
    for (int64_t j = 0; j < rows; ++j) {
        const double top = r.dst[1] + static_cast<double>(j) * sh;
        const double height = std::min(sh, r.dst[3] - top);
        for (int64_t i = 0; i < columns && height > 0.0; ++i) {
            const double left = r.dst[0] + static_cast<double>(i) * sw;
            const double width = std::min(sw, r.dst[2] - left);
            if (!(width > 0.0)) {
                break;
            }
            const Region tile{{r.src[0], r.src[1], static_cast<float>(r.src[0] + width),
                               static_cast<float>(r.src[1] + height)},
                              {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width),
                               static_cast<float>(top + height)}};
            if (!sink.AddRegion(tile, mode == kModeMirror && (i & 1) != 0, mode == kModeMirror && (j & 1) != 0)) {
                return false;
            }
        }
    }
    return true;
}

void BuildRegions(const CNineSliceData& settings, TriangleSink& sink, const Axis& h, const Axis& v,
                  const FrameSource& f)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Region r = RegionAt(h, v, column, row);
            const int32_t mode = RegionMode(settings, column, row);
            // Regions wholly outside the trimmed rectangle draw nothing (and their tiles would only be cut
            // away, one by one, without filling the cache up to its cap).
            if (mode == kModeHide || !(r.src[2] > r.src[0]) || !(r.src[3] > r.src[1]) || f.offX > r.src[2] ||
                f.offY > r.src[3] || r.src[0] >= f.offX + f.cropW || r.src[1] >= f.offY + f.cropH) {
                continue;
            }
            const bool room = mode == kModeStretch ? sink.AddRegion(r, false, false) : AddTiles(sink, r, mode);
            if (!room) {
                return;
            }
        }
    }
}

uint32_t ColourWord(uint32_t colour, float alpha)
{
    const int32_t a = Real_ToInt32Truncated(static_cast<double>(alpha) * 255.0);
    return (colour & 0xFFFFFF) | (static_cast<uint32_t>(std::clamp(a, 0, 255)) << 24);
}

// Placement of the relative vertices: the offset moved to (x, y), rotated about it by the angle.
struct Placement {
    float x, y, offsetX, offsetY;
    Matrix4 rotation;
    bool rotated;
};

// Sends the triangles in runs of at most a batch's triangles.
void EmitTriangles(const float* positions, const float* texCoords, int32_t count, D3DTexture* texture,
                   const Placement& p, uint32_t colourWord)
{
    const int32_t maxRun = VertexBuilder_GetMaxVerts() / 3 * 3;
    const float z = GR_GetDrawDepth();
    const float* m = p.rotation.m;
    for (int32_t start = 0; start < count && maxRun > 0; start += maxRun) {
        const int32_t run = std::min(maxRun, count - start);
        auto* out = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, texture, kStrideTextured, run));
        if (out == nullptr) {
            return;
        }
        for (int32_t i = 0; i < run; ++i) {
            const float px = positions[2 * (start + i)] - p.offsetX;
            const float py = positions[2 * (start + i) + 1] - p.offsetY;
            const float vx = p.rotated ? px * m[0] + py * m[4] : px;
            const float vy = p.rotated ? px * m[1] + py * m[5] : py;
            out[i] = {texCoords[2 * (start + i)], texCoords[2 * (start + i) + 1], colourWord, p.x + vx, p.y + vy, z};
        }
    }
}

CTexture* FrameTexture(const FrameSource& f)
{
    CTexture* texture = GR_Texture_Get(f.texture, false, false, false, true);
    return texture != nullptr && texture->deviceTexture != nullptr ? texture : nullptr;
}

bool CacheValid(const CNineSliceData& s, float width, float height, int32_t frame, const CSprite& sprite,
                const Placement& p)
{
    return s.cacheDirty == 0 && s.cacheWidth == width && s.cacheHeight == height && s.cacheFrame == frame &&
           s.cacheSprite == sprite.index && s.cacheOffsetX == p.offsetX && s.cacheOffsetY == p.offsetY &&
           s.cacheFrameWidth == sprite.width && s.cacheFrameHeight == sprite.height &&
           s.cacheSource == sprite.GetTexture(frame);
}

void BuildCache(CNineSliceData& s, float width, float height, int32_t frame, const CSprite& sprite,
                const Placement& p, const FrameSource& f, const CTexture& texture)
{
    s.cacheCount = 0;
    s.cacheWidth = width;
    s.cacheHeight = height;
    s.cacheFrame = frame;
    s.cacheSprite = sprite.index;
    s.cacheOffsetX = p.offsetX;
    s.cacheOffsetY = p.offsetY;
    s.cacheFrameWidth = sprite.width;
    s.cacheFrameHeight = sprite.height;
    s.cacheSource = sprite.GetTexture(frame);
    s.cacheDirty = 0;
    const Axis h = ComputeAxis(width, s.left, s.right, sprite.width);
    const Axis v = ComputeAxis(height, s.top, s.bottom, sprite.height);
    TriangleSink sink(f, texture, h.sign, v.sign, &s, nullptr);
    BuildRegions(s, sink, h, v, f);
}

bool AllStretch(const CNineSliceData& s)
{
    return std::all_of(std::begin(s.tilemode), std::end(s.tilemode), [](int32_t m) { return m == kModeStretch; });
}

}  // namespace

void NineSlice_Draw(CNineSliceData& settings, float x, float y, float width, float height, float angle,
                    uint32_t colour, float alpha, int32_t frame, CSprite& sprite, bool ignoreOrigin)
{
    if (sprite.kind != SPRITE_KIND_BITMAP || sprite.frameCount <= 0 || sprite.width <= 0 || sprite.height <= 0) {
        return;
    }
    frame %= sprite.frameCount;
    if (frame < 0) {
        frame += sprite.frameCount;
    }
    FrameSource f{};
    if (!GetFrameSource(sprite, frame, &f)) {
        return;
    }
    CTexture* texture = FrameTexture(f);
    if (texture == nullptr) {
        return;
    }
    Placement p{x, y, 0.0f, 0.0f, Matrix_Identity(), angle != 0.0f};
    if (!ignoreOrigin) {
        p.offsetX = static_cast<float>(sprite.xorigin) * width / static_cast<float>(sprite.width);
        p.offsetY = static_cast<float>(sprite.yorigin) * height / static_cast<float>(sprite.height);
    }
    if (p.rotated) {
        p.rotation = Matrix_BuildRotationZ(angle);
    }
    const uint32_t word = ColourWord(colour, alpha);
    if (AllStretch(settings)) {
        const Axis h = ComputeAxis(width, settings.left, settings.right, sprite.width);
        const Axis v = ComputeAxis(height, settings.top, settings.bottom, sprite.height);
        StretchBuffer buffer;
        TriangleSink sink(f, *texture, h.sign, v.sign, nullptr, &buffer);
        BuildRegions(settings, sink, h, v, f);
        EmitTriangles(buffer.positions, buffer.texCoords, buffer.count, texture->deviceTexture, p, word);
        return;
    }
    if (!CacheValid(settings, width, height, frame, sprite, p)) {
        BuildCache(settings, width, height, frame, sprite, p, f, *texture);
    }
    const int32_t whole = settings.cacheCount / 3 * 3;  // a vertex lost to short memory drops its triangle
    EmitTriangles(settings.cachePositions, settings.cacheTexCoords, whole, texture->deviceTexture, p, word);
}
