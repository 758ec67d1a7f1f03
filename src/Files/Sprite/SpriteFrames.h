// Sprite frame services that reach the texture table: frame bounds, bitmaps read back from pages, run-time textures and entries.
#pragma once

#include <cstdint>

class CBitmap32;
class CSprite;
class TBitmap;

// The frame's content rectangle {left, top, right, bottom}; all zero for a frame out of range.
void Sprite_GetFrameBounds(const CSprite& sprite, float* out, int32_t frame);
// A new bitmap of a bitmap sprite's frame read back from its texture page (format 6 only; another
// format raises a script error), or null.
CBitmap32* Sprite_GenerateBitmapDataForFrame(const CSprite& sprite, int32_t frame);
// Fills the frame bitmaps of a bitmap sprite without any; false at the first frame that fails.
bool Sprite_GenerateBitmaps(CSprite& sprite);
// The frame bitmap as a new 32-bit TBitmap, or null.
TBitmap* Sprite_GetFrameTBitmap(const CSprite& sprite, int32_t frame);
// One owned entry per frame for the frame bitmaps (null for a frame without one); a list from the
// data file is left alone.
void Sprite_BuildOwnedTPEs(CSprite& sprite);
// One texture per frame from the frame bitmaps (-1 for a frame without one): raw texture data in
// the sprite's texture format (creation flag 0x80), flag adds 0x100; preloaded when the sprite asks.
void Sprite_CreateTexturesFromBitmaps(CSprite& sprite, bool raw, bool flag);
// Graphics start-up: every sprite that keeps bitmaps remakes its textures and its own entries.
void Sprite_InitTextures();
