// Text measuring and line breaking: the draw_text breaker, the box layout of UI texts, and the width and height queries.
#pragma once

#include <cstdint>

#include "Files/Font/TextLines.h"

class CFontTD;

// The line breakers' whitespace (U+2007 is not; the terminator 0 is).
bool GR_Text_IsWhitespace(uint32_t ch);

// Selects a font by index (any index naming no font selects the built-in font).
void GR_Text_SetFont(int32_t index);
int32_t GR_Text_GetFont();
// The font measuring and drawing use: the selected one, else the built-in font.
CFontTD* GR_Text_GetFontObject();
// 1 and 2 are kept, anything else is 0.
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();

// Cuts UTF-8 text at CR and LF and, with a width limit (negative: none), at whitespace, in the current
// font's whole pixels. A character wider than the limit stops the cutting with a message.
void GR_Text_SplitLines(const char* text, int32_t widthLimit, TextLines& lines);
// The widest line (string_width, string_width_ext).
int32_t GR_Text_GetWidth(const char* text, int32_t widthLimit, float separation);
// The lines' height; a negative separation is the font's line height (string_height, string_height_ext).
int32_t GR_Text_GetHeight(const char* text, int32_t lineSeparation, int32_t widthLimit);

// Lays text out in a box: paragraphs, wrapping (breakWords 1 cuts words wider than the box), space runs
// collapsed, and per-line placement by align (low byte: left, centre, right, justify; above it: top,
// middle, bottom). The outputs (may be null) receive the widest line and the total height.
void GR_Text_Layout(const char* text, TextLines& lines, int32_t boxWidth, int32_t boxHeight, int32_t align,
                    bool wrap, int32_t breakWords, float separation, float lineSpacing, float paragraphSpacing,
                    float* outWidth, float* outHeight);
// The size of a text in a font, laid out unbounded; the selected font is restored.
void GR_Text_MeasureWithFont(const char* text, int32_t fontIndex, float separation, float lineSpacing,
                             float paragraphSpacing, float* outWidth, float* outHeight);
void GR_Text_MeasureWrappedWithFont(const char* text, int32_t fontIndex, int32_t boxWidth, bool wrap,
                                    int32_t breakWords, float separation, float lineSpacing, float paragraphSpacing,
                                    float* outWidth, float* outHeight);
