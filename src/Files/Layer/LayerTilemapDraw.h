// LayerTilemapDraw: tilemaps and single tiles drawn from a tile set, as raw quads (whole texture or untrimmed page) or tile by tile.
#pragma once

#include <cstdint>

class CBackground;
class CLayer;
struct CLayerTilemapElement;

// Quads reserved per run: the largest single reservation holds this many.
int32_t Tilemap_QuadsPerRun();

// A tilemap's visible cells (every cell while sprite culling is off). With a layer the map sits at
// the layer's and element's offsets at the current draw depth; without one at (x, y, depth).
void Layer_DrawTilemap(const float* bounds, const CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth);
// Layer_DrawTilemap with its tile set given.
void Tilemap_DrawWithSet(const float* bounds, const CBackground* set, const CLayer* layer,
                         CLayerTilemapElement* element, float x, float y, float depth);
// One tile (a cell word masked by the global mask) in the current drawing colour and alpha at (x, y);
// the animation frame wraps (also a negative one). Nothing without bounds or tile set.
void Tile_Draw(const float* bounds, const CBackground* tileset, uint32_t data, float frame, float x, float y,
               float depth);
