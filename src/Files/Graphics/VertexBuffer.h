// User vertex buffers: the record, the table scripts index, and the seam the renderer core calls.
#pragma once

#include <cstdint>

class IBuffer;
struct ID3D11Buffer;
struct RValue;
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

// Frees the record at index and empties its slot; false for no record there.
bool VertexBuffer_Delete(int32_t index);
// Reallocates data to exactly bytes (kept bytes first, new ones zero); false when it cannot.
bool VertexBuffer_Resize(VertexBuffer* vb, uint64_t bytes);
// Replaces the contents with bytes of a buffer: with offset 0 and a negative count its whole used
// size, else count vertices from the offset (wrapping in a wrap buffer). False for a format without
// elements or a size that cannot be held.
bool VertexBuffer_FillFromBuffer(VertexBuffer* vb, IBuffer* buffer, uint32_t format, int32_t offset, int32_t count);
// Moves the contents into a device vertex buffer (the bytes are kept, so a device rebuild can make it
// again): 0, or -1 for an empty buffer or a failed device call.
int32_t VertexBuffer_Freeze(VertexBuffer* vb);
// Draws count vertices from first (negative count: to the end) as primitive 1..6 with a texture value
// (-1 none, an engine texture id, or a texture-page entry).
void VertexBuffer_Submit(int32_t index, int32_t primitive, const RValue& texture, int32_t first, int32_t count);
// Releases the device buffers of every user vertex buffer (device loss, shutdown); frozen buffers
// make theirs again when they are next drawn.
void VertexBuffer_ReleaseAllGPUBuffers();
// Buffers in use, the highest index in use (-1 none) and the table size.
int32_t VertexBuffer_GetStats(int32_t* highestIndex, int32_t* tableSize);
// An immutable device vertex buffer holding the bytes (frozen user buffers, the vector-sprite cache);
// null when there is no device or the call fails.
ID3D11Buffer* VertexBuffer_MakeDeviceBuffer(const void* data, uint32_t bytes);
