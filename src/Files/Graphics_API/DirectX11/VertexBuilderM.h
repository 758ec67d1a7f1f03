// The vertex batcher: requests of the same type, texture and format merge into one draw.
#pragma once

#include <d3d11.h>

#include <cstdint>

struct D3DTexture;

// Primitive types.
constexpr int32_t kPrimPointList = 1;
constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimLineStrip = 3;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kPrimTriangleFan = 6;

// Fixed vertex layouts given as raw strides.
constexpr uint32_t kStrideColour = 16;    // position, colour
constexpr uint32_t kStrideTextured = 24;  // u, v, colour, position
constexpr uint32_t kStrideNormal = 36;    // position, normal, colour, u, v

// One vertex of each fixed layout.
struct VertexColour {
    float x, y, z;
    uint32_t colour;
};
struct VertexTextured {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct VertexNormal {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexColour) == kStrideColour && sizeof(VertexTextured) == kStrideTextured &&
              sizeof(VertexNormal) == kStrideNormal);

// The most vertices one request may ask for; callers split longer runs.
constexpr int32_t kMaxVertsPerRequest = 16384;
// The smallest device vertex buffer, in bytes.
constexpr uint32_t kMinDeviceBufferBytes = 0x90000;

// Room for count vertices, or null for a refused request (unknown format id, count <= 0 or above
// the limit). Valid only until the next request.
void* VertexBuilder_Alloc(int32_t primType, D3DTexture* texture, uint32_t format, int32_t count);
void VertexBuilder_Unalloc(int32_t count);
// The callers' name for Unalloc.
void VertexBuilder_GiveBack(int32_t count);
void VertexBuilder_Flush();
int32_t VertexBuilder_GetMaxVerts();
uint32_t VertexBuilder_GetMaxBatchBytes();
void VertexBuilder_BeginFrame();
void VertexBuilder_CreateDeviceObjects();
void VertexBuilder_ReleaseDeviceObjects();
// Releases the dynamic device buffers (the batch makes new ones as it needs them): the buffers a
// frame far larger than the usual ones made stay otherwise, and the device keeps their memory.
void VertexBuilder_ReleaseBuffers();
void VertexBuilder_Shutdown();
bool VertexBuilder_SupportsFrozenBuffers();
bool VertexBuilder_CanDrawTopology(int32_t primType);
bool VertexBuilder_FormatHasPositionAndColour(uint32_t usageMask);
void VertexBuilder_SubmitBuffer(int32_t primType, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                                D3DTexture* texture, ID3D11Buffer* buffer);
// Forgets the texture as the batch's current one (it is being freed).
void VertexBuilder_ForgetTexture(D3DTexture* texture);

// The batch not yet flushed: its vertices, count, type, texture and format (tests and tools).
struct VertexBatchView {
    const uint8_t* vertices;
    int32_t count;
    int32_t primType;
    D3DTexture* texture;
    uint32_t format;
};
VertexBatchView VertexBuilder_Pending();

// Bytes per vertex of a format id or raw stride; 0 for an unknown format id.
uint32_t VertexBuilder_StrideOf(uint32_t format);

struct VertexBuilderStats {
    uint32_t allocCalls;
    uint32_t drawCalls;
    uint32_t verticesThisFrame;
    uint32_t vertexPeak;
    uint32_t largestBatch;
    uint32_t bufferCount;
    uint32_t longestSearch;
};
VertexBuilderStats& VertexBuilder_Stats();

void GR_D3D_DrawBatch(int32_t primType, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                      ID3D11Buffer* buffer);

// Clear masks.
constexpr uint32_t kClearColour = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;
constexpr uint32_t kClearAll = 7;
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t mask);
// The colour of the last colour clear.
uint32_t GR_D3D_LastClearColour();
