// The font table: every font scripts can name, by asset index, with its table name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontTD;

// Empties the table (before the data file's chunks load) and takes the texture groups' font deletions.
void Font_Init();
// Releases every font's cache texture, then every font and name (shutdown, unloading the image:
// chunk fonts point into it). Ids the texture table already freed are accepted.
void Font_Free();

// font_add: a font file rasterised at run time; the index or -1.
int32_t Font_AddFreeType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
// font_add over a font file's bytes already in memory (named fileName): the index or -1.
int32_t Font_AddFreeTypeFromMemory(const char* fileName, const uint8_t* data, size_t size, float fontSize, bool bold,
                                   bool italic, int32_t first, int32_t last);
// font_add_sprite: as many characters from firstChar as the sprite has frames; the index or -1.
int32_t Font_AddSprite(int32_t sprite, int32_t firstChar, bool proportional, int32_t separation);
// font_add_sprite_ext: one frame per UTF-8 character; the index or -1.
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
// Replace a slot's font by a sprite font (the table name stays); false for a bad index or sprite.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t firstChar, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
// Destroys the font and its name (the slot stays, empty); false out of range or for an empty slot.
bool Font_Delete(int32_t index);

CFontTD* Font_Get(int32_t index);
// The built-in font, made on first use (the device must exist) and kept for the process.
CFontTD* Font_GetBuiltin();
bool Font_Exists(int32_t index);
// The table name, "<undefined>" out of range or for an empty slot.
const char* Font_GetName(int32_t index);
int32_t Font_GetCount();
// The slots holding a font (the debugger's resource report).
int32_t Font_CountLoaded();
// The lowest index holding a font of that table name, or -1.
int32_t Font_Find(const char* name);
// Appends every index holding a font, ascending.
void Font_ListIndices(std::vector<int32_t>& indices);

// The chunk loader's side: N empty slots (count and capacity N), then each font with its name.
void Font_ResetTable(uint32_t slots);
void Font_SetSlot(uint32_t index, CFontTD* font, const char* name);
