// The draws of vector and skeleton sprites that sprite drawing hands frames to; their runtimes are not linked yet.
#pragma once

#include <cstdint>

class CSprite;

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
