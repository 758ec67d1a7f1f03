// PixelValue: one pixel of a surface format as the script value the pixel-reading built-ins return.
#pragma once

#include <cstdint>

struct RValue;

// Fills result from the pixel's bytes: a number for the 8-bit formats (0xAABBGGRR for colour), an
// array [r, g, b, a] of reals for the float formats. 1 on success; -1 (result the number 0) for a
// format without a conversion.
int32_t GR_PixelToValue(RValue* result, const uint8_t* pixel, uint32_t format);
