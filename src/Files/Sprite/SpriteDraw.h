// Sprite drawing: one frame of a sprite through the quad emitters, with frame selection, view culling and per-kind dispatch.
#pragma once

#include <cstdint>

class CInstance;
class CSprite;

// Every member draws nothing for a sprite without frames, or with an embedded sequence and a negative
// sub-image; otherwise the sub-image is floored and wrapped into the frame count. Failures are texts on
// the debug console; nothing is returned. Angles are degrees, colours 0x00BBGGRR, alpha 0 to 1.

// At the scales and angle, the origin on (x, y); culled by the bounding radius at the larger scale.
void Sprite_Draw(CSprite& sprite, float subimage, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
// The instance's frame, position, scales, angle, blend and alpha; a skeleton sprite also takes the
// instance's pending frame step, which is then cleared.
void Sprite_DrawForInstance(CSprite& sprite, CInstance* instance);
// The instance's frame at its position, untransformed.
void Sprite_DrawForInstanceSimple(CSprite& sprite, CInstance* instance);
// Untransformed with the origin on (x, y).
void Sprite_DrawSimple(CSprite& sprite, float subimage, float x, float y);
// The full frame's top-left corner on (x, y), stretched to width x height; never culled.
void Sprite_DrawStretched(CSprite& sprite, float subimage, float x, float y, float width, float height,
                          uint32_t colour, float alpha);
// Repeated over the area in the tiled directions; never culled.
void Sprite_DrawTiled(CSprite& sprite, float subimage, float x, float y, float xscale, float yscale, bool tileH,
                      bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha);
// A rectangle of the frame, unrotated; bitmap sprites only, never culled.
void Sprite_DrawPart(CSprite& sprite, float subimage, float left, float top, float width, float height, float x,
                     float y, float xscale, float yscale, uint32_t colour, float alpha);
// A rectangle of the frame at the scales and angle with four corner colours (top-left, top-right,
// bottom-right, bottom-left); bitmap sprites only, culled by the rotated rectangle's circle.
void Sprite_DrawGeneral(CSprite& sprite, float subimage, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, uint32_t colourTL, uint32_t colourTR,
                        uint32_t colourBR, uint32_t colourBL, float alpha);
// The frame stretched over four corners (top-left, top-right, bottom-right, bottom-left); sprites with
// texture-page entries only, never culled.
void Sprite_DrawPos(CSprite& sprite, float subimage, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, uint32_t colour, float alpha);

// Whether a sphere can be seen: outside as soon as it lies wholly behind one frustum plane. Through
// the world matrix the centre is transformed and the radius scaled by the matrix's longest axis.
bool Sprite_SphereInView(float x, float y, float z, float radius, bool throughWorld);

// The frame index a sub-image selects, false when nothing is drawn (no frames, or a negative sub-image
// of a sprite with an embedded sequence).
bool Sprite_SelectFrame(const CSprite& sprite, double subimage, int32_t* frame);
