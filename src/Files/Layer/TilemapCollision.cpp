// Tilemap collision tests: the cells under a shape, their solidity under the masks and frame table, and the tile masks through each tile's place in the image.
#include "Files/Layer/TilemapCollision.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Code/Script.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Run/CollisionHitList.h"
#include "Files/Run/CollisionTrialMove.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The placed-instance test rounds the overlap's low edge a hair below one half, so that an overlap
// starting exactly on a pixel centre still holds that centre.
constexpr float kLowCentreOffset = 0.49999f;

// Everything a test reads of one tilemap, found and checked once per test.
struct TileQuery {
    CLayerTilemapElement* map;
    const CBackground* set;
    const CSprite* sprite;  // the collision sprite
    const uint8_t* mask;    // its frame-0 mask (null: solid everywhere)
    float originX;
    float originY;
    int32_t tilesPerRow;
    bool maskMode;
};

// A tile's place in the collision sprite's image: its rectangle and its corners in cell order
// (top-left, top-right, bottom-right, bottom-left) after mirror, flip and rotate.
struct TileSource {
    float corners[8];
    int64_t x0;
    int64_t y0;
    int64_t x1;
    int64_t y1;
};

// Cells under a box: columns first..lastColumn, rows first..lastRow (the last ones as floats).
struct CellRange {
    int64_t firstColumn;
    double lastColumn;
    int64_t firstRow;
    double lastRow;
};

CLayerTilemapElement* FindTilemap(int32_t elementId)
{
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        return nullptr;
    }
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(room, elementId, &layer);
    if (element == nullptr || element->type != LAYER_ELEMENT_TILEMAP || element->layer == nullptr) {
        return nullptr;
    }
    auto* map = static_cast<CLayerTilemapElement*>(element);
    // A stored room's cells may still be encoded in the game data: they are decoded before reading.
    if (map->cells == nullptr || map->width <= 0 || map->height <= 0 || !Tilemap_EnsureDecoded(map)) {
        return nullptr;
    }
    return map;
}

// False when the element is no usable tilemap; raises for a missing tile set. Tile sets whose tiles
// have no size or whose image holds no whole tile per row give no hit.
bool Prepare(int32_t elementId, const char* testName, TileQuery* query)
{
    CLayerTilemapElement* map = FindTilemap(elementId);
    if (map == nullptr) {
        return false;
    }
    const CBackground* set = Background_Get(map->tilesetIndex);
    if (set == nullptr) {
        VM_Error("%s() - could not find tileset for this map", testName);
        return false;
    }
    const CSprite* sprite = Sprite_Get(map->collisionMask != -1 ? map->collisionMask : set->collisionSprite);
    const int64_t stride = int64_t{set->tileWidth} + set->tileSeparatorX;
    if (set->tileWidth <= 0 || set->tileHeight <= 0 || sprite == nullptr || sprite->frameCount < 1 || stride <= 0 ||
        sprite->width / stride <= 0) {
        return false;
    }
    *query = TileQuery{map,
                       set,
                       sprite,
                       sprite->GetCollisionMask(0),
                       map->x + map->layer->x,
                       map->y + map->layer->y,
                       static_cast<int32_t>(sprite->width / stride),
                       sprite->collisionKind == SPRITE_COLLISION_PRECISE};
    return true;
}

// The image tile of a cell, 0 when it is empty. An index past the tile set's tiles or a frame
// outside its frames per tile is empty: the frame table would be read past its end.
uint32_t ImageTile(const TileQuery& query, int64_t column, int64_t row, uint32_t* word)
{
    const CLayerTilemapElement* map = query.map;
    *word = Tilemap_EffectiveWord(map, map->cells[row * map->width + column]);
    const uint32_t tile = *word & TILE_INDEX_MASK;
    const float frame = map->frame;
    if (tile == 0 || tile >= static_cast<uint32_t>(std::max(query.set->tileCount, 0)) ||
        !(frame >= 0.0f && frame < static_cast<float>(query.set->frameCount))) {
        return 0;
    }
    return query.set->FrameEntry(int64_t{tile} * query.set->frameCount + static_cast<int64_t>(frame));
}

// False when the tile's rectangle does not lie inside the collision sprite (never read).
bool Tile_GetSourceQuad(const TileQuery& query, uint32_t imageTile, uint32_t word, TileSource* source)
{
    const CBackground* set = query.set;
    const int64_t column = imageTile % static_cast<uint32_t>(query.tilesPerRow);
    const int64_t row = imageTile / static_cast<uint32_t>(query.tilesPerRow);
    source->x0 = (int64_t{set->tileSeparatorX} + set->tileWidth) * column;
    source->y0 = (int64_t{set->tileSeparatorY} + set->tileHeight) * row;
    source->x1 = source->x0 + set->tileWidth;
    source->y1 = source->y0 + set->tileHeight;
    if (source->x1 > query.sprite->width || source->y1 > query.sprite->height) {
        return false;
    }
    using Corner = std::pair<float, float>;
    const auto x0 = static_cast<float>(source->x0), y0 = static_cast<float>(source->y0);
    const auto x1 = static_cast<float>(source->x1), y1 = static_cast<float>(source->y1);
    Corner c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if ((word & TILE_MIRROR_BIT) != 0) {
        std::swap(c[0], c[1]);
        std::swap(c[3], c[2]);
    }
    if ((word & TILE_FLIP_BIT) != 0) {
        std::swap(c[0], c[3]);
        std::swap(c[1], c[2]);
    }
    if ((word & TILE_ROTATE_BIT) != 0) {
        const Corner last = c[3];
        c[3] = c[2];
        c[2] = c[1];
        c[1] = c[0];
        c[0] = last;
    }
    for (int i = 0; i < 4; ++i) {
        source->corners[2 * i] = c[i].first;
        source->corners[2 * i + 1] = c[i].second;
    }
    return true;
}

// The cell's four world corners, top-left first, clockwise.
void CellQuad(const TileQuery& query, int64_t column, int64_t row, float* quad)
{
    const auto width = static_cast<float>(query.set->tileWidth);
    const auto height = static_cast<float>(query.set->tileHeight);
    const float left = query.originX + static_cast<float>(column) * width;
    const float top = query.originY + static_cast<float>(row) * height;
    const float corners[8] = {left, top, left + width, top, left + width, top + height, left, top + height};
    std::copy(corners, corners + 8, quad);
}

// Computed in floating point and clamped to the tilemap before any integer conversion: NaN gives no
// cell, infinite or huge boxes the clipped range. A right or bottom edge on a cell boundary takes
// the next cell.
bool CellsUnder(const TileQuery& query, float minX, float minY, float maxX, float maxY, CellRange* range)
{
    if (std::isnan(minX) || std::isnan(minY) || std::isnan(maxX) || std::isnan(maxY)) {
        return false;
    }
    const double width = query.set->tileWidth;
    const double height = query.set->tileHeight;
    const double firstColumn = std::floor(std::max(0.0, (double{minX} - query.originX) / width));
    const double firstRow = std::floor(std::max(0.0, (double{minY} - query.originY) / height));
    range->lastColumn = std::min<double>(query.map->width - 1, (double{maxX} - query.originX) / width);
    range->lastRow = std::min<double>(query.map->height - 1, (double{maxY} - query.originY) / height);
    if (!(firstColumn <= range->lastColumn) || !(firstRow <= range->lastRow)) {
        return false;
    }
    range->firstColumn = static_cast<int64_t>(firstColumn);
    range->firstRow = static_cast<int64_t>(firstRow);
    return true;
}

// Calls test(column, row, imageTile, word) on each solid cell of the range, columns outer and rows
// inner; true at the first cell it answers true for.
template <class Test>
bool AnySolidCell(const TileQuery& query, const CellRange& range, Test test)
{
    for (int64_t column = range.firstColumn; static_cast<double>(column) <= range.lastColumn; ++column) {
        for (int64_t row = range.firstRow; static_cast<double>(row) <= range.lastRow; ++row) {
            uint32_t word = 0;
            const uint32_t tile = ImageTile(query, column, row, &word);
            if (tile != 0 && test(column, row, tile, word)) {
                return true;
            }
        }
    }
    return false;
}

bool Hit(int32_t elementId, CollisionHitList* hits)
{
    if (hits != nullptr) {
        hits->AddTilemap(elementId);
    }
    return true;
}

// The precise tests' skip: the shape's box misses the cell (right and bottom edges open).
bool BoxMissesCell(const float* quad, float minX, float minY, float maxX, float maxY)
{
    return minX >= quad[4] || quad[0] > maxX || minY >= quad[5] || quad[1] > maxY;
}

enum class Shape {
    kRectangle,
    kEllipse,
    kLine,
};

bool ShapeHitsCell(const TileQuery& query, Shape shape, bool precise, const float* quad, uint32_t tile, uint32_t word,
                   float x1, float y1, float x2, float y2)
{
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (!precise) {
        switch (shape) {
        case Shape::kRectangle:
            return true;
        case Shape::kEllipse:
            return Sprite_EllipseHitsRect(quad, minX, minY, maxX, maxY);
        default:
            return Sprite_LineHitsRect(quad, x1, y1, x2, y2);
        }
    }
    TileSource source{};
    if (BoxMissesCell(quad, minX, minY, maxX, maxY) || !Tile_GetSourceQuad(query, tile, word, &source)) {
        return false;
    }
    switch (shape) {
    case Shape::kRectangle:
        return query.sprite->TileRect(query.mask, quad, source.corners, minX, minY, maxX, maxY);
    case Shape::kEllipse:
        return query.sprite->TileEllipse(query.mask, quad, source.corners, minX, minY, maxX, maxY);
    default:
        break;
    }
    // The line (x1 <= x2 here) clipped to the cell's columns, each y following the line.
    float ax = x1, ay = y1, bx = x2, by = y2;
    if (x1 != x2) {
        const float slope = (y2 - y1) / (x2 - x1);
        if (quad[0] > ax) {
            ay += (quad[0] - ax) * slope;
            ax = quad[0];
        }
        if (bx > quad[4]) {
            by = ay + (quad[4] - ax) * slope;
            bx = quad[4];
        }
    }
    if ((quad[1] > ay && quad[1] > by) || (ay >= quad[5] && by >= quad[5])) {
        return false;
    }
    return query.sprite->TileLine(query.mask, quad, source.corners, ax, ay, bx, by);
}

bool ShapeTest(Shape shape, const char* testName, float x1, float y1, float x2, float y2, int32_t elementId,
               CollisionHitList* hits, bool precise)
{
    TileQuery query{};
    if (!Prepare(elementId, testName, &query)) {
        return false;
    }
    if (shape == Shape::kLine && x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    CellRange range{};
    if (!CellsUnder(query, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), &range)) {
        return false;
    }
    const bool maskTest = precise && query.maskMode;
    const bool hit = AnySolidCell(query, range, [&](int64_t column, int64_t row, uint32_t tile, uint32_t word) {
        float quad[8];
        CellQuad(query, column, row, quad);
        return ShapeHitsCell(query, shape, maskTest, quad, tile, word, x1, y1, x2, y2);
    });
    return hit && Hit(elementId, hits);
}

// Without precise testing the overlap of the box with the cell, rounded to whole pixels, must hold
// a pixel in both directions.
bool BoxOverlapsCell(const float* box, const float* quad)
{
    const float left = std::floor(std::max(box[BOX_LEFT], quad[0]) + kLowCentreOffset);
    const float right = std::floor(std::min(box[BOX_RIGHT], quad[4]) + 0.5f);
    const float top = std::floor(std::max(box[BOX_TOP], quad[1]) + kLowCentreOffset);
    const float bottom = std::floor(std::min(box[BOX_BOTTOM], quad[5]) + 0.5f);
    return left < right && top < bottom;
}

}  // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                           bool precise)
{
    return ShapeTest(Shape::kRectangle, "Tilemap_CollisionRect", x1, y1, x2, y2, elementId, hits, precise);
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                              bool precise)
{
    return ShapeTest(Shape::kEllipse, "Tilemap_CollisionEllipse", x1, y1, x2, y2, elementId, hits, precise);
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                           bool precise)
{
    return ShapeTest(Shape::kLine, "Tilemap_CollisionLine", x1, y1, x2, y2, elementId, hits, precise);
}

bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t elementId, CollisionHitList* hits,
                           bool precise)
{
    SUPPORT_ASSERT(instance != nullptr);
    CollisionTrialMove move(instance);
    move.MoveTo(x, y);
    TileQuery query{};
    if (!Prepare(elementId, "Tilemap_InstancePlace", &query)) {
        return false;
    }
    const CSprite* own = Sprite_Get(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
    if (own == nullptr || own->frameCount < 1) {
        return false;
    }
    const float* box = instance->bbox;
    CellRange range{};
    if (!CellsUnder(query, std::min(box[BOX_LEFT], box[BOX_RIGHT]), std::min(box[BOX_TOP], box[BOX_BOTTOM]),
                    std::max(box[BOX_LEFT], box[BOX_RIGHT]), std::max(box[BOX_TOP], box[BOX_BOTTOM]), &range)) {
        return false;
    }
    const bool maskTest = precise && (query.maskMode || own->collisionKind == SPRITE_COLLISION_PRECISE);
    const bool hit = AnySolidCell(query, range, [&](int64_t column, int64_t row, uint32_t tile, uint32_t word) {
        float quad[8];
        CellQuad(query, column, row, quad);
        if (!maskTest) {
            return BoxOverlapsCell(box, quad);
        }
        TileSource source{};
        if (!Tile_GetSourceQuad(query, tile, word, &source)) {
            return false;
        }
        // A tile sprite without the mask mode is solid over the whole cell.
        return own->PreciseTile(static_cast<int32_t>(instance->imageIndex), box, instance->x, instance->y,
                                instance->imageXScale, instance->imageYScale, instance->imageAngle, quad,
                                source.corners, query.maskMode ? query.mask : nullptr,
                                query.maskMode ? query.sprite : nullptr);
    });
    return hit && Hit(elementId, hits);
}

bool Tilemap_PointPlace(float x, float y, int32_t elementId, CollisionHitList* hits, bool precise)
{
    TileQuery query{};
    if (!Prepare(elementId, "Tilemap_PointPlace", &query)) {
        return false;
    }
    // Floored: a point up to a cell left of or above the origin lies outside.
    const double column = std::floor((double{x} - query.originX) / query.set->tileWidth);
    const double row = std::floor((double{y} - query.originY) / query.set->tileHeight);
    if (!(column >= 0.0 && column < query.map->width && row >= 0.0 && row < query.map->height)) {
        return false;
    }
    const auto c = static_cast<int64_t>(column);
    const auto r = static_cast<int64_t>(row);
    uint32_t word = 0;
    const uint32_t tile = ImageTile(query, c, r, &word);
    if (tile == 0) {
        return false;
    }
    if (!precise || !query.maskMode) {
        return Hit(elementId, hits);
    }
    TileSource source{};
    if (!Tile_GetSourceQuad(query, tile, word, &source)) {
        return false;
    }
    float quad[8];
    CellQuad(query, c, r, quad);
    const float fx = (x - quad[0]) / static_cast<float>(query.set->tileWidth);
    const float fy = (y - quad[1]) / static_cast<float>(query.set->tileHeight);
    const float* k = source.corners;
    const float u = std::nearbyint(k[0] + (k[2] - k[0]) * fx + (k[6] - k[0]) * fy);
    const float v = std::nearbyint(k[1] + (k[3] - k[1]) * fx + (k[7] - k[1]) * fy);
    const float imageX = std::clamp(u, static_cast<float>(source.x0), static_cast<float>(source.x1 - 1));
    const float imageY = std::clamp(v, static_cast<float>(source.y0), static_cast<float>(source.y1 - 1));
    if (!query.sprite->PointInMask(imageX, imageY, query.mask, 1.0f, 1.0f, false)) {
        return false;
    }
    return Hit(elementId, hits);
}
