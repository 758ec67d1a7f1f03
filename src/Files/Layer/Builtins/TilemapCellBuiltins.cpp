// TilemapCellBuiltins: reading and writing tilemap cells by cell position or by room position.
#include "Files/Layer/Builtins/TilemapCellBuiltins.h"

#include <algorithm>
#include <cmath>

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerElementLife.h"

namespace {

constexpr const char* kWrongCount = "wrong number of arguments";
constexpr const char* kNotFound = "couldn't find specified tilemap";

// A cell position; inside a W x H tilemap when 0 <= x < W and 0 <= y < H.
struct Cell {
    int64_t x;
    int64_t y;
};

bool Inside(const CLayerTilemapElement* tilemap, Cell cell)
{
    return cell.x >= 0 && cell.y >= 0 && cell.x < tilemap->width && cell.y < tilemap->height;
}

uint32_t& CellWord(CLayerTilemapElement* tilemap, Cell cell)
{
    return tilemap->cells[cell.y * tilemap->width + cell.x];
}

// The tilemap of the first argument with its cells decoded; null after the warning (when asked)
// or the corrupted error, whose text may end in a line feed.
CLayerTilemapElement* CellsOf(RValue* args, bool needsLayer, bool warn, const char* corruptedEnd = "")
{
    CLayerTilemapElement* tilemap = LayerRule_FindTilemap(args, 0, needsLayer);
    if (tilemap == nullptr) {
        if (warn) {
            LayerRule_Warn(kNotFound);
        }
        return nullptr;
    }
    if (tilemap->cells == nullptr) {
        VM_Error("%s() - tilemap element corrupted%s", RFunction_GetName(), corruptedEnd);
        return nullptr;
    }
    return Tilemap_EnsureDecoded(tilemap) ? tilemap : nullptr;
}

// The tile set a pixel conversion needs; null after the error.
const CBackground* TilesetOf(const CLayerTilemapElement* tilemap, const char* errorEnd = "")
{
    const CBackground* tileset = Background_Get(tilemap->tilesetIndex);
    if (tileset == nullptr) {
        VM_Error("%s() - could not find tileset for this map%s", RFunction_GetName(), errorEnd);
    }
    return tileset;
}

// The cell under the room position of arguments xArg and xArg + 1, in single precision as drawing
// places tiles: a reciprocal then a product, whose rounding can give W or H at the far edges.
// False when the position is outside, and for a tile set whose tiles have no size.
bool CellAtPixel(const CLayerTilemapElement* tilemap, const CBackground* tileset, RValue* args, int xArg, Cell* cell)
{
    const int32_t tw = tileset->tileWidth;
    const int32_t th = tileset->tileHeight;
    const float px = KVGetFloat(args, xArg) - (tilemap->x + tilemap->layer->x);
    const float py = KVGetFloat(args, xArg + 1) - (tilemap->y + tilemap->layer->y);
    if (tw <= 0 || th <= 0) {
        return false;
    }
    const auto right = static_cast<float>(static_cast<int64_t>(tw) * tilemap->width);
    const auto bottom = static_cast<float>(static_cast<int64_t>(th) * tilemap->height);
    if (!(px >= 0.0f) || px >= right || !(py >= 0.0f) || py >= bottom) {
        return false;
    }
    const float columnScale = 1.0f / static_cast<float>(tw);
    const float rowScale = 1.0f / static_cast<float>(th);
    const float column = columnScale * px;
    const float row = rowScale * py;
    *cell = Cell{static_cast<int64_t>(std::floor(column)), static_cast<int64_t>(std::floor(row))};
    return true;
}

// Reading and writing keep to the cells; the edge rounding is left to the cell-number getters.
Cell Clamped(const CLayerTilemapElement* tilemap, Cell cell)
{
    return Cell{std::clamp<int64_t>(cell.x, 0, tilemap->width - 1), std::clamp<int64_t>(cell.y, 0, tilemap->height - 1)};
}

// Whether the index the masks leave fits the tile set (always without one).
bool IndexFits(const CLayerTilemapElement* tilemap, const CBackground* tileset, uint32_t word)
{
    if (tileset == nullptr) {
        return true;
    }
    const auto index = static_cast<int32_t>(Tilemap_EffectiveWord(tilemap, word) & TILE_INDEX_MASK);
    return index < tileset->tileCount;
}

void CellNumberAtPixel(RValue& result, int argc, RValue* args, bool row)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 3, kWrongCount)) {
        return;
    }
    const CLayerTilemapElement* tilemap = CellsOf(args, true, true);
    const CBackground* tileset = tilemap != nullptr ? TilesetOf(tilemap) : nullptr;
    Cell cell{};
    if (tileset != nullptr && CellAtPixel(tilemap, tileset, args, 1, &cell)) {
        result = RValue_MakeReal(static_cast<double>(row ? cell.y : cell.x));
    }
}

}  // namespace

BUILTIN_FUNCTION(F_TilemapGet)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 3, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = CellsOf(args, false, true);
    if (tilemap == nullptr) {
        return;
    }
    const Cell cell{KVGetInt32(args, 1), KVGetInt32(args, 2)};
    if (Inside(tilemap, cell)) {
        result = RValue_MakeReal(CellWord(tilemap, cell));
    }
}

BUILTIN_FUNCTION(F_TilemapSet)
{
    result = RValue_MakeBool(false);
    if (!LayerRule_CountIs(argc, 4, "wrong number of arguments\n")) {
        return;
    }
    CLayerTilemapElement* tilemap = LayerRule_FindTilemap(args, 0, false);
    if (tilemap == nullptr) {
        // Nothing to read the cells of: false.
        LayerRule_Warn(kNotFound);
        return;
    }
    if (tilemap->cells == nullptr) {
        LayerRule_Warn("tilemap is 0 by 0, not setting anything");
        return;
    }
    if (!Tilemap_EnsureDecoded(tilemap)) {
        return;
    }
    const Cell cell{KVGetInt32(args, 2), KVGetInt32(args, 3)};
    if (!Inside(tilemap, cell)) {
        return;
    }
    const CBackground* tileset = Background_Get(tilemap->tilesetIndex);
    const auto word = static_cast<uint32_t>(KVGetInt32(args, 1));
    if (!IndexFits(tilemap, tileset, word)) {
        LayerRule_Warn("tile index outside tile set size");
        return;
    }
    // The word as given: masks only hide bits when cells are used.
    CellWord(tilemap, cell) = word;
    result = RValue_MakeBool(true);
}

BUILTIN_FUNCTION(F_TilemapGetAtPixel)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 3, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = CellsOf(args, true, true);
    const CBackground* tileset = tilemap != nullptr ? TilesetOf(tilemap) : nullptr;
    Cell cell{};
    if (tileset != nullptr && CellAtPixel(tilemap, tileset, args, 1, &cell)) {
        result = RValue_MakeReal(CellWord(tilemap, Clamped(tilemap, cell)));
    }
}

BUILTIN_FUNCTION(F_TilemapSetAtPixel)
{
    result = RValue_MakeBool(false);
    if (!LayerRule_CountIs(argc, 4, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = CellsOf(args, true, true, "\n");
    const CBackground* tileset = tilemap != nullptr ? TilesetOf(tilemap, "\n") : nullptr;
    Cell cell{};
    if (tileset == nullptr || !CellAtPixel(tilemap, tileset, args, 2, &cell)) {
        return;
    }
    const auto word = static_cast<uint32_t>(KVGetInt32(args, 1));
    if (!IndexFits(tilemap, tileset, word)) {
        LayerRule_Warn("tile index outside tile set count");
        return;
    }
    CellWord(tilemap, Clamped(tilemap, cell)) = word;
    result = RValue_MakeBool(true);
}

BUILTIN_FUNCTION(F_TilemapGetCellXAtPixel)
{
    CellNumberAtPixel(result, argc, args, false);
}

BUILTIN_FUNCTION(F_TilemapGetCellYAtPixel)
{
    CellNumberAtPixel(result, argc, args, true);
}

BUILTIN_FUNCTION(F_TilemapClear)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 2, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = CellsOf(args, true, false);
    if (tilemap == nullptr) {
        return;
    }
    const auto word = static_cast<uint32_t>(KVGetInt32(args, 1));
    std::fill_n(tilemap->cells, static_cast<int64_t>(tilemap->width) * tilemap->height, word);
}
