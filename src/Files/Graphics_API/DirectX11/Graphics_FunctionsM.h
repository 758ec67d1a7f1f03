// Screen and texture readback: pixels and depth between device textures and memory.
#pragma once

#include <cstdint>

struct D3DTexture;

// The rectangle of a texture's pixels as a new memory-manager block (the caller frees it): width x
// height x bytes per pixel, rows top to bottom, zeros where the rectangle leaves the texture. Null
// when nothing of it lies on the texture, the texture has no device objects, its format cannot be
// read back (block-compressed, unknown) or the copy could not be made.
uint8_t* GR_D3D_ReadPixels(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle of the screen render target; *format receives its engine format.
uint8_t* GR_D3D_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* format);
// The depth texture's values (low 24 bits / 16777215) as width x height floats, or null.
float* GR_D3D_ReadDepth(D3DTexture* record);
// Stores the values (clamped to 0..1) in the depth texture, keeping the stencil bits; false below
// feature level 10_1, for a multisampled record or without device objects.
bool GR_D3D_WriteDepth(const float* values, D3DTexture* record);
// Uploads a width x height rectangle of pixels at (x, y), clipped to the texture.
void GR_D3D_WritePixels(const uint8_t* pixels, D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
