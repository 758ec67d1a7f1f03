// The map table of the ds store: new maps from native code (asynchronous events), lookup and destruction.
#pragma once

#include <cstdint>

class CDS_Map;

// Stores the map in the first free slot of the map table (under "DsMutex") and returns the index.
int32_t DS_NewMapIndex(CDS_Map* map);
// The map at index, or null.
CDS_Map* DS_GetMap(int32_t index);
// A new map of count triples (const char* key, double number, const char* text or null): the text
// when given, else the number; the first of duplicate keys wins. Returns its index.
int32_t CreateDsMap(int32_t count, ...);
// Destroys the map at index; a missing one is reported unless quiet.
void DestroyDsMap(int32_t index, bool quiet);
// Destroys every map (game end, tests).
void DS_DestroyAllMaps();
