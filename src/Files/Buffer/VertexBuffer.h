// User vertex buffers: the record, the table scripts index, and the seam the renderer core calls.
#pragma once

#include <cstdint>

struct VertexFormat;

// Reference type of vertex buffers seen by scripts ("vertex_buffer").
constexpr uint32_t kRefVertexBuffer = 0x08000002;

struct VertexBuffer {
    uint8_t* data = nullptr;         // vertex bytes (owned); null once frozen
    uint32_t capacity = 0;           // bytes allocated for data
    uint32_t size = 0;               // bytes written: the write position
    uint32_t elementIndex = 0;       // elements written into the current vertex (unchecked writers)
    uint32_t formatElementCount = 0; // element count of the format being written (unchecked writers)
    uint32_t writtenBits = 0;        // element bits written into the current vertex (checked writers)
    int32_t vertexCount = 0;         // complete vertices
    uint8_t frozen = 0;              // the contents live in the device buffer
    int32_t writeFormat = -1;        // format id while writing, -1 otherwise
    int32_t format = -1;             // format id of the contents, -1 for none
    VertexFormat* writeFormatRecord = nullptr;
    void* deviceBuffer = nullptr;    // the device vertex buffer of a frozen buffer
};

// A new buffer of bytes zeroed capacity in the first empty slot (32 slots first, doubling); its index.
int32_t VertexBuffer_Create(uint32_t bytes);
// The record at index, or null outside the table or for an empty slot.
VertexBuffer* VertexBuffer_Get(int32_t index);
// Frees every record and the table (game end, tests).
void VertexBuffer_FreeAll();

// Releases the device buffers of every user vertex buffer (device loss, shutdown). None are made yet.
void VertexBuffer_ReleaseAllGPUBuffers();
