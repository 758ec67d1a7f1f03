// Fonts chunk (FONT): its loader, and the check of the fonts' page entries once the texture pages are in.
#pragma once

#include <cstdint>

// Fills the font table from the chunk (payload, payload length, image base); false naming the slot
// when a record, name, glyph or kerning list does not lie inside the image.
bool Font_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image);
// After the chunks (TPAG follows FONT): every chunk font's page entry must be a loaded TPAG entry;
// false, naming the first slot that fails, otherwise.
bool Font_CheckChunkPages();
