// LayerTilemapDraw: the tile-set geometry in texture space, the visible cell range and the quads of a tilemap or one tile.
#include "Files/Layer/LayerTilemapDraw.h"

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

#include <algorithm>
#include <cmath>

namespace {

// Two triangles per tile.
constexpr int32_t kVertsPerQuad = 6;
// White at full alpha for the corners of tilemap quads.
constexpr uint32_t kTilemapColour = 0xFFFFFF;

// None draws nothing. Texture (the set has a texture of its own) and Page (the set lies untrimmed
// on a texture page) fill the same UV fields, so DrawFast and WriteQuad treat them alike. Slow
// leaves texture null and goes through the set's DrawTile, so it must be branched off before any
// vertices are reserved.
enum class TileMode { None, Texture, Page, Slow };

// Where the tile set's tiles lie in its texture and how a cell's frame becomes UVs or a source rectangle.
struct TileGeometry {
    TileMode mode = TileMode::None;
    D3DTexture* texture = nullptr;
    float u0 = 0.0f, v0 = 0.0f;          // UV of tile 0's top-left
    float tileU = 0.0f, tileV = 0.0f;    // UV size of a tile
    // Distance from one tile's left or top edge to the next one's: the tile plus a border on both
    // sides.
    float strideU = 0.0f, strideV = 0.0f;
    float s = 1.0f, t = 1.0f;            // entry size over the original size (slow mode)
};

CTexture* LoadedTexture(int32_t id)
{
    // A record whose device texture is missing counts as not loaded, so callers can use
    // deviceTexture without testing it again.
    CTexture* record = GR_Texture_Get(id, false, false, false, true);
    return record != nullptr && record->deviceTexture != nullptr ? record : nullptr;
}

bool Untrimmed(const TPageEntry* entry)
{
    return entry->xOffset == 0 && entry->yOffset == 0 && entry->cropWidth == entry->originalWidth &&
           entry->cropHeight == entry->originalHeight;
}

void WholeTexture(const CBackground& set, CTexture* texture, TileGeometry* g)
{
    // Pixel sizes are divided by the set's size to give UVs. With a width of 256, tiles of 16 and
    // a border of 2, u0 is 2/256, tileU 16/256 and strideU 20/256, so the tile in column 1 starts
    // at 22/256. Geometry has already ruled out a width or height of 0.
    const float w = static_cast<float>(set.GetWidth());
    const float h = static_cast<float>(set.GetHeight());
    g->mode = TileMode::Texture;
    g->texture = texture->deviceTexture;
    g->u0 = static_cast<float>(set.tileBorderX) / w;
    g->v0 = static_cast<float>(set.tileBorderY) / h;
    g->tileU = static_cast<float>(set.tileWidth) / w;
    g->tileV = static_cast<float>(set.tileHeight) / h;
    g->strideU = g->tileU + 2.0f * g->u0;
    g->strideV = g->tileV + 2.0f * g->v0;
}

void PageGeometry(const CBackground& set, const TPageEntry* entry, CTexture* page, TileGeometry* g)
{
    // The set may be stored on the page at another size than its original. If 256 original pixels
    // take 128 on the page, s is 0.5 and a 16-pixel tile covers 8 texels. Both factors are set
    // before the trim test because slow mode needs them too.
    g->s = static_cast<float>(entry->width) / static_cast<float>(entry->originalWidth);
    g->t = static_cast<float>(entry->height) / static_cast<float>(entry->originalHeight);
    if (!Untrimmed(entry)) {
        // A trimmed entry lacks part of the original image, so a tile's place cannot be worked out
        // as a plain multiple of the stride from the entry's corner.
        g->mode = TileMode::Slow;
        return;
    }
    const float us = page->texelWidth;
    const float vs = page->texelHeight;
    const float borderU = static_cast<float>(set.tileBorderX) * us * g->s;
    const float borderV = static_cast<float>(set.tileBorderY) * vs * g->t;
    g->mode = TileMode::Page;
    g->texture = page->deviceTexture;
    g->u0 = static_cast<float>(entry->x) * us + borderU;
    g->v0 = static_cast<float>(entry->y) * vs + borderV;
    g->tileU = static_cast<float>(set.tileWidth) * us * g->s;
    g->tileV = static_cast<float>(set.tileHeight) * vs * g->t;
    g->strideU = g->tileU + 2.0f * borderU;
    g->strideV = g->tileV + 2.0f * borderV;
}

// None for a tile set without usable tiles (sizes, columns or frame counts of 0 or less) or texture.
TileGeometry Geometry(const CBackground& set)
{
    TileGeometry g;
    // These tests guard later divisions: WholeTexture divides by the width and height, WriteQuad
    // and DrawSlowTile by tileColumns, WrapFrame by frameCount and CellIndex by the tile size.
    // Callers rely on a mode other than None meaning that all of them are above 0.
    if (set.tileWidth <= 0 || set.tileHeight <= 0 || set.tileColumns <= 0 || set.frameCount <= 0 ||
        set.tileCount <= 0 || set.GetWidth() <= 0 || set.GetHeight() <= 0) {
        return g;
    }
    if (set.pageEntry != nullptr) {
        // An entry the set owns is used as a plain pointer; otherwise the field holds an address
        // that has to be resolved first, and that can come back null.
        const TPageEntry* entry = set.ownsPageEntry != 0 ? set.pageEntry
                                                         : GR_TPE_FromAddress(reinterpret_cast<intptr_t>(set.pageEntry));
        if (entry == nullptr || entry->originalWidth <= 0 || entry->originalHeight <= 0) {
            return g;
        }
        CTexture* page = LoadedTexture(entry->texture);
        if (page == nullptr) {
            g.mode = TileMode::Slow;
            return g;
        }
        PageGeometry(set, entry, page, &g);
        return g;
    }
    if (set.texture < 0) {
        return g;
    }
    if (CTexture* texture = LoadedTexture(set.texture)) {
        WholeTexture(set, texture, &g);
    }
    return g;
}

// The tile set frame of a masked cell word at an animation frame; 0 = nothing to draw.
uint32_t FrameOf(const CBackground& set, uint32_t word, int64_t animation)
{
    // Tile 0 is the empty cell. Frames lie grouped by tile, so with 4 frames per tile, tile 5 at
    // animation 2 reads entry 5 x 4 + 2 = 22. The range tests keep the lookup inside the table's
    // tileCount x frameCount entries and also catch the -1 WrapFrame returns for a number that is
    // not finite.
    const uint32_t tile = word & TILE_INDEX_MASK;
    if (tile == 0 || tile >= static_cast<uint32_t>(set.tileCount) || animation < 0 || animation >= set.frameCount) {
        return 0;
    }
    return set.FrameEntry(static_cast<int64_t>(tile) * set.frameCount + animation);
}

// The frame of a finite animation number wrapped into the frame count (negative ones too).
int64_t WrapFrame(const CBackground& set, float frame)
{
    if (!std::isfinite(frame)) {
        return -1;
    }
    // With 4 frames, 9.7 truncates to 9 and wraps to 1, while -1.5 truncates to -1, stays -1
    // through fmod, which keeps the sign, and becomes 3 once the count is added.
    const double wrapped = std::fmod(std::trunc(static_cast<double>(frame)), static_cast<double>(set.frameCount));
    return static_cast<int64_t>(wrapped < 0.0 ? wrapped + set.frameCount : wrapped);
}

// One quad of six vertices with the cell word's mirror, flip and rotate bits.
void WriteQuad(VertexTextured* v, const TileGeometry& g, const CBackground& set, uint32_t frame, uint32_t word, float x0,
               float y0, float z, const uint32_t* colours)
{
    // The frame number counts row by row through the set's columns: with 8 columns, frame 19 is
    // column 3 of row 2.
    const float uLeft = static_cast<float>(frame % static_cast<uint32_t>(set.tileColumns)) * g.strideU + g.u0;
    const float vTop = static_cast<float>(frame / static_cast<uint32_t>(set.tileColumns)) * g.strideV + g.v0;
    const float uRight = uLeft + g.tileU;
    const float vBottom = vTop + g.tileV;
    const bool mirror = (word & TILE_MIRROR_BIT) != 0;
    const bool flip = (word & TILE_FLIP_BIT) != 0;
    const float l = mirror ? uRight : uLeft, r = mirror ? uLeft : uRight;
    const float t = flip ? vBottom : vTop, b = flip ? vTop : vBottom;
    struct UV {
        float u, v;
    };
    UV tl{l, t}, tr{r, t}, bl{l, b}, br{r, b};
    // Mirror and flip are already in l, r, t and b, so the turn comes after them. The top-left
    // corner takes the bottom-left UV and the top-right takes the top-left one, a quarter turn
    // clockwise. The quad keeps its size, so a tile that is not square is stretched into its cell.
    if ((word & TILE_ROTATE_BIT) != 0) {
        tl = {l, b};
        tr = {l, t};
        bl = {r, b};
        br = {r, t};
    }
    const float x1 = x0 + static_cast<float>(set.tileWidth);
    const float y1 = y0 + static_cast<float>(set.tileHeight);
    // The colours run round the cell from the top-left, so index 3 is bottom-left and 2 is
    // bottom-right. They stay with the cell's corners whatever the word's bits do to the UVs.
    v[0] = {tl.u, tl.v, colours[0], x0, y0, z};
    v[1] = {tr.u, tr.v, colours[1], x1, y0, z};
    v[2] = {bl.u, bl.v, colours[3], x0, y1, z};
    v[3] = {bl.u, bl.v, colours[3], x0, y1, z};
    v[4] = {tr.u, tr.v, colours[1], x1, y0, z};
    v[5] = {br.u, br.v, colours[2], x1, y1, z};
}

// The slow way: the tile's source rectangle drawn through the tile set, turned inside its cell.
void DrawSlowTile(const CBackground& set, const TileGeometry& g, uint32_t frame, uint32_t word, float x, float y,
                  const uint32_t* colours, double alpha)
{
    const float tw = static_cast<float>(set.tileWidth);
    const float th = static_cast<float>(set.tileHeight);
    const float bx = static_cast<float>(set.tileBorderX) * g.s;
    const float by = static_cast<float>(set.tileBorderY) * g.t;
    const float column = static_cast<float>(frame % static_cast<uint32_t>(set.tileColumns));
    const float row = static_cast<float>(frame / static_cast<uint32_t>(set.tileColumns));
    // With tiles of 16, a border of 2 and s at 1, column 3 starts at 3 x 20 + 2 = 62.
    const float left = column * (tw * g.s + 2.0f * bx) + bx;
    const float top = row * (th * g.t + 2.0f * by) + by;
    const float m = (word & TILE_MIRROR_BIT) != 0 ? 1.0f : 0.0f;
    const float f = (word & TILE_FLIP_BIT) != 0 ? 1.0f : 0.0f;
    const bool rotated = (word & TILE_ROTATE_BIT) != 0;
    // A negative scale or a turn draws away from the origin, so the origin moves to the corner
    // that brings the tile back into its cell. A mirrored 16-pixel tile starts at x + 16 and runs
    // left. A turned, unflipped one also starts at x + 16, with oy 0, and a flip then moves ox
    // back to 0.
    const float ox = rotated ? th / 2 + th / 2 * (1 - 2 * f) : tw / 2 - tw / 2 * (1 - 2 * m);
    const float oy = rotated ? tw / 2 - tw / 2 * (1 - 2 * m) : th / 2 - th / 2 * (1 - 2 * f);
    // Dividing by s and t undoes the shrinking of the source rectangle: at s 0.5 a 16-pixel tile
    // is read 8 wide and drawn at scale 2.
    set.DrawTile(left, top, tw * g.s, th * g.t, x + ox, y + oy, (1 - 2 * m) / g.s, (1 - 2 * f) / g.t,
                 rotated ? -90.0f : 0.0f, colours[0], colours[1], colours[2], colours[3], alpha);
}

struct CellRange {
    int32_t firstColumn, endColumn, firstRow, endRow;
};

int32_t CellIndex(double offset, int32_t size)
{
    return Support_TruncateSaturated(offset / static_cast<double>(size));
}

// The cells inside the bounds (all of them while culling is off); far positions saturate.
CellRange VisibleCells(const float* bounds, const CLayerTilemapElement& map, const CBackground& set, float baseX,
                       float baseY)
{
    if (!GR_SpriteCulling_IsOn()) {
        return CellRange{0, map.width, 0, map.height};
    }
    // The bounds are read only here, with culling on, as left, top, right and bottom, and must not
    // be null then.
    const double bx = Support_TruncateSaturated(baseX);
    const double by = Support_TruncateSaturated(baseY);
    CellRange range;
    // The end is exclusive, and the added tile size brings in the cell under the far edge. With
    // tiles of 32, a base of 0 and bounds from 100 to 400, the first column is 3 and the end is
    // 432 / 32 = 13, so columns 3 to 12 are drawn. A map outside the bounds gives an end at or
    // below the start, which DrawFast turns away.
    range.firstColumn = std::max(0, CellIndex(bounds[0] - bx, set.tileWidth));
    range.endColumn = std::min(map.width, CellIndex(bounds[2] - bx + set.tileWidth, set.tileWidth));
    range.firstRow = std::max(0, CellIndex(bounds[1] - by, set.tileHeight));
    range.endRow = std::min(map.height, CellIndex(bounds[3] - by + set.tileHeight, set.tileHeight));
    return range;
}

// Vertex space reserved in runs, the unused part of the last run given back.
class QuadRuns {
public:
    QuadRuns(D3DTexture* texture, int64_t cellsLeft) : m_texture(texture), m_cellsLeft(cellsLeft) {}
    ~QuadRuns()
    {
        if (m_free > 0) {
            // Only a number of vertices is passed, so this must concern the latest reservation:
            // nothing else may reserve vertices while a QuadRuns is alive.
            VertexBuilder_GiveBack(m_free * kVertsPerQuad);
        }
    }
    QuadRuns(const QuadRuns&) = delete;
    QuadRuns& operator=(const QuadRuns&) = delete;

    // Room for one quad, or null when the batcher refused.
    VertexTextured* Next()
    {
        if (m_free == 0) {
            // The cells not yet visited are the most quads that can still be needed, so a run is
            // no longer than that. With 250 full cells and 100 quads per run, the runs are 100,
            // 100 and 50.
            const int64_t run = std::min<int64_t>(m_cellsLeft, Tilemap_QuadsPerRun());
            m_vertices = static_cast<VertexTextured*>(VertexBuilder_Alloc(
                kPrimTriangleList, m_texture, kStrideTextured, static_cast<int32_t>(run) * kVertsPerQuad));
            if (m_vertices == nullptr) {
                return nullptr;
            }
            m_free = static_cast<int32_t>(run);
        }
        --m_free;
        --m_cellsLeft;
        VertexTextured* quad = m_vertices;
        m_vertices += kVertsPerQuad;
        return quad;
    }
    // A visited cell that drew nothing.
    void Skip() { --m_cellsLeft; }

private:
    D3DTexture* m_texture;
    int64_t m_cellsLeft;
    VertexTextured* m_vertices = nullptr;
    int32_t m_free = 0;
};

void DrawFast(const CLayerTilemapElement& map, const CBackground& set, const TileGeometry& g, const CellRange& range,
              float baseX, float baseY, float depth, int64_t animation)
{
    if (range.endColumn <= range.firstColumn || range.endRow <= range.firstRow) {
        return;
    }
    const int64_t cells = static_cast<int64_t>(range.endColumn - range.firstColumn) * (range.endRow - range.firstRow);
    const uint32_t* colours = GR_GetQuadColours(kTilemapColour, 1.0);
    const uint32_t corners[4] = {colours[0], colours[1], colours[2], colours[3]};
    QuadRuns runs(g.texture, cells);
    for (int32_t row = range.firstRow; row < range.endRow; ++row) {
        for (int32_t column = range.firstColumn; column < range.endColumn; ++column) {
            const uint32_t word = Tilemap_EffectiveWord(&map, map.cells[static_cast<int64_t>(row) * map.width + column]);
            const uint32_t frame = FrameOf(set, word, animation);
            if (frame == 0) {
                runs.Skip();
                continue;
            }
            VertexTextured* quad = runs.Next();
            // No more vertices can be had, so the rest of the map is left out for this draw.
            if (quad == nullptr) {
                return;
            }
            WriteQuad(quad, g, set, frame, word, baseX + static_cast<float>(column * set.tileWidth),
                      baseY + static_cast<float>(row * set.tileHeight), depth, corners);
        }
    }
}

// Takes no cell range: the whole map is walked, with culling on or off.
void DrawSlow(const CLayerTilemapElement& map, const CBackground& set, const TileGeometry& g, float baseX, float baseY,
              int64_t animation)
{
    const uint32_t corners[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int32_t row = 0; row < map.height; ++row) {
        for (int32_t column = 0; column < map.width; ++column) {
            const uint32_t word = Tilemap_EffectiveWord(&map, map.cells[static_cast<int64_t>(row) * map.width + column]);
            const uint32_t frame = FrameOf(set, word, animation);
            if (frame != 0) {
                DrawSlowTile(set, g, frame, word, baseX + static_cast<float>(column) * set.tileWidth,
                             baseY + static_cast<float>(row) * set.tileHeight, corners, 1.0);
            }
        }
    }
}

}  // namespace

int32_t Tilemap_QuadsPerRun()
{
    // Rounds down to whole quads, so a tile is not split between two runs: 1000 vertices give 166
    // quads.
    return VertexBuilder_GetMaxVerts() / kVertsPerQuad;
}

void Layer_DrawTilemap(const float* bounds, const CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth)
{
    Tilemap_DrawWithSet(bounds, Background_Get(element->tilesetIndex), layer, element, x, y, depth);
}

void Tilemap_DrawWithSet(const float* bounds, const CBackground* set, const CLayer* layer,
                         CLayerTilemapElement* element, float x, float y, float depth)
{
    // Decoding has to come before the cells are looked at, and it may change the element, which is
    // why the element is not const.
    if (set == nullptr || element->width <= 0 || element->height <= 0 || !Tilemap_EnsureDecoded(element) ||
        element->cells == nullptr) {
        return;
    }
    const TileGeometry g = Geometry(*set);
    if (g.mode == TileMode::None || !std::isfinite(element->frame)) {
        return;
    }
    // With a layer, the position is the layer's plus the element's and the depth is the current
    // draw depth; the x, y and depth arguments are ignored. Without one, the arguments are used
    // and the element's own position is ignored.
    const float baseX = layer != nullptr ? layer->x + element->x : x;
    const float baseY = layer != nullptr ? layer->y + element->y : y;
    const float z = layer != nullptr ? GR_GetDrawDepth() : depth;
    // The frame is truncated but not wrapped, unlike in Tile_Draw: with 4 frames, 4.2 becomes 4,
    // which FrameOf answers with 0, and nothing is drawn.
    const int64_t animation = static_cast<int64_t>(element->frame);
    if (g.mode == TileMode::Slow) {
        DrawSlow(*element, *set, g, baseX, baseY, animation);
        return;
    }
    DrawFast(*element, *set, g, VisibleCells(bounds, *element, *set, baseX, baseY), baseX, baseY, z, animation);
}

void Tile_Draw(const float* bounds, const CBackground* tileset, uint32_t data, float frame, float x, float y,
               float depth)
{
    if (bounds == nullptr || tileset == nullptr) {
        return;
    }
    const TileGeometry g = Geometry(*tileset);
    if (g.mode == TileMode::None) {
        return;
    }
    // A single tile belongs to no tilemap, so only the global mask is applied to its word.
    const uint32_t word = data & g_TilemapGlobalMask;
    const uint32_t tileFrame = FrameOf(*tileset, word, WrapFrame(*tileset, frame));
    if (tileFrame == 0) {
        return;
    }
    const uint32_t* colours = GR_GetQuadColours(GR_Draw_GetColour(), GR_Draw_GetAlpha());
    const uint32_t corners[4] = {colours[0], colours[1], colours[2], colours[3]};
    if (g.mode == TileMode::Slow) {
        DrawSlowTile(*tileset, g, tileFrame, word, x, y, corners, GR_Draw_GetAlpha());
        return;
    }
    auto* quad = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, g.texture, kStrideTextured,
                                                                  kVertsPerQuad));
    if (quad != nullptr) {
        WriteQuad(quad, g, *tileset, tileFrame, word, x, y, depth, corners);
    }
}
