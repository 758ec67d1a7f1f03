// Colour arithmetic shared by the shapes and the drawing built-ins: packing, multiplying, merging, HSV.
#pragma once

#include <cstdint>

// (alpha << 24) | the colour's low 24 bits.
uint32_t Colour_MakeWithAlpha(uint32_t colour, uint32_t alpha);
// (b << 16) + (g << 8) + r.
uint32_t Colour_MakeRGB(int32_t r, int32_t g, int32_t b);
// The channels of an engine colour: red in bits 0-7, green 8-15, blue 16-23.
inline uint32_t Colour_GetRed(uint32_t colour) { return colour & 0xFF; }
inline uint32_t Colour_GetGreen(uint32_t colour) { return (colour >> 8) & 0xFF; }
inline uint32_t Colour_GetBlue(uint32_t colour) { return (colour >> 16) & 0xFF; }
// An alpha 0..1 (clamped; NaN is 0) as a byte, truncated.
uint32_t GR_AlphaToByte(double alpha);

// A three-byte colour stored blue, green, red.
struct ColourRGB {
    uint8_t b, g, r;
};
void ColourRGB_Set(ColourRGB* triple, int32_t r, int32_t g, int32_t b);
uint32_t ColourRGB_ToColour(const ColourRGB* triple);

// Per byte c1 x c2 / 255, truncated.
uint32_t Colour_Multiply(uint32_t c1, uint32_t c2);
// Per colour channel round(c1 (1 - t) + c2 t) with ties to even; the alpha byte is 0.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, double t);

// Hue, saturation and value, each 0..255.
struct ColourHSV {
    float h, s, v;
};
void Colour_RGBToHSV(float* h, float* s, float* v, uint32_t colour);
ColourHSV ColourHSV_Make(float h, float s, float v);
uint32_t Colour_HSVToRGB(float h, float s, float v);
