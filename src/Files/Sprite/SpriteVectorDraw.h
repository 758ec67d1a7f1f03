// The draws of vector and skeleton sprites that sprite drawing hands frames to.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/DirectX11/Matrix.h"

class CSprite;
struct SwfDisplayObject;
struct VectorShape;

// One display object through the frame matrix (twips to room), anti-aliased when asked.
void Sprite_DrawSWFObject(CSprite& sprite, const SwfDisplayObject& object, const Matrix4& frame,
                          const float* gradient, uint32_t colour, bool antialias);
// One SVG shape through the frame matrix.
void Sprite_DrawSVGShape(CSprite& sprite, VectorShape& shape, const Matrix4& frame, const float* gradient,
                         uint32_t colour, bool antialias);

// A vector frame (SWF or SVG kind) with the origin on (x, y) at the scales and angle (degrees).
void Sprite_DrawSWF(CSprite& sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
void Sprite_DrawSVG(CSprite& sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
// A vector frame repeated over the area in the tiled directions.
void Sprite_DrawSWFTiled(CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH,
                         bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);
void Sprite_DrawSVGTiled(CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH,
                         bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);
// A skeleton sprite's pose at the float frame; the current skeleton-draw instance, when set, is the
// instance being drawn.
void Sprite_DrawSkeleton(CSprite& sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
