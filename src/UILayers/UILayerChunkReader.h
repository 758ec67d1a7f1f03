// UILayerChunkReader: builds the UI layer list from the game data's UILR chunk (bounded reads, refused cycles).
#pragma once

#include <cstdint>

class IBuffer;

// The chunk table's loader: keeps the chunk and builds the list. False (with a message) when the
// chunk is damaged: an offset, count, name or text outside the image, or a node on its own path or too deep.
bool UILR_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Builds the list again from the kept chunk (a restarted game).
void UILayer_Reload();
// Forgets the kept chunk (a new game data image; tests).
void UILayer_ForgetChunk();

// The debugger's list of UI-layer instance creation codes, written at the buffer's position: a u32
// count, then per instance node with an object and a registered creation code (document order) its
// code index, u64 byte-code address, the debug-symbol instance name at (records so far +
// firstNameIndex) or "<null>", and its object index. Only the count without a kept chunk.
void UILayer_DumpCreationCodes(IBuffer* buffer, int32_t firstNameIndex);
