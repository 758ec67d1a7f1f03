// LayerElementLife: building, releasing and freeing one element's run-time part, deferred removal and tilemap cells.
#pragma once

#include <cstdint>

#include "Files/Layer/LayerElements.h"

class CInstance;
class CLayer;
class CRoom;

void Layer_InitElementRuntime(CRoom* room, CLayer* layer, CLayerElement* element);
// The room may be null.
void Layer_ReleaseElementRuntime(CRoom* room, CLayerElement* element);
// Takes the element out of the room and its layer and gives the record back.
void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance, bool fromPending);
// Flags the element and queues it for the run loop's removal pass (once).
void Layer_DeferElementRemoval(CLayerElement* element);

// Destroys an instance with its events; installed by the instance commands, which are built after
// the layers (null: a layer's instances outlive it, with a note on the debug console).
using LayerInstanceDestroyer = void (*)(CInstance* instance);
void Layer_SetInstanceDestroyer(LayerInstanceDestroyer destroyer);

// Decodes run-length encoded cells (a control byte: bit 7 a run of one word written (c & 127) + 1
// times, else c & 127 literal words) into count words; stops at count words or at the end of the
// sourceBytes given, leaving the rest zero, and reports a count that differs. Returns words written.
int32_t Tilemap_DecodeCells(const uint8_t* source, uint64_t sourceBytes, uint32_t* destination, int32_t count);
// A new cell array of the size keeping the overlapping cells; false (nothing changed) when it
// cannot be allocated.
bool Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);
// Whether the tilemap's cells still lie encoded in the game data.
bool Tilemap_CellsEncoded(const CLayerTilemapElement* tilemap);
// Gives cells still encoded in the game data an array of their own (the game data is left as it
// is); every reader and writer of cells does this first. False when the array cannot be had.
bool Tilemap_EnsureDecoded(CLayerTilemapElement* tilemap);
// The stored word as drawing, collision and range checks see it: the tilemap's mask and the global
// one hide bits, taken at each use; the stored word keeps them.
uint32_t Tilemap_EffectiveWord(const CLayerTilemapElement* tilemap, uint32_t stored);
