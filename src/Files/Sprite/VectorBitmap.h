// Bitmaps embedded in SWF data: decoding formats 0-9 into 32-bit pixels and the item's texture.
#pragma once

#include <cstdint>
#include <vector>

struct SwfItem;

// Formats of an embedded bitmap.
constexpr int32_t SWF_BITMAP_JPEG_SHARED_TABLES = 0;
constexpr int32_t SWF_BITMAP_JPEG = 1;
constexpr int32_t SWF_BITMAP_JPEG_ALPHA = 2;
constexpr int32_t SWF_BITMAP_PNG = 3;
constexpr int32_t SWF_BITMAP_GIF = 4;
constexpr int32_t SWF_BITMAP_LAST_FORMAT = 9;

// The three data blocks of a bitmap item and the shared JPEG tables (sizes are the block lengths).
struct SwfBitmapData {
    const uint8_t* blocks[3] = {};
    uint32_t sizes[3] = {};
    const uint8_t* jpegTables = nullptr;
    uint32_t jpegTablesSize = 0;
};

// The bitmap as pixels of width x height; empty for a format past 9, missing data, data that does
// not decode or blocks shorter than the size they claim. Colour-mapped indexes past the palette give 0;
// a short alpha block leaves the rest of the pixels opaque.
std::vector<uint32_t> SwfBitmap_Decode(int32_t format, int32_t* width, int32_t* height, const SwfBitmapData& data);
// Decodes into the item's texture, width and height; the item keeps no texture when nothing decodes.
void Sprite_LoadSWFBitmap(SwfItem& item, int32_t format, int32_t width, int32_t height, const SwfBitmapData& data);
