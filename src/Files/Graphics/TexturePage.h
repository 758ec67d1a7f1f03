// Engine texture records of texture pages: the part of the texture table that page loading needs.
#pragma once

#include <cstdint>

struct CTexture {
    const uint8_t* data;  // encoded image in the game data, or null (loaded later)
    uint32_t dataLength;
    bool scaled;
    bool hasDeviceTexture;
    uint16_t width;
    uint16_t height;
    uint16_t untrimmedWidth;
    uint16_t untrimmedHeight;
    float texelWidth;
    float texelHeight;
    uint32_t pageIndex;
    uint32_t groupIndex;
    uint32_t mipLevels;
    uint32_t deviceFlags;  // GR_TEXTURE_HAS_MIPS when the device texture has mip maps
};

constexpr uint32_t GR_TEXTURE_HAS_MIPS = 16;

// The record of an engine texture id, or null.
CTexture* GR_Texture_Get(int32_t id);
int32_t GR_Texture_Count();
// Forgets every record.
void GR_Texture_FreeAll();
