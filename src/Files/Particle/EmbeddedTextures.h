// EmbeddedTextures: the registered table of images built into the program, device textures made from its entries, and whether memory lies in it.
#pragma once

#include <cstdint>

struct D3DTexture;

// Remembers the table (laid out as EmbeddedTextureTable.h says) and where its images end; null forgets it.
void EmbeddedTextures_Init(const uint8_t* table);
// The entries of the registered table (0 without one).
uint32_t EmbeddedTextures_Count();
// The image bytes of an entry, and their size; null for an entry at or above the count.
const uint8_t* EmbeddedTextures_Image(uint32_t entry, uint32_t* size);
// A device texture made from the entry's image; an entry at or above the count gives what creating
// from no image gives (none).
D3DTexture* EmbeddedTextures_CreateTexture(uint32_t entry);
// Whether the pointer lies in the registered table (so that its images are never freed).
bool EmbeddedTextures_Contains(const void* pointer);
