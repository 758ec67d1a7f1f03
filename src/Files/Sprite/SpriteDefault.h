// The sprite code's side of the sprite table: the default sprite's stand-in texture and what a sprite's deletion ends.
#pragma once

#include <cstdint>

// The sprite whose first texture stands in for textures still loading (its frames set first; pushed to
// the texture load manager now, withdrawn when the sprite is deleted); -1: none.
void Sprite_SetDefault(int32_t index);
// The default sprite's index, or -1.
int32_t Sprite_GetDefault();
// Registers the sprite code's listeners on the sprite table, as the program's start-up does (again is
// harmless): a deleted sprite's loads end as cancelled and, for the default sprite, its stand-in
// texture is withdrawn; a cleared sprite's textures and frame bitmaps are released through the
// texture table.
void Sprite_ListenForDeletes();
