// Colour arithmetic: channels are bytes of 0x00BBGGRR words; every float-to-byte step is defined for NaN.
#include "Files/Graphics/Colour.h"

#include "Files/Code/Script.h"

#include <algorithm>
#include <cmath>

namespace {

// Full circle of hue in degrees, and the hue sector width.
constexpr double HUE_CIRCLE = 360.0;
constexpr double HUE_SECTOR = 60.0;

// Index 0 is the lowest byte and 3 the highest; a larger index would shift by 32 or more, which is
// undefined.
uint32_t Channel(uint32_t colour, int index)
{
    return (colour >> (8 * index)) & 0xFF;
}

// A float channel 0..255 clamped; NaN gives 0.
float ClampChannel(double value)
{
    return value > 0.0 ? static_cast<float>(std::min(value, 255.0)) : 0.0f;
}

// Adding 0.5 before truncating rounds to the nearest byte: 0.5 gives 128. The clamp catches
// results outside 0 to 255.
uint32_t ByteOf(double unit)
{
    const int32_t value = Real_ToInt32Truncated(unit * 255.0 + 0.5);
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

}  // namespace

uint32_t Colour_MakeWithAlpha(uint32_t colour, uint32_t alpha)
{
    // The colour's own top byte is dropped. Bits of alpha above the low eight are shifted out, so
    // 0x1FF acts as 0xFF.
    return (alpha << 24) | (colour & 0xFFFFFF);
}

uint32_t Colour_MakeRGB(int32_t r, int32_t g, int32_t b)
{
    // Nothing is masked, so channels must be 0 to 255: r = 256 would add 1 to green.
    return (static_cast<uint32_t>(b) << 16) + (static_cast<uint32_t>(g) << 8) + static_cast<uint32_t>(r);
}

uint32_t GR_AlphaToByte(double alpha)
{
    // Written as a negated comparison so that NaN also lands here and never reaches the cast.
    if (!(alpha > 0.0)) {
        return 0;
    }
    // Truncates where ByteOf rounds: 0.5 gives 127 here.
    return alpha >= 1.0 ? 255u : static_cast<uint32_t>(alpha * 255.0);
}

void ColourRGB_Set(ColourRGB* triple, int32_t r, int32_t g, int32_t b)
{
    // The casts keep the low eight bits and don't clamp: 256 becomes 0.
    triple->r = static_cast<uint8_t>(r);
    triple->g = static_cast<uint8_t>(g);
    triple->b = static_cast<uint8_t>(b);
}

uint32_t ColourRGB_ToColour(const ColourRGB* triple)
{
    return Colour_MakeRGB(triple->r, triple->g, triple->b);
}

// Covers all four bytes, alpha included. 255 leaves the other factor unchanged, and 128 with 128
// gives 16384 / 255 = 64.
uint32_t Colour_Multiply(uint32_t c1, uint32_t c2)
{
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        result |= (Channel(c1, i) * Channel(c2, i) / 255) << (8 * i);
    }
    return result;
}

uint32_t Colour_Merge(uint32_t c1, uint32_t c2, double t)
{
    uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        // rint rounds half to even in the default rounding mode.
        const double mixed = std::rint(Channel(c1, i) * (1.0 - t) + Channel(c2, i) * t);
        // t is not clamped, and the mask wraps what leaves the byte: channels 0 and 255 with t = 2
        // mix to 510, stored as 254.
        result |= (static_cast<uint32_t>(Real_ToInt32Truncated(mixed)) & 0xFF) << (8 * i);
    }
    return result;
}

// Works in degrees and fractions, then scales to 0..255. Red 255, green 128, blue 0 has a hue of
// about 30.1 degrees, stored as about 21.3, with saturation and value both 255.
void Colour_RGBToHSV(float* h, float* s, float* v, uint32_t colour)
{
    const double r = Channel(colour, 0) / 255.0;
    const double g = Channel(colour, 1) / 255.0;
    const double b = Channel(colour, 2) / 255.0;
    const double max = std::max({r, g, b});
    const double delta = max - std::min({r, g, b});
    double hue = 0.0;
    double saturation = 0.0;
    // Black would divide by a zero maximum and greys by a zero delta; both keep hue 0 and
    // saturation 0.
    if (max != 0.0) {
        saturation = delta / max;
        if (saturation != 0.0) {
            if (r == max) {
                hue = HUE_SECTOR * (g - b) / delta;
            } else if (g == max) {
                hue = HUE_SECTOR * (b - r) / delta + 2 * HUE_SECTOR;
            } else {
                hue = HUE_SECTOR * (r - g) / delta + 4 * HUE_SECTOR;
            }
            // Only the red branch can go negative, when blue exceeds green: full red and blue
            // without green gives -60, which becomes 300.
            if (hue < 0.0) {
                hue += HUE_CIRCLE;
            }
        }
    }
    *h = ClampChannel(hue * 255.0 / HUE_CIRCLE);
    *s = ClampChannel(saturation * 255.0);
    *v = ClampChannel(max * 255.0);
}

ColourHSV ColourHSV_Make(float h, float s, float v)
{
    return {ClampChannel(h), ClampChannel(s), ClampChannel(v)};
}

uint32_t Colour_HSVToRGB(float h, float s, float v)
{
    double hue = h * HUE_CIRCLE / 255.0;
    // The stored hue 255 is the full circle, the same colour as 0; without this it would fall into
    // sector 6.
    if (hue == HUE_CIRCLE) {
        hue = 0.0;
    }
    const double value = v / 255.0;
    const double saturation = s / 255.0;
    double rgb[3] = {value, value, value};
    if (saturation != 0.0) {
        // The sector picks the table row and f is the position within it. Hue 85 is 120 degrees:
        // sector 2, f = 0, so at full saturation and value the row {p, value, t} is pure green.
        const int32_t sector = Real_ToInt32Truncated(hue / HUE_SECTOR);
        const double f = hue / HUE_SECTOR - sector;
        const double p = (1.0 - saturation) * value;
        const double q = (1.0 - f * saturation) * value;
        const double t = (1.0 - (1.0 - f) * saturation) * value;
        const double table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                    {p, q, value}, {t, p, value}, {value, p, q}};
        // Sectors outside 0 to 4 use the last row, which keeps the index inside the table for
        // out-of-range hues.
        const int row = sector >= 0 && sector < 5 ? sector : 5;
        std::copy(table[row], table[row] + 3, rgb);
    }
    return (ByteOf(rgb[2]) << 16) + (ByteOf(rgb[1]) << 8) + ByteOf(rgb[0]);
}
