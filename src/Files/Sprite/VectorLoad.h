// Vector sprite loading: SWF and SVG shape data into the sprite's vector records, their vertex counts and release.
#pragma once

#include <cstdint>

class CSprite;
class DataReader;
struct VectorShape;

// Reads SWF data at offset at. entryCount is the number of the sprite's page entries (texture entries
// past it mean none). Every count and array is read inside the reader's bytes: data running past
// them, or an index past its vertices, fails (the reader has reported it) and the sprite keeps what
// it read for Clear to release.
bool Sprite_LoadSWF(CSprite& sprite, DataReader& reader, uint64_t at, int32_t xorigin, int32_t yorigin,
                    int32_t entryCount);
// The same for SVG data of the payload's version.
bool Sprite_LoadSVG(CSprite& sprite, DataReader& reader, uint64_t at, int32_t xorigin, int32_t yorigin,
                    uint32_t version, int32_t entryCount);
// vertexCount, vertexCountAA and noCache from the shape's groups.
void VectorShape_CountVertices(VectorShape& shape);
// Releases the SWF items and timeline, the SVG shapes and frame map, with their textures.
void Sprite_FreeVectorData(CSprite& sprite);
