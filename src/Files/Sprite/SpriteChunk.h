// Sprites chunk (SPRT): its loader, the check of its frame entries against TPAG, and the skeleton error report.
#pragma once

#include <cstdint>

class CSprite;
class DataReader;

// Each takes (payload, payload length, image base) and returns success.
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Fills a cleared sprite from the record at the image offset (named name in reports); false when the
// record is damaged (the reader has reported it).
bool Sprite_LoadFromChunk(CSprite& sprite, DataReader& reader, uint32_t offset, const char* name);
// After every chunk: a frame entry that TPAG does not list becomes null, with a message (SPRT comes
// before TPAG, so the loader only checks that an entry lies inside the image).
void Sprite_CheckFrameEntries();
// The start of a data-file load: empties the table and installs the skeletal-animation runtime's
// memory hooks.
void Sprite_BeginLoad();
