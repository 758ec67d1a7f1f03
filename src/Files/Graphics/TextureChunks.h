// Texture chunks: TPAG entries and TXTR pages, whose page numbers are rewritten to engine texture ids.
#pragma once

#include <cstdint>

// TPAG (main pass): records where the entries lie; a TPAG after TXTR is rewritten when it arrives.
bool TPAG_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// TXTR (main pass): one engine texture per page, then the TPAG entries rewritten.
bool TXTR_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// The engine texture id of page k, or -1.
int32_t TexturePages_GetTexture(uint32_t page);
uint32_t TexturePages_Count();
// Whether the address is the start of one of the loaded TPAG entries.
bool TexturePages_IsEntry(const void* address);
void TexturePages_Reset();
