// Quad emitters write straight into batch memory: TL, TR, BR, BR, BL, TL with the table's texture corners.
#include "Files/Graphics/QuadEmitters.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Below these angles (radians) quads are placed without rotation: the one-colour members, and the
// general members that callers use for finer work.
constexpr float ROTATION_THRESHOLD = 0.001f;
constexpr float GENERAL_ROTATION_THRESHOLD = 0.0001f;
// Entry tiling refuses scales this close to 0.
constexpr float TILE_SCALE_MIN = 0.0001f;
// Size given to a texture record of no size before drawing it.
constexpr uint16_t EMPTY_TEXTURE_SIDE = 8;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr int32_t QUAD_VERTICES = 6;
constexpr int32_t FAN_VERTICES = 4;
// Corner ids in bit 0 of red and of blue: TL 0, TR 1, BR 2, BL 3.
constexpr uint32_t CORNER_ID_BITS = 0x10001;
constexpr uint32_t CORNER_IDS[4] = {0x0, 0x1, 0x10000, 0x10001};

// Positions may form any quadrilateral, but the texture part is an upright rectangle given by its
// four edges. Members that draw from the texture's top left corner rely on Quad{} leaving uL and
// vT at 0.
struct Quad {
    float points[8];  // TL, TR, BR, BL
    float uL, vT, uR, vB;
};

// Corners relative to the anchor (x, y), turned counter-clockwise on a y-down screen by the angle.
void Place(Quad* quad, float x, float y, float left, float top, float right, float bottom, float angle, float threshold)
{
    const float local[8] = {left, top, right, top, right, bottom, left, bottom};
    // The unrotated path adds the offsets directly, so whole-pixel positions are not disturbed by
    // sine and cosine rounding.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            quad->points[2 * i] = x + local[2 * i];
            quad->points[2 * i + 1] = y + local[2 * i + 1];
        }
        return;
    }
    // With y pointing down, a positive angle lifts the right-hand side. For a quarter turn s is 1
    // and c is 0, so the local corner (10, 0) lands at (x, y - 10).
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        const float px = local[2 * i];
        const float py = local[2 * i + 1];
        quad->points[2 * i] = x + px * c + py * s;
        quad->points[2 * i + 1] = y - px * s + py * c;
    }
}

// The colours follow the corner order of the points: TL, TR, BR, BL. The two triangles share the
// TL-BR diagonal, so those two vertices are written twice, and all six get the same depth.
void WriteQuad(VertexTextured* v, const float* p, float uL, float vT, float uR, float vB, const uint32_t* colours)
{
    // Locals first: the stores into batch memory would otherwise make the compiler reload them.
    const float z = GR_GetDrawDepth();
    const uint32_t c[4] = {colours[0], colours[1], colours[2], colours[3]};
    const float q[8] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    const VertexTextured tl = {uL, vT, c[0], q[0], q[1], z};
    const VertexTextured br = {uR, vB, c[2], q[4], q[5], z};
    v[0] = tl;
    v[1] = {uR, vT, c[1], q[2], q[3], z};
    v[2] = br;
    v[3] = br;
    v[4] = {uL, vB, c[3], q[6], q[7], z};
    v[5] = tl;
}

// Returns space for count vertices in the batch, or null when none is given. Callers must test for
// null before they write.
VertexTextured* Reserve(D3DTexture* texture, int32_t type, int32_t count)
{
    return static_cast<VertexTextured*>(VertexBuilder_Alloc(type, texture, kStrideTextured, count));
}

// A quad for which the batch gives no space is dropped without notice, so members that draw
// through here still report true. GR_EmitTexturedQuad is the variant that reports the failure.
void Emit(D3DTexture* texture, const Quad& quad, const uint32_t* colours)
{
    if (VertexTextured* v = Reserve(texture, kPrimTriangleList, QUAD_VERTICES)) {
        WriteQuad(v, quad.points, quad.uL, quad.vT, quad.uR, quad.vB, colours);
    }
}

// A texture-id member's record: ready, else none.
CTexture* ReadyTexture(int32_t id)
{
    // Loading comes before the lookup, and both calls take the same flags so that they speak of
    // the same request.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) {
        return nullptr;
    }
    return GR_Texture_Get(id, false, false, false, true);
}

// Accepts a null entry and answers null for it. The members below depend on that: they call this
// first and touch the entry's fields only after the texture was found.
CTexture* EntryTexture(const TPageEntry* entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    // A texture outside groups that owns its device texture is ready whatever the load settings say.
    CTexture* record = GR_Texture_Find(entry->texture);
    if (record != nullptr && record->group < 0 && record->deviceTexture != nullptr && record->shared == 0) {
        return record;
    }
    return GR_Texture_Get(entry->texture, false, false, false, true);
}

// A crop of 0 would draw nothing and divide by zero: it becomes 1, in the entry itself.
void FixCrop(TPageEntry* entry)
{
    if (entry->cropWidth == 0) entry->cropWidth = 1;
    if (entry->cropHeight == 0) entry->cropHeight = 1;
}

// Turns the entry's rectangle from page pixels into texture coordinates. With a texel width of
// 1/256, x 64 and width 32 give uL 0.25 and uR 0.375. The stored size is used, not the crop size,
// so a page area of another size is stretched over the drawn crop.
void EntryUV(Quad* quad, const TPageEntry* entry, const CTexture* texture)
{
    quad->uL = entry->x * texture->texelWidth;
    quad->vT = entry->y * texture->texelHeight;
    quad->uR = (entry->x + entry->width) * texture->texelWidth;
    quad->vB = (entry->y + entry->height) * texture->texelHeight;
}

// The caller's four colours with one alpha byte, marked with corner ids when those are on.
void GeneralColours(uint32_t* out, const uint32_t* colours, uint32_t alphaByte)
{
    // Any alpha in the caller's colours is replaced. With ids on, bits 0 and 16 are cleared and
    // then set from the corner: an opaque white BR corner goes from 0xFFFFFFFF to 0xFFFFFFFE.
    const bool ids = GR_GetCornerIdsEnabled();
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = (colours[i] & 0xFFFFFF) | (alphaByte << 24);
        out[i] = ids ? (word & ~CORNER_ID_BITS) | CORNER_IDS[i] : word;
    }
}

// Drops the fraction, then limits the result to a byte: alpha 0.5 gives 127.5 and so 127, where
// RoundedAlphaByte gives 128. The texture-id general member uses this one and the entry general
// member the other.
uint32_t TruncatedAlphaByte(double alpha)
{
    const int32_t a = Real_ToInt32Truncated(alpha * 255.0);
    return static_cast<uint32_t>(std::clamp(a, 0, 255));
}

// The upper limit is applied before rounding, so a huge alpha never reaches lround.
uint32_t RoundedAlphaByte(double alpha)
{
    const double a = alpha * 255.0;
    // NaN is 0.
    return a > 0.0 ? static_cast<uint32_t>(std::lround(std::min(a, 255.0))) : 0u;
}

// Moves the part's anchor past the transparent border of a trimmed entry (steps shared by the part
// and general members).
void ClipToOffsets(const TPageEntry* e, float angle, float xs, float ys, float* left, float* top, float* width,
                   float* height, float* x, float* y)
{
    // The sine and cosine turn a shift along the part's own axes into a shift on the screen, in
    // the same direction sense as Place.
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // A part that starts inside the border loses the border's share. With xOffset 4, left 1, angle
    // 0 and scale 2, d is 3: left becomes 0, width shrinks by 3 and x moves right by 6. A part
    // starting at 10 only has its left rebased to 6, with size and anchor kept.
    if (e->xOffset > *left) {
        const float d = e->xOffset - *left;
        *left = 0.0f;
        *width -= d;
        *x += d * c * xs;
        *y -= d * s * ys;
    } else {
        *left -= e->xOffset;
    }
    // The vertical border works the same way and adds to the shift already made. Under rotation it
    // moves x as well, because the part's downward axis is then tilted.
    if (e->yOffset > *top) {
        const float d = e->yOffset - *top;
        *top = 0.0f;
        *height -= d;
        *x += d * s * xs;
        *y += d * c * ys;
    } else {
        *top -= e->yOffset;
    }
}

// First tile position of a tiled direction: the anchor rounded, moved back to the tile that covers
// the area's start. Found by division, so a far anchor costs nothing.
int64_t FirstTile(float anchor, bool tiled, float areaStart, int64_t step)
{
    // An anchor that does not convert gives INT64_TRUNCATION_INVALID, which is passed back as it
    // is. GR_Texture_DrawTiled checks for it and draws nothing from it.
    int64_t start = Real_ToInt64Truncated(std::round(static_cast<double>(anchor)));
    if (!tiled || start == INT64_TRUNCATION_INVALID) {
        return start;
    }
    // Brings the start into the range above -step up to 0 while keeping the tile phase. The
    // remainder takes the sign of start: with step 32, 70 leaves 6 and becomes -26, while -70
    // leaves -6 and stays -6. The step must be at least 1, which the caller has checked.
    const int64_t r = start % step;
    start = r > 0 ? r - step : r;
    // Positive when the area begins beyond the end of that first tile. For start -26, step 32 and
    // area start 100, ahead is 94, which rounds up to 3 steps: the start becomes 70, and the tile
    // from 70 to 102 covers 100.
    const double ahead = static_cast<double>(areaStart) - static_cast<double>(start + step);
    if (ahead > 0.0) {
        start += Real_ToInt64Truncated(std::ceil(ahead / static_cast<double>(step))) * step;
    }
    return start;
}

// Tile count and start of one direction of entry tiling.
void EntryTileSpan(bool tiled, float position, float low, float high, float step, int64_t* count, float* start)
{
    // An untiled direction has a single tile at the given position, and step is not used, so it
    // may even be 0.
    if (!tiled) {
        *count = 1;
        *start = position;
        return;
    }
    // Rounds the number of steps across the view up, then adds two. The start lies less than two
    // steps before low, because fmod keeps the sign of its first argument, and the extra tiles
    // make up for that. For low 0, high 100, step 32 and position 10, n is 4, count is 6 and start
    // is -22. At position -10 the start is -42, and six tiles still reach 150.
    const int64_t n = Real_ToInt64Truncated((static_cast<double>(high) - low + step - 1.0) / step);
    *count = n > 0 ? n + 2 : 2;
    *start = std::fmod(position - low, step) + low - step;
}

}  // namespace

CTexture* GR_TPE_GetTexture(const TPageEntry* entry)
{
    return EntryTexture(entry);
}

// Takes final screen positions in the order TL, TR, BR, BL and texture coordinates that are
// already scaled. False means that the batch gave no space and nothing was written.
bool GR_EmitTexturedQuad(D3DTexture* texture, const float* points, float uLeft, float vTop, float uRight, float vBottom,
                         const uint32_t* colours)
{
    VertexTextured* v = Reserve(texture, kPrimTriangleList, QUAD_VERTICES);
    if (v == nullptr) {
        return false;
    }
    WriteQuad(v, points, uLeft, vTop, uRight, vBottom, colours);
    return true;
}

// The result tells only whether a texture was found.
bool GR_TPE_Draw(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, double alpha)
{
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    // The same as (xOffset - xOrigin) * xScale: the crop's left edge seen from the anchor. With
    // origin 16, offset 4 and scale 2 it is -24, and a crop 20 wide then ends at 40 - 24 = 16. A
    // negative scale swaps the edges and so mirrors the picture.
    const float left = (xOrigin - entry->xOffset) * -xScale;
    const float top = (yOrigin - entry->yOffset) * -yScale;
    // Must come before the crop size is read for the right and bottom edges.
    FixCrop(entry);
    Quad quad{};
    Place(&quad, x, y, left, top, entry->cropWidth * xScale + left, entry->cropHeight * yScale + top, angle,
          ROTATION_THRESHOLD);
    EntryUV(&quad, entry, texture);
    Emit(texture->deviceTexture, quad, colours);
    return true;
}

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, double alpha)
{
    CTexture* texture = ReadyTexture(id);
    if (texture == nullptr) {
        return false;
    }
    // The sizes are written into the texture's record, not into a local copy, so they remain for
    // later draws. The texel size is set along with them to keep width times texel size at 1.
    if (texture->width == 0 || texture->height == 0) {
        texture->width = texture->height = texture->deviceWidth = texture->deviceHeight = EMPTY_TEXTURE_SIDE;
        texture->texelWidth = texture->texelHeight = 1.0f / EMPTY_TEXTURE_SIDE;
    }
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    const float left = -xOrigin * xScale;
    const float top = -yOrigin * yScale;
    Quad quad{};
    Place(&quad, x, y, left, top, texture->width * xScale + left, texture->height * yScale + top, angle,
          ROTATION_THRESHOLD);
    // Only the used part of the device texture is shown: a picture 100 wide with a texel width of
    // 1/128 ends at 0.78125. The left and top edges stay 0.
    quad.uR = texture->width * texture->texelWidth;
    quad.vB = texture->height * texture->texelHeight;
    Emit(texture->deviceTexture, quad, colours);
    return true;
}

// The anchor is the part's own top left corner, and the rotation turns around it. The part is not
// limited to the texture's size, so the coordinates may pass beyond its edges.
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, double alpha)
{
    const CTexture* texture = ReadyTexture(id);
    if (texture == nullptr) {
        return false;
    }
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    Quad quad{};
    Place(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, ROTATION_THRESHOLD);
    quad.uL = left * texture->texelWidth;
    quad.vT = top * texture->texelHeight;
    quad.uR = (left + width) * texture->texelWidth;
    quad.vB = (top + height) * texture->texelHeight;
    Emit(texture->deviceTexture, quad, colours);
    return true;
}

// Works like GR_Texture_DrawPart but with a colour for each corner and the finer rotation
// threshold. The one alpha value applies to all four corners.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, double alpha)
{
    const CTexture* texture = ReadyTexture(id);
    if (texture == nullptr) {
        return false;
    }
    const uint32_t given[4] = {colourTL, colourTR, colourBR, colourBL};
    uint32_t colours[4];
    GeneralColours(colours, given, TruncatedAlphaByte(alpha));
    Quad quad{};
    Place(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, GENERAL_ROTATION_THRESHOLD);
    quad.uL = left * texture->texelWidth;
    quad.vT = top * texture->texelHeight;
    quad.uR = (left + width) * texture->texelWidth;
    quad.vB = (top + height) * texture->texelHeight;
    Emit(texture->deviceTexture, quad, colours);
    return true;
}

bool GR_TPE_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, double alpha)
{
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    // The crop size divides the stored size further down, so a zero must be gone by then.
    FixCrop(entry);
    // This comes before the limits below because it makes left and top relative to the crop, which
    // is what those limits compare against.
    ClipToOffsets(entry, angle, xScale, yScale, &left, &top, &width, &height, &x, &y);
    // Cuts the part at the crop's edge: with a crop of 20, left 15 and width 10 leave a width of
    // 5.
    if (left + width > entry->cropWidth) width = entry->cropWidth - left;
    if (top + height > entry->cropHeight) height = entry->cropHeight - top;
    // A part wholly in the border or beyond the crop counts as drawn, not as a failure. The
    // negated comparisons also catch NaN.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        return true;
    }
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    Quad quad{};
    Place(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, ROTATION_THRESHOLD);
    // The ratio of stored page pixels to crop pixels. An entry stored 50 wide for a crop of 100
    // has rx 0.5, so left 10 reads from 5 pixels into the page area.
    const float rx = static_cast<float>(entry->width) / entry->cropWidth;
    const float ry = static_cast<float>(entry->height) / entry->cropHeight;
    quad.uL = (entry->x + left * rx) * texture->texelWidth;
    quad.vT = (entry->y + top * ry) * texture->texelHeight;
    // The right edge is built from the left one, so the texture span always matches the limited
    // width.
    quad.uR = quad.uL + rx * width * texture->texelWidth;
    quad.vB = quad.vT + ry * height * texture->texelHeight;
    Emit(texture->deviceTexture, quad, colours);
    return true;
}

// Returns true once a texture was found; the result of the emit call is not passed on.
bool GR_TPE_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                        uint32_t colourBR, uint32_t colourBL, double alpha)
{
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    ClipToOffsets(entry, angle, xScale, yScale, &left, &top, &width, &height, &x, &y);
    width = std::min(static_cast<float>(entry->cropWidth), width);
    height = std::min(static_cast<float>(entry->cropHeight), height);
    const uint32_t given[4] = {colourTL, colourTR, colourBR, colourBL};
    uint32_t colours[4];
    GeneralColours(colours, given, RoundedAlphaByte(alpha));
    Quad quad{};
    Place(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, GENERAL_ROTATION_THRESHOLD);
    GR_EmitTexturedQuad(texture->deviceTexture, quad.points, (entry->x + left) * texture->texelWidth,
                        (entry->y + top) * texture->texelHeight, (entry->x + left + width) * texture->texelWidth,
                        (entry->y + top + height) * texture->texelHeight, colours);
    return true;
}

// The entry's whole page area is stretched over four absolute screen corners in the order TL, TR,
// BR, BL. Crop size and offsets play no part. The two triangles are textured separately, so a
// shape that is not a parallelogram can show a bend along the TL-BR diagonal.
bool GR_TPE_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    uint32_t colour, double alpha)
{
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    // A batch without space still gives true: false is kept for a missing texture.
    VertexTextured* v = Reserve(texture->deviceTexture, kPrimTriangleList, QUAD_VERTICES);
    if (v == nullptr) {
        return true;
    }
    const float points[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    Quad quad{};
    EntryUV(&quad, entry, texture);
    WriteQuad(v, points, quad.uL, quad.vT, quad.uR, quad.vB, GR_GetQuadColours(colour, alpha));
    return true;
}

// Draws unscaled and unrotated in white with the current draw alpha; the angle of 0 always takes
// the plain path in Place.
bool GR_Texture_DrawSimple(int32_t id, float x, float y)
{
    const CTexture* texture = ReadyTexture(id);
    if (texture == nullptr) {
        return false;
    }
    Quad quad{};
    Place(&quad, x, y, 0.0f, 0.0f, texture->width, texture->height, 0.0f, ROTATION_THRESHOLD);
    quad.uR = texture->width * texture->texelWidth;
    quad.vB = texture->height * texture->texelHeight;
    Emit(texture->deviceTexture, quad, GR_GetQuadColours(WHITE, GR_Draw_GetAlpha()));
    return true;
}

bool GR_TPE_DrawSimple(TPageEntry* entry, float x, float y)
{
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    FixCrop(entry);
    Quad quad{};
    // Adding the trimmed border puts the visible pixels where they would be in the untrimmed
    // picture: with xOffset 4, a draw at 100 starts at 104.
    const float left = x + entry->xOffset;
    const float top = y + entry->yOffset;
    Place(&quad, left, top, 0.0f, 0.0f, entry->cropWidth, entry->cropHeight, 0.0f, ROTATION_THRESHOLD);
    EntryUV(&quad, entry, texture);
    Emit(texture->deviceTexture, quad, GR_GetQuadColours(WHITE, GR_Draw_GetAlpha()));
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, double alpha)
{
    const CTexture* texture = ReadyTexture(id);
    if (texture == nullptr) {
        return false;
    }
    const float tileWidth = texture->width * xScale;
    const float tileHeight = texture->height * yScale;
    // Tiles advance by whole pixels, but each is drawn at its full scaled size: a width of 32.5
    // gives a step of 32.
    const int64_t stepX = Real_ToInt64Truncated(tileWidth);
    const int64_t stepY = Real_ToInt64Truncated(tileHeight);
    // Refuses negative scales and tiles under one pixel. A step of 0 would divide by zero in
    // FirstTile and, like a negative one, keep the loops below from reaching the area's end.
    if (stepX < 1 || stepY < 1) {
        return false;
    }
    // The origin moves the drawn corners only. The column and row that the loops compare with the
    // area do not include it.
    const float ox = -xScale * xOrigin;
    const float oy = -yScale * yOrigin;
    const double right = static_cast<double>(areaLeft) + areaWidth;
    const double bottom = static_cast<double>(areaTop) + areaHeight;
    int64_t column = FirstTile(x, tileHorizontally, areaLeft, stepX);
    // Nothing to draw counts as success, also for an untiled anchor at or past the right edge.
    if (column == INT64_TRUNCATION_INVALID || right <= static_cast<double>(column)) {
        return true;
    }
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    const float uR = texture->width * texture->texelWidth;
    const float vB = texture->height * texture->texelHeight;
    for (;;) {
        const int64_t firstRow = FirstTile(y, tileVertically, areaTop, stepY);
        // An invalid first row ends the loop before it begins, and a first row at or below the
        // bottom edge draws nothing.
        for (int64_t row = firstRow; row != INT64_TRUNCATION_INVALID && bottom > static_cast<double>(row); row += stepY) {
            // Each tile is its own fan: the four corners go round in order with none repeated.
            // When no space is given only that tile is skipped, and the loop goes on.
            VertexTextured* v = Reserve(texture->deviceTexture, kPrimTriangleFan, FAN_VERTICES);
            if (v != nullptr) {
                const float left = static_cast<float>(column) + ox;
                const float top = static_cast<float>(row) + oy;
                const float z = GR_GetDrawDepth();
                v[0] = {0.0f, 0.0f, colours[0], left, top, z};
                v[1] = {uR, 0.0f, colours[1], left + tileWidth, top, z};
                v[2] = {uR, vB, colours[2], left + tileWidth, top + tileHeight, z};
                v[3] = {0.0f, vB, colours[3], left, top + tileHeight, z};
            }
            if (!tileVertically) break;
        }
        // An untiled direction ends after one pass, so a single column still gets all its rows,
        // and a single row is repeated in every column.
        if (!tileHorizontally) break;
        column += stepX;
        if (!(right > static_cast<double>(column))) break;
    }
    return true;
}

// The four area values are ignored: the tiles fill the current view bounds instead.
bool GR_TPE_DrawTiled(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, float, float, float, float, uint32_t colour,
                      double alpha)
{
    // The absolute value lets mirrored scales through, and the negated comparison also refuses
    // NaN.
    if (!(std::fabs(xScale) >= TILE_SCALE_MIN) || !(std::fabs(yScale) >= TILE_SCALE_MIN)) {
        return false;
    }
    const CTexture* texture = EntryTexture(entry);
    if (texture == nullptr) {
        return false;
    }
    // Under a 3D camera, or with no direction tiled, the entry is drawn once. The result is true
    // even if that single draw fails.
    if (CameraManager_ActiveCameraIs3D() || (!tileHorizontally && !tileVertically)) {
        GR_TPE_Draw(entry, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
        return true;
    }
    // The step comes from the untrimmed size, so trimmed borders remain as gaps between the crops.
    // It is positive even for a mirrored scale: 64 at -0.5 gives 32.
    const float stepX = entry->originalWidth * std::fabs(xScale);
    const float stepY = entry->originalHeight * std::fabs(yScale);
    // A step under one pixel would divide by zero or make billions of tiles.
    if ((tileHorizontally && !(stepX >= 1.0f)) || (tileVertically && !(stepY >= 1.0f))) {
        return false;
    }
    const float* view = GR_GetViewBounds();
    int64_t columns = 0, rows = 0;
    float startX = 0.0f, startY = 0.0f;
    // Both spans come back with at least one tile, so the division by rows further down cannot be
    // by zero. Horizontal bounds are view[0] and view[2], vertical ones view[1] and view[3].
    EntryTileSpan(tileHorizontally, x, view[0], view[2], stepX, &columns, &startX);
    EntryTileSpan(tileVertically, y, view[1], view[3], stepY, &rows, &startY);
    const uint32_t* colours = GR_GetQuadColours(colour, alpha);
    Quad uv{};
    EntryUV(&uv, entry, texture);
    const float offsetX = entry->xOffset * std::fabs(xScale);
    const float offsetY = entry->yOffset * std::fabs(yScale);
    // Width and height keep the sign of the scale, unlike the steps and offsets, so a negative
    // scale draws the crop mirrored from its start.
    const float width = entry->cropWidth * xScale;
    const float height = entry->cropHeight * yScale;
    // A view so wide that the tile count would not fit is not drawn.
    if (columns > std::numeric_limits<int64_t>::max() / rows) {
        return false;
    }
    const int64_t tiles = rows * columns;
    // One reservation may not exceed the batch's vertex limit, so the tiles are split into runs of
    // whole quads. A limit of 1000 would give runs of 166 tiles, or 996 vertices.
    const int64_t maxRun = VertexBuilder_GetMaxVerts() / QUAD_VERTICES;
    int64_t tile = 0;
    while (tile < tiles) {
        const int64_t run = std::min(tiles - tile, maxRun);
        VertexTextured* v = Reserve(texture->deviceTexture, kPrimTriangleList, static_cast<int32_t>(run * QUAD_VERTICES));
        // A run without space is skipped, but tile still advances by it below, so the outer loop
        // always ends.
        for (int64_t i = 0; v != nullptr && i < run; ++i) {
            const int64_t index = tile + i;
            // The running index is split into column and row, which lets a run end in the middle
            // of a row. With 6 columns, index 8 is column 2 of row 1.
            const float left = startX + static_cast<float>(index % columns) * stepX + offsetX;
            const float top = startY + static_cast<float>(index / columns) * stepY + offsetY;
            const float z = GR_GetDrawDepth();
            VertexTextured* q = v + i * QUAD_VERTICES;
            q[0] = {uv.uL, uv.vT, colours[0], left, top, z};
            q[1] = {uv.uR, uv.vT, colours[1], left + width, top, z};
            q[2] = {uv.uR, uv.vB, colours[2], left + width, top + height, z};
            // The second triangle is TL, BR, BL: it covers the same half as in WriteQuad but
            // starts from another corner.
            q[3] = q[0];
            q[4] = q[2];
            q[5] = {uv.uL, uv.vB, colours[3], left, top + height, z};
        }
        tile += run;
    }
    return true;
}

// Draws the source region as a white quad at destination pixel positions. The destination is read
// here only for its size; this function does not select it as the render target.
void GR_Draw_CopyTextureRegion(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t left,
                              int32_t top, int32_t width, int32_t height)
{
    // A source without size has no texel coordinates; nothing is copied.
    if (destination == nullptr || source == nullptr || source->width == 0 || source->height == 0) {
        return;
    }
    // Vertices already waiting belong to the earlier matrices, so they must be drawn before those
    // change.
    VertexBuilder_Flush();
    Matrix4 world, view, projection;
    GR_Matrix_Get(kMatrixWorld, &world);
    GR_Matrix_Get(kMatrixView, &view);
    GR_Matrix_Get(kMatrixProjection, &projection);
    // The view is set to the destination's size in pixels, which lets the corners below be given
    // as plain pixel positions.
    Runner_SetViewMatrices(0, 0, static_cast<float>(destination->width), static_cast<float>(destination->height), 0);
    const float x0 = static_cast<float>(x);
    const float y0 = static_cast<float>(y);
    // The sum is made in 64 bits, so a position near the int32_t limit plus a width cannot
    // overflow.
    const float x1 = static_cast<float>(static_cast<int64_t>(x) + width);
    const float y1 = static_cast<float>(static_cast<int64_t>(y) + height);
    const float points[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const float sw = static_cast<float>(source->width);
    const float sh = static_cast<float>(source->height);
    const uint32_t colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    GR_EmitTexturedQuad(source, points, static_cast<float>(left) / sw, static_cast<float>(top) / sh,
                        static_cast<float>(static_cast<int64_t>(left) + width) / sw,
                        static_cast<float>(static_cast<int64_t>(top) + height) / sh, colours);
    // The quad must be drawn while the copy's matrices are in force; left in the batch, it would
    // be placed by the restored ones.
    VertexBuilder_Flush();
    GR_Matrix_SetViewProj(&world, &view, &projection);
    // The viewport is applied again from the rectangle kept in the device record, after the three
    // saved matrices are back.
    const int32_t* rect = GR_D3D_Device().deviceViewport;
    GR_D3D_SetDeviceViewport(rect[0], rect[1], rect[2], rect[3]);
}
