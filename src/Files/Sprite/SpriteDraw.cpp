// Sprite drawing: frame selection, culling against the view frustum and the bitmap path through the quad emitters.
#include "Files/Sprite/SpriteDraw.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/AssetModel/Sprite/CurrentSkeletonScope.h"
#include "Files/Code/Script.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Sprite/NineSliceDraw.h"
#include "Files/Sprite/SpriteVectorDraw.h"
#include "Platform/Console.h"

namespace {

// Handed to VM_ErrorText by RefusedForNineSlice, for the tiled, part, general and four-corner
// draws. The plain, instance and stretched draws go to NineSlice_Draw instead and never show it.
const char* const kNineSliceRefused = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// Stands in for the blend colour in the untransformed draws, always together with alpha 1, where
// the vector, skeleton and nine-slice calls require a colour argument.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The emitters take radians in single precision.
float Radians(float degrees)
{
    // Only the quad emitters get this result; the vector, skeleton and nine-slice draws are handed
    // the angle in degrees. 90 degrees gives about 1.5708.
    return degrees * 3.1415927f / 180.0f;
}

// Culling of a sphere centred at (x, y, depth) unless the switch is off or the sprite is a skeleton.
bool Culled(const CSprite& sprite, float x, float y, float radius)
{
    if (!GR_SpriteCulling_IsOn() || sprite.kind == SPRITE_KIND_SKELETON) {
        return false;
    }
    // The sphere sits at the current draw depth. The final true sends it through the world matrix,
    // so x, y and radius stay in the units the caller draws in.
    return !Sprite_SphereInView(x, y, GR_GetDrawDepth(), radius, true);
}

// Takes absolute values because a mirrored sprite has negative scales, and a negative radius would
// make Sprite_SphereInView reject sprites that are in view. Radius 20 at scales -3 and 2 gives
// max(60, 40) = 60.
float ScaledRadius(const CSprite& sprite, float xscale, float yscale)
{
    const float r = static_cast<float>(sprite.boundingRadius);
    return std::max(std::fabs(r * xscale), std::fabs(r * yscale));
}

// Where a bitmap frame comes from: its page entry when the sprite has a list, else its texture id.
struct FrameSource {
    TPageEntry* entry = nullptr;
    int32_t texture = -1;
};

// The number identifies both the draw variant and the emitter that failed: 14 is the page-entry
// path of Sprite_DrawGeneral and 15 its texture path. Keep the numbers distinct when adding a
// variant, or the console text stops telling them apart.
void ReportError(const CSprite& sprite, int number)
{
    if (number == 0) {
        DebugConsole->Output("Error attempting to draw sprite %s\n", sprite.name);
    } else {
        DebugConsole->Output("Error attempting to draw sprite (%d) %s\n", number, sprite.name);
    }
}

// False, with the missing-page text, when the frame has no entry or lies past the texture list.
bool GetFrameSource(const CSprite& sprite, int32_t frame, FrameSource* out)
{
    bool found = false;
    // A sprite with an entry list never falls back to its texture ids: a null or out-of-range
    // entry is reported as missing even if textures has an id for that frame.
    if (sprite.tpes != nullptr) {
        // ownedTpeCount bounds only a list the sprite owns. For any other list the index rests on
        // Sprite_SelectFrame having kept it between 0 and frameCount - 1.
        const bool inList = !sprite.ownsTpes || frame < sprite.ownedTpeCount;
        out->entry = inList ? sprite.tpes[frame] : nullptr;
        found = out->entry != nullptr;
    } else if (sprite.textures != nullptr && frame < sprite.textureCount) {
        out->texture = sprite.textures[frame];
        found = true;
    }
    if (!found) {
        DebugConsole->Output("Error: Texture page for %s is not loaded\n", sprite.name);
    }
    return found;
}

// Error numbers of a variant for a failed page-entry and texture-id emitter (0: the unnumbered text).
struct ErrorNumbers {
    int entry;
    int texture;
};

// Emits through the page-entry or texture-id member and reports the variant's error when it fails.
template <typename EntryDraw, typename TextureDraw>
void EmitFrame(const CSprite& sprite, int32_t frame, ErrorNumbers numbers, EntryDraw entryDraw, TextureDraw textureDraw)
{
    FrameSource source;
    // GetFrameSource has already printed its text by now, so returning here keeps a missing frame
    // to one console line.
    if (!GetFrameSource(sprite, frame, &source)) {
        return;
    }
    // A successful lookup leaves entry null only when it took the texture-id path, so this one
    // test is enough to choose the emitter.
    if (source.entry != nullptr) {
        if (!entryDraw(source.entry)) {
            ReportError(sprite, numbers.entry);
        }
    } else if (!textureDraw(source.texture)) {
        ReportError(sprite, numbers.texture);
    }
}

// The transformed draw of Sprite_Draw and Sprite_DrawForInstance after culling.
void DrawTransformed(CSprite& sprite, int32_t frame, float skeletonFrame, float x, float y, float xs, float ys,
                     float angle, uint32_t colour, float alpha, ErrorNumbers numbers)
{
    const float xo = static_cast<float>(sprite.xorigin);
    const float yo = static_cast<float>(sprite.yorigin);
    switch (sprite.kind) {
    case SPRITE_KIND_SWF:
        Sprite_DrawSWF(sprite, frame, xo, yo, x, y, xs, ys, angle, colour, alpha);
        return;
    case SPRITE_KIND_SVG:
        Sprite_DrawSVG(sprite, frame, xo, yo, x, y, xs, ys, angle, colour, alpha);
        return;
    case SPRITE_KIND_SKELETON:
        // A skeleton takes the sub-image with its fraction and without wrapping, while the other
        // kinds take the whole, wrapped frame index.
        Sprite_DrawSkeleton(sprite, skeletonFrame, x, y, xs, ys, angle, colour, alpha);
        return;
    default:
        break;
    }
    // Tested after the kind switch, so nine-slice applies only to sprites that fall through it.
    // The target size is the frame size times the scales: a frame 64 wide at scale 1.5 asks for
    // 96.
    if (sprite.HasEnabledNineSlice()) {
        NineSlice_Draw(*sprite.nineSlice, x, y, static_cast<float>(sprite.width) * xs,
                       static_cast<float>(sprite.height) * ys, angle, colour, alpha, frame, sprite, false);
        return;
    }
    const float radians = Radians(angle);
    EmitFrame(
        sprite, frame, numbers,
        [&](TPageEntry* entry) { return GR_TPE_Draw(entry, xo, yo, x, y, xs, ys, radians, colour, alpha); },
        [&](int32_t texture) { return GR_Texture_Draw(texture, xo, yo, x, y, xs, ys, radians, colour, alpha); });
}

// The untransformed draw of Sprite_DrawSimple and Sprite_DrawForInstanceSimple after culling.
void DrawUntransformed(CSprite& sprite, int32_t frame, float skeletonFrame, float x, float y, ErrorNumbers numbers)
{
    const float xo = static_cast<float>(sprite.xorigin);
    const float yo = static_cast<float>(sprite.yorigin);
    switch (sprite.kind) {
    case SPRITE_KIND_SWF:
        Sprite_DrawSWF(sprite, frame, xo, yo, x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
        return;
    case SPRITE_KIND_SVG:
        Sprite_DrawSVG(sprite, frame, xo, yo, x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
        return;
    case SPRITE_KIND_SKELETON:
        Sprite_DrawSkeleton(sprite, skeletonFrame, x, y, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
        return;
    default:
        break;
    }
    if (sprite.HasEnabledNineSlice()) {
        NineSlice_Draw(*sprite.nineSlice, x, y, static_cast<float>(sprite.width), static_cast<float>(sprite.height),
                       0.0f, kWhite, 1.0f, frame, sprite, false);
        return;
    }
    // With no scale or rotation the origin is a plain subtraction: x 100 with an x origin of 16
    // puts the left edge at 84.
    const float left = x - xo;
    const float top = y - yo;
    EmitFrame(
        sprite, frame, numbers, [&](TPageEntry* entry) { return GR_TPE_DrawSimple(entry, left, top); },
        [&](int32_t texture) { return GR_Texture_DrawSimple(texture, left, top); });
}

// The instance's frame, or false when nothing is drawn.
bool InstanceFrame(const CSprite& sprite, CInstance* instance, int32_t* frame, float* skeletonFrame)
{
    const float index = instance->GetImageIndexForDraw();
    // Leaves before the pending skeleton advance is touched, so an instance with nothing to draw
    // keeps it for a later draw.
    if (!Sprite_SelectFrame(sprite, index, frame)) {
        return false;
    }
    *skeletonFrame = index;
    if (sprite.kind == SPRITE_KIND_SKELETON) {
        *skeletonFrame = index + instance->skeletonFrameAdvance;
        // Cleared as it is read, so that a second draw of the same instance does not apply the
        // step twice. Skeletons are exempt from Culled, so a step taken here does reach
        // Sprite_DrawSkeleton.
        instance->skeletonFrameAdvance = 0.0f;
    }
    return true;
}

// Reports and returns true, so callers can put it in an || chain that ends the draw. They call it
// after Sprite_SelectFrame, so a sprite with no frame to draw raises no nine-slice text.
bool RefusedForNineSlice(const CSprite& sprite)
{
    if (!sprite.HasEnabledNineSlice()) {
        return false;
    }
    VM_ErrorText(kNineSliceRefused);
    return true;
}

}  // namespace

// The gate that every draw here passes first. The frame is written only on success, and later code
// relies on it lying between 0 and frameCount - 1.
bool Sprite_SelectFrame(const CSprite& sprite, double subimage, int32_t* frame)
{
    // Turning away a zero frame count also protects the remainder below from dividing by zero.
    if (sprite.frameCount <= 0 || (sprite.sequence != nullptr && subimage < 0.0)) {
        return false;
    }
    // Instances hand indices already in range: no division for them.
    if (subimage >= 0.0 && subimage < sprite.frameCount) {
        *frame = static_cast<int32_t>(subimage);
        return true;
    }
    // A NaN or huge sub-image truncates to the invalid value, which still wraps into range.
    const int64_t whole = Real_ToInt64Truncated(std::floor(subimage));
    // The C++ remainder keeps the sign of its left operand, hence the correction after it. With
    // four frames, 5.7 floors to 5 and gives 1, while -0.5 floors to -1, leaves -1 and becomes 3.
    int64_t wrapped = whole % sprite.frameCount;
    if (wrapped < 0) {
        wrapped += sprite.frameCount;
    }
    *frame = static_cast<int32_t>(wrapped);
    return true;
}

bool Sprite_SphereInView(float x, float y, float z, float radius, bool throughWorld)
{
    if (throughWorld) {
        const float* m = GR_Matrix_GetPtr(kMatrixWorld)->m;
        // Elements 12 to 14 hold the translation, and each output coordinate mixes x, y and z by
        // the factors four apart in the array.
        const float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
        float longest = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            // Each length covers the three factors that feed one output coordinate. For a plain
            // scale of 2, 3 and 1 the lengths are 2, 3 and 1, so a radius of 10 grows to 30.
            const float a = m[axis], b = m[axis + 4], c = m[axis + 8];
            longest = std::max(longest, std::sqrt(a * a + b * b + c * c));
        }
        // Assigned only after all three sums are done, because each sum needs the original x, y
        // and z.
        x = tx;
        y = ty;
        z = tz;
        radius *= longest;
    }
    const Frustum& frustum = GR_GetFrustum();
    for (const float* p : frustum.planes) {
        // Plane normals point into the view, so a negative sum means the centre is behind the
        // plane. With radius 10, a sum of -12 rejects the sphere and -10 still passes. Planes are
        // tested one at a time, so a sphere just outside a corner may pass, which costs a draw but
        // hides nothing.
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -radius) {
            return false;
        }
    }
    return true;
}

void Sprite_Draw(CSprite& sprite, float subimage, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_SPRITE_DRAW);
    int32_t frame = 0;
    // The sub-image is also passed on below as the skeleton frame, so a skeleton sprite keeps the
    // fraction that the frame index loses.
    if (!Sprite_SelectFrame(sprite, subimage, &frame) || Culled(sprite, x, y, ScaledRadius(sprite, xscale, yscale))) {
        return;
    }
    DrawTransformed(sprite, frame, subimage, x, y, xscale, yscale, angle, colour, alpha, ErrorNumbers{0, 0});
}

void Sprite_DrawForInstance(CSprite& sprite, CInstance* instance)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_SPRITE_DRAW);
    int32_t frame = 0;
    float skeletonFrame = 0.0f;
    if (!InstanceFrame(sprite, instance, &frame, &skeletonFrame)) {
        return;
    }
    const CInstance& i = *instance;
    if (Culled(sprite, i.x, i.y, ScaledRadius(sprite, i.imageXScale, i.imageYScale))) {
        return;
    }
    // Declared as a local so that it lasts through the draw below. For other kinds it is given the
    // pointer that is already current, so drawing a bitmap sprite does not put its own instance
    // there.
    const CurrentSkeletonScope scope(sprite.kind == SPRITE_KIND_SKELETON ? instance : g_CurrentSkeletonInstance);
    DrawTransformed(sprite, frame, skeletonFrame, i.x, i.y, i.imageXScale, i.imageYScale, i.imageAngle, i.imageBlend,
                    i.imageAlpha, ErrorNumbers{3, 4});
}

void Sprite_DrawForInstanceSimple(CSprite& sprite, CInstance* instance)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_SPRITE_DRAW_SIMPLE);
    int32_t frame = 0;
    float skeletonFrame = 0.0f;
    if (!InstanceFrame(sprite, instance, &frame, &skeletonFrame)) {
        return;
    }
    // The radius goes in unscaled to match the draw, which ignores the instance's scales and
    // angle.
    if (Culled(sprite, instance->x, instance->y, static_cast<float>(sprite.boundingRadius))) {
        return;
    }
    const CurrentSkeletonScope scope(sprite.kind == SPRITE_KIND_SKELETON ? instance : g_CurrentSkeletonInstance);
    DrawUntransformed(sprite, frame, skeletonFrame, instance->x, instance->y, ErrorNumbers{9, 8});
}

void Sprite_DrawSimple(CSprite& sprite, float subimage, float x, float y)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_SPRITE_DRAW_SIMPLE);
    int32_t frame = 0;
    if (!Sprite_SelectFrame(sprite, subimage, &frame) ||
        Culled(sprite, x, y, static_cast<float>(sprite.boundingRadius))) {
        return;
    }
    DrawUntransformed(sprite, frame, subimage, x, y, ErrorNumbers{7, 6});
}

void Sprite_DrawStretched(CSprite& sprite, float subimage, float x, float y, float width, float height,
                          uint32_t colour, float alpha)
{
    int32_t frame = 0;
    // The sprite's own size must be positive because it is the divisor below. A negative target
    // size draws nothing, so this call cannot mirror a sprite.
    if (!Sprite_SelectFrame(sprite, subimage, &frame) || width <= 0.0f || height <= 0.0f || sprite.width <= 0 ||
        sprite.height <= 0) {
        return;
    }
    const float xs = width / static_cast<float>(sprite.width);
    const float ys = height / static_cast<float>(sprite.height);
    // Truncated but not wrapped, and used only for SWF sprites. Sub-image 5.7 of a four-frame
    // sprite gives 5 here, while frame is 1.
    const int32_t whole = Real_ToInt32Truncated(subimage);
    switch (sprite.kind) {
    case SPRITE_KIND_SWF:
        // A zero origin is what puts the top-left corner on (x, y); passing the sprite's own
        // origin would shift the result by the scaled origin.
        Sprite_DrawSWF(sprite, whole, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
        return;
    case SPRITE_KIND_SVG:
        Sprite_DrawSVG(sprite, frame, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
        return;
    case SPRITE_KIND_SKELETON:
        return;  // its callers refuse skeletons
    default:
        break;
    }
    if (sprite.HasEnabledNineSlice()) {
        NineSlice_Draw(*sprite.nineSlice, x, y, width, height, 0.0f, colour, alpha, frame, sprite, true);
        return;
    }
    EmitFrame(
        sprite, frame, ErrorNumbers{10, 11},
        [&](TPageEntry* entry) { return GR_TPE_Draw(entry, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha); },
        [&](int32_t texture) { return GR_Texture_Draw(texture, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha); });
}

void Sprite_DrawTiled(CSprite& sprite, float subimage, float x, float y, float xscale, float yscale, bool tileH,
                      bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha)
{
    int32_t frame = 0;
    // There is no culling step because the bounding radius describes one copy of the sprite and
    // says nothing of how far the tiled area reaches.
    if (!Sprite_SelectFrame(sprite, subimage, &frame) || RefusedForNineSlice(sprite)) {
        return;
    }
    // As in Sprite_DrawStretched, the SWF path gets the unwrapped number and the others the
    // wrapped frame.
    const int32_t whole = Real_ToInt32Truncated(subimage);
    switch (sprite.kind) {
    case SPRITE_KIND_SWF:
        Sprite_DrawSWFTiled(sprite, whole, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                            areaHeight, colour, alpha);
        return;
    case SPRITE_KIND_SVG:
        Sprite_DrawSVGTiled(sprite, frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                            areaHeight, colour, alpha);
        return;
    case SPRITE_KIND_SKELETON:
        return;  // its callers refuse skeletons
    default:
        break;
    }
    const float xo = static_cast<float>(sprite.xorigin);
    const float yo = static_cast<float>(sprite.yorigin);
    EmitFrame(
        sprite, frame, ErrorNumbers{16, 17},
        [&](TPageEntry* entry) {
            return GR_TPE_DrawTiled(entry, xo, yo, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                                    areaHeight, colour, alpha);
        },
        [&](int32_t texture) {
            return GR_Texture_DrawTiled(texture, xo, yo, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop,
                                        areaWidth, areaHeight, colour, alpha);
        });
}

void Sprite_DrawPart(CSprite& sprite, float subimage, float left, float top, float width, float height, float x,
                     float y, float xscale, float yscale, uint32_t colour, float alpha)
{
    int32_t frame = 0;
    // The kind test comes last, so a sprite with nine-slice enabled gets the error text, while
    // vector and skeleton sprites without it are dropped silently.
    if (!Sprite_SelectFrame(sprite, subimage, &frame) || RefusedForNineSlice(sprite) ||
        sprite.kind != SPRITE_KIND_BITMAP) {
        return;
    }
    EmitFrame(
        sprite, frame, ErrorNumbers{12, 13},
        [&](TPageEntry* entry) {
            return GR_TPE_DrawPart(entry, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
        },
        [&](int32_t texture) {
            return GR_Texture_DrawPart(texture, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
        });
}

void Sprite_DrawGeneral(CSprite& sprite, float subimage, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, uint32_t colourTL, uint32_t colourTR,
                        uint32_t colourBR, uint32_t colourBL, float alpha)
{
    int32_t frame = 0;
    if (!Sprite_SelectFrame(sprite, subimage, &frame)) {
        return;
    }
    const double w = static_cast<double>(width) * xscale;
    const double h = static_cast<double>(height) * yscale;
    const double a = static_cast<double>(angle) * 3.141592653589793 / 180.0;
    // Centre of the rectangle after it turns about its top-left corner (x, y), with y pointing
    // down. A 40 by 30 rectangle at (100, 50) turned 90 degrees has its centre at (115, 30) and a
    // radius of 25, half its diagonal. Negative scales still work: w and h carry their sign into
    // the centre, and the radius squares it away.
    const double cx = x + (w * std::cos(a) + h * std::sin(a)) / 2.0;
    const double cy = y + (h * std::cos(a) - w * std::sin(a)) / 2.0;
    const double radius = std::sqrt(w * w + h * h) / 2.0;
    // Culling runs before the nine-slice refusal here, so a nine-slice sprite out of view raises
    // no text while culling is on.
    if (Culled(sprite, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(radius)) ||
        RefusedForNineSlice(sprite) || sprite.kind != SPRITE_KIND_BITMAP) {
        return;
    }
    const float radians = Radians(angle);
    EmitFrame(
        sprite, frame, ErrorNumbers{14, 15},
        [&](TPageEntry* entry) {
            return GR_TPE_DrawGeneral(entry, left, top, width, height, x, y, xscale, yscale, radians, colourTL,
                                      colourTR, colourBR, colourBL, alpha);
        },
        [&](int32_t texture) {
            return GR_Texture_DrawGeneral(texture, left, top, width, height, x, y, xscale, yscale, radians, colourTL,
                                          colourTR, colourBR, colourBL, alpha);
        });
}

void Sprite_DrawPos(CSprite& sprite, float subimage, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, uint32_t colour, float alpha)
{
    int32_t frame = 0;
    // The test is on the entry list and not on the kind. A sprite that has only texture ids leaves
    // silently, since the four-corner draw has no texture-id form here.
    if (!Sprite_SelectFrame(sprite, subimage, &frame) || RefusedForNineSlice(sprite) || sprite.tpes == nullptr) {
        return;
    }
    FrameSource source;
    // With tpes known to be set, success here means source.entry is not null, so it can go
    // straight to the emitter without EmitFrame's choice.
    if (GetFrameSource(sprite, frame, &source) &&
        !GR_TPE_DrawPos(source.entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) {
        ReportError(sprite, 5);
    }
}
