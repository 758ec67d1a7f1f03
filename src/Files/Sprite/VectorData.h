// Vector sprite records: shapes cut into triangles, their fill styles, SWF items and the SWF timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Fill style kinds.
constexpr int32_t VECTOR_FILL_SOLID = 1;
constexpr int32_t VECTOR_FILL_GRADIENT = 2;
constexpr int32_t VECTOR_FILL_BITMAP = 3;

// Gradient kinds: along x, or around the centre.
constexpr int32_t VECTOR_GRADIENT_LINEAR = 0;
constexpr int32_t VECTOR_GRADIENT_RADIAL = 1;

// SWF item types.
constexpr int32_t SWF_ITEM_SHAPE = 1;
constexpr int32_t SWF_ITEM_BITMAP = 2;

// A 4 x 4 row-major matrix: x' = m[0] x + m[4] y + m[12], y' = m[1] x + m[5] y + m[13].
using VectorMatrix = float[16];
// Builds it from the six stored words a, c, tx, b, d, ty.
void VectorMatrix_FromWords(VectorMatrix out, float a, float c, float tx, float b, float d, float ty);

struct VectorGradientStop {
    int32_t ratio = 0;  // 0..255
    uint32_t colour = 0;
};

struct VectorFillStyle {
    int32_t kind = VECTOR_FILL_SOLID;
    uint32_t colour = 0;
    int32_t gradientType = VECTOR_GRADIENT_LINEAR;
    int32_t textureEntry = -1;  // the sprite's page entry the gradient is baked into, -1 none
    VectorMatrix matrix = {};
    std::vector<VectorGradientStop> stops;
    int32_t texture = -1;  // engine texture made at load, -1 none
    int32_t repeatMode = 0;  // 0 and 2 repeat, 1 and 3 clip
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // SWF item holding the bitmap, -1 none
};

// Indices are checked against their vertex counts at load; colours and fringe offsets are kept only
// with one entry per vertex.
struct VectorSubshape {
    int32_t styleWord = 0;
    int32_t fillStyle = -1;  // into the group's fill styles, -1 none
    int32_t lineStyle = -1;  // into the group's line colours, -1 none
    std::vector<float> fillVertices;  // x, y
    std::vector<uint32_t> vertexColours;
    std::vector<uint16_t> edges;  // pairs
    std::vector<uint16_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeEdges;
    std::vector<float> fillFringeOffsets;  // x, y per fill vertex
    std::vector<uint16_t> lineFringeEdges;
    std::vector<float> lineFringeOffsets;  // x, y per stroke vertex
};

struct VectorStyleGroup {
    std::vector<VectorSubshape> subshapes;
    std::vector<std::unique_ptr<VectorFillStyle>> fillStyles;  // null for an unknown kind
    std::vector<uint32_t> lineColours;
};

struct VectorCacheKeyMap;

struct VectorShape {
    std::vector<VectorStyleGroup> groups;
    VectorCacheKeyMap* keyMap = nullptr;  // the cache's keys of this shape, made on first use
    float bounds[4] = {};  // min x, max x, min y, max y
    int32_t vertexCount = 0;
    int32_t vertexCountAA = 0;
    uint8_t noCache = 0;
};

// An SWF library item: a shape, a bitmap or an empty record.
struct SwfItem {
    int32_t type = 0;
    int32_t id = 0;
    std::unique_ptr<VectorShape> shape;
    int32_t texture = -1;
    int32_t textureEntry = -1;
    int32_t width = 0;
    int32_t height = 0;
};

struct SwfDisplayObject {
    int32_t kind = 0;  // 0 empty
    int32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t colourMultiply[4] = {};  // per colour byte 0..3, in 1/256
    int32_t colourAdd[4] = {};
    float bounds[4] = {};
    VectorMatrix matrix = {};
};

struct SwfFrame {
    std::vector<SwfDisplayObject> objects;
    float bounds[4] = {};
};

struct SwfTimeline {
    uint32_t firstWord = 0;
    float bounds[4] = {};
    std::vector<SwfFrame> frames;
};
