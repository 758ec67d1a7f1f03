// UILayerChunkReader: builds the UI layer list from the game data's UILR chunk (bounded reads, refused cycles).
#pragma once

#include <cstdint>

// The chunk table's loader: keeps the chunk and builds the list. False (with a message) when the
// chunk is damaged: an offset, count, name or text outside the image, or a node on its own path or too deep.
bool UILR_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Builds the list again from the kept chunk (a restarted game).
void UILayer_Reload();
// Forgets the kept chunk (a new game data image; tests).
void UILayer_ForgetChunk();
