// The debugger's look at textures: a texture's or a surface's pixels read back, and the list of loaded pages and surfaces.
#pragma once

#include "Files/Debug/DebugCommandTable.h"

#include <cstdint>
#include <vector>

// The pixels of texture id (isTexture) or of surface id's colour texture, the pending drawing
// flushed first. False when there is no such texture, it has nothing on the device, its pixels are
// not 4 bytes each, or they cannot be read back.
bool GR_Debug_ReadTexture(int32_t id, bool isTexture, DebugTexturePixels* pixels);

// The texture ids of the pages of the game data that are on the device, and every surface with its
// colour texture (ascending ids).
void GR_Debug_ListTextures(std::vector<int32_t>* pages, std::vector<DebugSurfaceTexture>* surfaces);
