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

// Renderer seams, defined in the renderer's home. GR_Texture_CreatePage makes the engine texture of a
// page (a 1x1 placeholder for data null); GR_Texture_SetPageInfo writes the page's record fields (the
// size only when the texture has no device texture yet, the mip count on the device texture when one
// exists).
int32_t GR_Texture_CreatePage(const uint8_t* data, uint32_t length, int32_t unused, bool scaled);
// Texture groups (defined in the renderer's home): member page indices become engine ids, and every
// member learns its group.
void TextureGroup_RemapTextures();
void TextureGroup_LinkTextures();
void GR_Texture_SetPageInfo(int32_t texture, uint32_t pageIndex, uint32_t groupIndex, uint32_t mipLevels,
                            uint32_t width, uint32_t height);
