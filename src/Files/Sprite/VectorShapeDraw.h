// The triangle renderer of vector shapes: from the cache's device mesh, or transformed on the CPU into the batch.
#pragma once

#include <cstdint>

#include "Files/Sprite/VectorData.h"

class CSprite;
struct D3DTexture;

// Most vertices (and fringe vertices) of one subshape: the scratch arrays' size.
constexpr int32_t kVectorMaxSubshapeVerts = 65536;

// What a shape is drawn with besides its matrix.
struct VectorDrawParams {
    float aaScale = 1.0f;
    bool antialias = false;
    bool textured = false;  // vertices carry the constant (u, v) offsets on the sprite's page
    const float* gradientMatrix = nullptr;  // 16 floats
    uint32_t colour = 0xFFFFFFFFu;
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {};
    D3DTexture* texture = nullptr;
    float u = 0.0f;
    float v = 0.0f;
};

// The triangles drawn (fill and stroke, fringe not counted).
int32_t VectorShape_Draw(CSprite& sprite, VectorShape& shape, const VectorMatrix matrix, const VectorDrawParams& p);
// Writes up to vertexCount vertices of the shape in shape space into a new device buffer; the count
// written comes back. False when nothing could be made.
bool VectorShape_Tessellate(CSprite& sprite, struct ID3D11Buffer** out, int32_t vertexCount, int32_t* written,
                            const VectorShape& shape, const VectorDrawParams& p);
// The gradient square of +-16384 twips onto 0..1.
void VectorShape_GradientMatrix(VectorMatrix out);
