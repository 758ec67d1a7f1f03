// Embedded images (EMBI): named texture-page entries of the data file, one of which may be the fallback image.
#pragma once

#include <cstdint>

struct TPageEntry;

struct EmbeddedImage {
    const char* name;   // text in the data file
    TPageEntry* entry;  // null when the image names none
};

// The EMBI chunk's loader: (payload, payload length, image base); false when it is damaged.
bool EmbeddedImage_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// The first image whose name equals the text (or contains it); null for a null name or none.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
int32_t EmbeddedImage_Count();
// After the chunks: the first image whose name contains "fallbacktexture" becomes the fallback.
void GR_Texture_FindFallback();
// The fallback image's entry, or null.
TPageEntry* EmbeddedImage_GetFallback();
// Forgets the list and the fallback (a new game, tests).
void EmbeddedImage_Reset();
