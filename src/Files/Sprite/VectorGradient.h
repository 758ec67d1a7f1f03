// Gradient fills of vector sprites: the colour at a ratio and the textures the gradients are baked into.
#pragma once

#include <cstdint>
#include <vector>

struct VectorFillStyle;

// Side of a radial gradient's texture and the radius (in pixels) its last stop lies at.
constexpr int32_t VECTOR_RADIAL_SIDE = 64;
constexpr int32_t VECTOR_RADIAL_RADIUS = 31;
// Width of a linear gradient's texture: one pixel per ratio.
constexpr int32_t VECTOR_LINEAR_WIDTH = 256;

// The colour at ratio (clamped to 0..255): the first colour at or below the first stop, the last past
// the last stop, else the two stops around it blended per byte. 0 without a style or stops.
uint32_t Sprite_GradientColour(const VectorFillStyle* style, int32_t ratio);
// The pixels of the style's texture (256 x 1 linear, 64 x 64 radial); empty for other kinds.
std::vector<uint32_t> Sprite_GradientPixels(const VectorFillStyle& style, int32_t* width, int32_t* height);
