// The engine's QOI image variant ("fioq") and its bzip2-compressed form ("2zoq"): decoding from memory.
#pragma once

#include "Files/Graphics_API/ImageDecode.h"

#include <cstdint>

// Header magics (little-endian words of the bytes "fioq" and "2zoq").
constexpr uint32_t kQOIMagicPlain = 0x716F6966;
constexpr uint32_t kQOIMagicCompressed = 0x716F7A32;
constexpr uint32_t kQOIHeaderBytes = 12;

// Decodes a plain or compressed image; null (sizes -1) when the data is not one or ends early.
// The caller owns the pixels (Image_FreePixels).
uint8_t* QOI_Decode(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// The size the header states; false for data shorter than the header or without a magic.
bool QOI_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// QOI_Decode on a job manager worker; the flag is carried and has no effect.
bool QOI_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool flag);
