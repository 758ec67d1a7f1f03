// LayerDraw: the room's layers drawn element by element for one view or the GUI, with clip rectangles and each element kind's drawing.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
struct CLayerBackgroundElement;
struct CLayerInstanceElement;
struct CLayerOldTilemapElement;
struct CLayerParticleElement;
struct CLayerSpriteElement;
struct CLayerTileElement;

// The visible layers whose kind is in the mask, the highest depth first; bounds {left, top, right, bottom} are
// the view bounds culling and tiling use.
void Room_DrawLayers(const float* bounds, int32_t mask);

// The element drawers (a layer may be null for the offsets 0).
void Layer_DrawBackground(const float* bounds, const CLayer* layer, const CLayerBackgroundElement* element);
// False when the instance is deactivated on an ordinary layer: the layer's walk ends there.
bool Layer_DrawInstance(const CLayer* layer, const CLayerInstanceElement* element);
// An instance found drawable: its Draw event, or the default drawing of its sprite. True when the
// Draw event ran (script code may have changed the room).
bool Layer_DrawInstanceItself(CInstance* instance);
void Layer_DrawLegacyTiles(const float* bounds, const CLayer* layer, const CLayerOldTilemapElement* element);
void Layer_DrawSprite(const CLayer* layer, const CLayerSpriteElement* element);
// A system drawn with its layer, in its own matrix, tinted by the element's colour and alpha.
void Layer_DrawParticleSystem(const CLayerParticleElement* element);
void Layer_DrawTileElement(const float* bounds, const CLayer* layer, const CLayerTileElement* element);

// Whether the rectangle drawn from (x, y) over (width, height), in either direction, touches the bounds.
bool Layer_RectTouchesBounds(const float* bounds, float x, float y, float width, float height);
