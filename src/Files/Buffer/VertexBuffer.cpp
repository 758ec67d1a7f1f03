// User vertex buffers: the table of records; freezing into device buffers comes with the vertex-buffer built-ins.
#include "Files/Buffer/VertexBuffer.h"

#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// Slots of the first table; a full table doubles.
constexpr size_t kFirstCapacity = 32;

struct VertexBufferTable {
    std::vector<VertexBuffer*> slots;
};

// Owns the records. An index handed out is a position in slots, so a live record has to keep its
// slot.
VertexBufferTable g_vertexBuffers;

}  // namespace

int32_t VertexBuffer_Create(uint32_t bytes)
{
    std::vector<VertexBuffer*>& slots = g_vertexBuffers.slots;
    size_t index = 0;
    while (index < slots.size() && slots[index] != nullptr) {
        ++index;
    }
    if (index == slots.size()) {
        // index equals the old size, so after growth it names the first new slot: with 32 full
        // slots the table grows to 64 and index is 32.
        slots.resize(slots.empty() ? kFirstCapacity : slots.size() * 2, nullptr);
    }
    auto* buffer = new VertexBuffer();
    buffer->data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(bytes));
    // A failed allocation still yields a record and an index, with capacity 0 to match the null
    // data.
    buffer->capacity = buffer->data != nullptr ? bytes : 0;
    slots[index] = buffer;
    return static_cast<int32_t>(index);
}

VertexBuffer* VertexBuffer_Get(int32_t index)
{
    const std::vector<VertexBuffer*>& slots = g_vertexBuffers.slots;
    return index >= 0 && static_cast<size_t>(index) < slots.size() ? slots[static_cast<size_t>(index)] : nullptr;
}

void VertexBuffer_FreeAll()
{
    for (VertexBuffer* buffer : g_vertexBuffers.slots) {
        if (buffer != nullptr) {
            MEMORY_FREE(buffer->data);
            delete buffer;
        }
    }
    // The next create starts again at 32 slots; until then the old indices read as null.
    g_vertexBuffers.slots.clear();
}

void VertexBuffer_ReleaseAllGPUBuffers() {}
