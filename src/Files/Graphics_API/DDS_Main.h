// DDS images: the header as the texture code reads it and the payload after it, checked against the levels it names.
#pragma once

#include <cstdint>

// Header sizes: the plain one and with the DX10 extension.
constexpr uint32_t kDDSHeaderBytes = 128;
constexpr uint32_t kDDSDx10HeaderBytes = 148;

// The header of a block-compressed image: "DXT5" gives engine format 5, "DX10" with the BC7 format
// gives 16; anything else is refused, as is a payload shorter than the levels the header names.
// reserved0 and reserved1 (the first two reserved words) may be null.
bool DDS_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t* mipCount,
                    int32_t* format, uint32_t* reserved0 = nullptr, uint32_t* reserved1 = nullptr);
// The bytes after the header of an image DDS_ReadHeader accepts, in a new memory-manager block; else null.
uint8_t* DDS_CopyPayload(const uint8_t* data, uint32_t size);
// The payload's length (the data's size less the header) of an accepted image; 0 otherwise.
uint32_t DDS_PayloadBytes(const uint8_t* data, uint32_t size);
void DDS_FreeData(void* data);
