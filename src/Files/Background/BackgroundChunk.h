// Backgrounds chunk (BGND): the tile-set table with its names, its loader, lookups and release.
#pragma once

#include <cstdint>
#include <vector>

class CBackground;

// The chunk loader: (payload, payload length, image base); false when the records do not lie inside.
bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Before a game loads: every tile set and name goes, the table is empty.
void Background_FreeAll();
// At shutdown: as Background_FreeAll, the tile sets' textures released first.
void Background_Shutdown();
// When the graphics start: textures and own page entries of tile sets made from bitmaps.
void Tileset_InitTextures();

// Null outside the table or for an empty entry.
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
// "<undefined>" outside the table or for an empty entry.
const char* Background_GetName(int32_t index);
// The first non-empty entry of exactly that name, -1 when none.
int32_t Background_Find(const char* name);
// Deletes the tile set and its name; false outside the table or for an empty entry.
bool Background_Delete(int32_t index);
// Appends the index of every non-empty entry, ascending.
void Background_ListIds(std::vector<int32_t>& ids);
int32_t Background_Count();
