// Sprites made from bitmaps, copies, merges and alpha transfers between sprites, and the placeholder sprite.
#pragma once

#include <cstdint>

class CSprite;
class TBitmap;

// The sprite cleared (keeping its index and name) to the one frame of the bitmap; keepAlpha keeps the
// bitmap's alpha, else the background is removed and smoothed as asked. False without a bitmap (the
// sprite then stays as it was).
bool Sprite_CreateFromBitmap(CSprite& sprite, TBitmap* bitmap, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t xorigin, int32_t yorigin, bool keepAlpha);
// A frame appended from the bitmap, resized to the sprite's size (a sprite without frames takes the
// bitmap's); false without a bitmap.
bool Sprite_AddFrameFromBitmap(CSprite& sprite, TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
// The existing sprite of the slot becomes a 64 x 64 filled circle in the draw colour; the index, or -1
// when there is no sprite or its surface cannot be made or targeted.
int32_t Sprite_MakePlaceholder(int32_t index);

// destination becomes a copy of a bitmap source: its fields, frames, own textures and nine-slice
// settings (entries of the data file are shared). Other kinds, and a sprite assigned to itself,
// change nothing.
void Sprite_AssignFrom(CSprite& destination, const CSprite& source);
// Table form: false unless the source exists and both slots are in range; an empty destination slot
// gets a sprite with the generated name.
bool Sprite_Assign(int32_t destination, int32_t source);
// A new slot holding a copy of the sprite, its frames read back into bitmaps when it can; -1 for an
// index without a sprite.
int32_t Sprite_Duplicate(int32_t index);
// The source's frames appended to the destination's, scaled to its size. A destination of the data
// file raises a run-time error.
void Sprite_AddFromSprite(CSprite& destination, const CSprite& source);
// Each kept bitmap's alpha capped by the brightness of the source's matching bitmap. Sprites whose
// entries are the data file's raise a run-time error.
void Sprite_SetAlphaFromSprite(CSprite& destination, const CSprite& source);
