// Gradient fills of vector sprites: the colour at a ratio and the textures the gradients are baked into.
#include "Files/Sprite/VectorGradient.h"

#include <algorithm>
#include <cmath>

#include "Files/Sprite/VectorData.h"

namespace {

constexpr int32_t kLastRatio = 255;
// Blend weights are in 1/256.
constexpr uint32_t kWeightOne = 256;

uint32_t Blend(uint32_t c0, uint32_t c1, uint32_t t)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t b0 = (c0 >> shift) & 0xFFu;
        const uint32_t b1 = (c1 >> shift) & 0xFFu;
        // Each term rounds down on its own: equal stops still blend to one less than full.
        const uint32_t b = (b1 * t) / kWeightOne + (b0 * (kWeightOne - t)) / kWeightOne;
        out |= (b & 0xFFu) << shift;
    }
    return out;
}

}  // namespace

uint32_t Sprite_GradientColour(const VectorFillStyle* style, int32_t ratio)
{
    if (style == nullptr || style->stops.empty()) {
        return 0;
    }
    const std::vector<VectorGradientStop>& stops = style->stops;
    ratio = std::clamp(ratio, 0, kLastRatio);
    if (ratio <= stops[0].ratio) {
        return stops[0].colour;
    }
    size_t k = 1;
    while (k < stops.size() && stops[k].ratio < ratio) {
        ++k;
    }
    if (k == stops.size()) {
        return stops.back().colour;
    }
    // Every stop before k lies below the ratio, so the span is never empty.
    // In 64 bits: stored ratios are outside input and may lie far outside 0..255.
    const int64_t r0 = stops[k - 1].ratio;
    const int64_t r1 = stops[k].ratio;
    const auto t = static_cast<uint32_t>(((ratio - r0) * int64_t{kWeightOne}) / (r1 - r0));
    return Blend(stops[k - 1].colour, stops[k].colour, t);
}

std::vector<uint32_t> Sprite_GradientPixels(const VectorFillStyle& style, int32_t* width, int32_t* height)
{
    std::vector<uint32_t> pixels;
    if (style.gradientType == VECTOR_GRADIENT_LINEAR) {
        *width = VECTOR_LINEAR_WIDTH;
        *height = 1;
        for (int32_t i = 0; i < VECTOR_LINEAR_WIDTH; ++i) {
            pixels.push_back(Sprite_GradientColour(&style, i));
        }
    } else if (style.gradientType == VECTOR_GRADIENT_RADIAL) {
        *width = *height = VECTOR_RADIAL_SIDE;
        const int32_t first = -VECTOR_RADIAL_RADIUS;
        for (int32_t r = first; r < first + VECTOR_RADIAL_SIDE; ++r) {
            for (int32_t c = first; c < first + VECTOR_RADIAL_SIDE; ++c) {
                const double distance = std::sqrt(static_cast<double>(c * c + r * r));
                const auto ratio = static_cast<int32_t>(distance / VECTOR_RADIAL_RADIUS * kLastRatio);
                pixels.push_back(Sprite_GradientColour(&style, ratio));
            }
        }
    }
    return pixels;
}
