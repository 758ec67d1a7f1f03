// JPEG images: decoding from memory through a memory source of the program's own, whole, header only or in the background.
#pragma once

#include "Files/Graphics_API/ImageDecode.h"

#include <cstdint>

// Decodes to RGBA: grey g gives (g, g, g, 255), three components (c0, c1, c2, 255), four are copied as
// they are. Null (sizes -1) on any failure, also for data that ends before the image does.
uint8_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// The output size from the header alone.
bool JPEG_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
void JPEG_FreePixels(void* pixels);
// ReadJPEG on a job manager worker; the flag is carried and has no effect.
bool JPEG_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                      bool flag);
