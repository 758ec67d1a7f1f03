// Text drawing: the draw_text family's fronts (lines placed by the alignment, distance-field passes) and laid-out UI text.
#pragma once

#include <cstdint>

#include "Files/Font/TextLines.h"

struct FontEffectParams;

// sep is the line separation in pixels (negative: the font's line height); w the wrap width (negative:
// none). Angles in degrees, counter-clockwise; colours c1 top-left, c2 top-right, c3 bottom-right,
// c4 bottom-left. The plain members draw in the current draw colour and alpha.
void GR_Text_Draw(float x, float y, const char* text, int32_t sep, int32_t w);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t sep, int32_t w, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, double alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t sep, int32_t w, float xscale, float yscale,
                             float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t sep, int32_t w, float xscale,
                                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   double alpha);
// Lines of GR_Text_Layout, each at (x + its x, y + its y), in the current font; effectParams null takes
// the font's own.
void GR_Text_DrawLaidOut(float x, float y, const TextLines& lines, float separation,
                         const FontEffectParams* effectParams, bool baseline);
