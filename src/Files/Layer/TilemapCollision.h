// Tilemap collision tests: a tilemap element against a point, a rectangle, an ellipse, a line or an instance placed at a position.
#pragma once

#include <cstdint>

class CInstance;
class CollisionHitList;

// The reference tag of tilemap elements; the low 32 bits hold the element id.
constexpr uint32_t TILEMAP_REF_TAG = 0x0100000C;

// Each test looks the element up in the layer built-ins' target room (a tilemap on a layer, with
// cells) and answers true when a solid cell meets the shape; with a hit list it also appends the
// tilemap once. A tilemap whose tile set is missing raises "<test>() - could not find tileset for
// this map" (no hit when errors are suppressed). With precise, a tile whose collision sprite uses
// the mask mode is tested against its mask through the tile's place in the image.
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                           bool precise);
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                              bool precise);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* hits,
                           bool precise);
// The instance moved to (x, y) for the test and put back afterwards, whatever happens.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t elementId, CollisionHitList* hits,
                           bool precise);
// Only the cell holding the point.
bool Tilemap_PointPlace(float x, float y, int32_t elementId, CollisionHitList* hits, bool precise);
