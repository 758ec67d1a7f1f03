// Surfaces: the seam the renderer core and the buffers call until the surface table exists.
#pragma once

#include <cstdint>

// Frees every surface (display reset, device rebuild, shutdown). No surfaces exist yet: nothing to do.
void GR_Surface_FreeAll();

// Surface queries and pixel transfers for buffers. Until the surface table is built no surface
// exists: these answer "no surface" (false, 0, null) and transfer nothing.
bool GR_Surface_Exists(int surface);
int GR_Surface_GetWidth(int surface);
int GR_Surface_GetHeight(int surface);
bool GR_Surface_HasDepth(int surface);
// Bytes per pixel of the colour texture (TextureFormat_BytesPerPixel of its format) and of the depth
// texture's floats.
uint32_t GR_Surface_GetBytesPerPixel(int surface);
uint32_t GR_Surface_GetDepthBytesPerPixel(int surface);
// The whole colour or depth texture read back, rows top first (a memory-manager block the caller
// frees), or null.
void* GR_Surface_ReadPixels(int surface);
void* GR_Surface_ReadDepth(int surface);
// Uploads width x height pixels (or depth floats) into the surface; false when refused.
bool GR_Surface_WritePixels(int surface, const void* pixels);
bool GR_Surface_WriteDepth(int surface, const void* depth);
