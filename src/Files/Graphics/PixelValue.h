// PixelValue: one pixel of a surface format, or of the screen, as the script value the pixel-reading built-ins return.
#pragma once

#include <cstdint>

struct RValue;

// Fills result from the pixel's bytes: a number for the 8-bit formats (0xAABBGGRR for colour), an
// array [r, g, b, a] of reals for the float formats. 1 on success; -1 (result the number 0) for a
// format without a conversion.
int32_t GR_PixelToValue(RValue* result, const uint8_t* pixel, uint32_t format);
// One pixel of the screen render target as a script value (a number truncated to 32 bits, or an array
// for float formats); the number 0 when nothing could be read. Always true.
bool GR_Draw_GetPixel(int32_t x, int32_t y, RValue* result);
