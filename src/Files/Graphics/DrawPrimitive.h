// User primitives: vertices collected one by one and drawn as one batch request of their kind.
#pragma once

#include <cstdint>

struct TPageEntry;

// The most vertices one primitive collects; later ones are dropped.
constexpr int32_t PRIMITIVE_MAX_VERTICES = 1001;

// kind 1..6 (point list .. triangle fan); texture: an engine texture id, -1 for none, or the address of
// a data-file texture-page entry. Anything else raises "Illegal texture supplied." and leaves the
// primitive without a texture.
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
// The same with an entry the runner vouches for (a pointer value carrying its cookie).
void GR_Draw_PrimitiveBeginEntry(int32_t kind, TPageEntry* entry);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, double alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha);
void GR_Draw_PrimitiveEnd();
int32_t GR_Draw_PrimitiveVertexCount();
