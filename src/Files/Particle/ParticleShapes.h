// ParticleShapes: the device textures of the fourteen built-in particle shapes and the data file's embedded images that replace them.
#pragma once

#include <cstdint>

struct D3DTexture;
struct TPageEntry;

// Makes the fourteen textures from entries 1..14 of the embedded table (any made before are freed
// first); after the graphics device exists.
void ParticleShapes_CreateTextures();
void ParticleShapes_FreeTextures();
// For each shape, the first embedded image of the data file whose name contains the shape's name
// ("pt_shape_pixel" ...), or none; after the data file's chunks were read.
void ParticleShapes_FindOverrides();
// No shape has an override (before a data file is read, and when it is let go).
void ParticleShapes_ForgetOverrides();
// The shape's built-in texture and its override; null outside 0..13 or for none.
D3DTexture* ParticleShapes_GetTexture(int32_t shape);
TPageEntry* ParticleShapes_GetOverride(int32_t shape);
// The name an embedded image carries to replace the shape; null outside 0..13.
const char* ParticleShapes_OverrideName(int32_t shape);
