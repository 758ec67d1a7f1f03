// TileDrawBuiltins: the bodies of draw_tile and draw_tilemap over the tile and tilemap drawers, with their depth rules.
#include "Files/Layer/Builtins/TileDrawBuiltins.h"

#include "Files/Background/BackgroundChunk.h"
#include "Files/Background/CBackground.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerBuiltinRules.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Layer/LayerTilemapDraw.h"

namespace {

// Draws one tile or a whole tilemap at a position given by the script. Both bodies check the
// argument count, look up what to draw, read the remaining arguments, choose a depth and hand over
// to the drawer with the current view bounds. The result is preset to -1 and stays so even after a
// successful draw.
constexpr const char* kWrongCount = "wrong number of arguments";
constexpr const char* kNoTilemap = "couldn't find specified tilemap";

}  // namespace

BUILTIN_FUNCTION(F_DrawTile)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 5, kWrongCount)) {
        return;
    }
    const CBackground* set = Background_Get(KVGetInt32(args, 0));
    if (set == nullptr) {
        LayerRule_Warn(kNoTilemap);
        return;
    }
    const auto data = static_cast<uint32_t>(KVGetInt32(args, 1));
    // Only the index bits are compared, so mirror, flip and rotate bits don't matter: with 64
    // tiles, index 63 passes and 64 is refused.
    if ((data & TILE_INDEX_MASK) >= static_cast<uint32_t>(set->tileCount)) {
        LayerRule_Warn("tile index outside tile set count");
        return;
    }
    const auto frame = static_cast<float>(KVGetInt32(args, 2));
    const float x = KVGetFloat(args, 3);
    const float y = KVGetFloat(args, 4);
    // A forced layer depth wins unclamped; otherwise the depth comes from self, unlike
    // draw_tilemap, which takes the current draw depth.
    const float depth = g_LayerForceDepth ? g_LayerForcedDepth : Depth_Clamp(GetCurrentDepth(self));
    Tile_Draw(GR_GetViewBounds(), set, data, frame, x, y, depth);
}

BUILTIN_FUNCTION(F_DrawTilemap)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerRule_CountIs(argc, 3, kWrongCount)) {
        return;
    }
    CLayerTilemapElement* tilemap = LayerRule_FindTilemap(args, 0, false);
    if (tilemap == nullptr) {
        LayerRule_Warn(kNoTilemap);
        return;
    }
    // A tilemap created with a zero width or height has null cells too, so it ends in this error.
    if (tilemap->cells == nullptr) {
        VM_Error("%s() - tilemap element corrupted", RFunction_GetName());
        return;
    }
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    const float depth = g_LayerForceDepth ? g_LayerForcedDepth : Depth_Clamp(GR_GetDrawDepth());
    Layer_DrawTilemap(GR_GetViewBounds(), nullptr, tilemap, x, y, depth);
}
