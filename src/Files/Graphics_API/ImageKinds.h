// Choosing an image decoder by the data's leading bytes: PNG, the QOI variant and its compressed form, GIF and JPEG.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/ImageDecode.h"

enum class ImageKind { None, PNG, QOI, GIF, JPEG };

ImageKind Image_KindOf(const uint8_t* data, uint32_t size);
// The size the header of a decodable image states; false (sizes -1) when it cannot be read.
bool Image_ReadHeaderByKind(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// Decodes with the decoder of the data's kind (PNG applies the texture scale when allowScale is
// set; GIF bleeds transparent pixels). The caller frees the pixels with Image_FreePixels.
uint8_t* Image_DecodeByKind(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool allowScale);
// Starts the background decoder of the data's kind (no texture scale; GIF without bleeding), which
// calls back on a job manager worker; the data must stay alive until then. False when the kind has
// no decoder or the job could not be queued (no callback comes then).
bool Image_DecodeAsyncByKind(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user,
                             int32_t priority);
