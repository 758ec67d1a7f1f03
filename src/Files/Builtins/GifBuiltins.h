// The GIF recording rows of the misc family: recordings encoded by giflib into engine buffers, frames from surfaces with a fixed or learnt palette.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

// First size of a recording's buffer: a few small frames fit without growing.
constexpr int32_t GIF_BUFFER_START_SIZE = 16384;
// The only surface format a frame can be read from (8-bit RGBA).
constexpr uint32_t GIF_SURFACE_FORMAT = 6;
// Recording sizes giflib's 16-bit screen fields can hold.
constexpr int32_t GIF_MAX_SIDE = 65535;

// Index of a colour (red in the lowest byte) in the fixed palette: 3 bits of red, 3 of green, 2 of blue.
int32_t Gif_FixedPaletteIndex(uint32_t colour);
// The fixed palette's colour of an index (red in the lowest byte).
uint32_t Gif_FixedPaletteColour(int32_t index);

BUILTIN_FUNCTION(F_GifOpen);
BUILTIN_FUNCTION(F_GifAddSurface);
BUILTIN_FUNCTION(F_GifSave);
BUILTIN_FUNCTION(F_GifSaveBuffer);
