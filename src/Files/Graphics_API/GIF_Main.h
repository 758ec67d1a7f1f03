// GIF images: the first image decoded from memory onto the logical screen, whole, header only or in the background.
#pragma once

#include "Files/Graphics_API/ImageDecode.h"

#include <cstdint>

// Decodes the first image onto a screen-sized RGBA block: the image is placed by its descriptor and
// clipped to the screen; the rest of the screen stays transparent black. With bleedTransparent every
// transparent pixel takes the average colour of its opaque neighbours. Null (sizes -1) on failure.
uint8_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool bleedTransparent);
// The logical screen's size.
bool GIF_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
void GIF_FreePixels(void* pixels);
// ReadGIF with bleeding on a job manager worker; the flag is carried and has no effect.
bool GIF_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool flag);
