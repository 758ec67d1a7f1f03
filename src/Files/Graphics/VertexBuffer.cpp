// User vertex buffers: the table of records, filling from buffers, freezing into device buffers and submitting to the batch.
#include "Files/Graphics/VertexBuffer.h"

#include <d3d11.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Slots of the first table; a full table doubles.
constexpr size_t kFirstCapacity = 32;
// Primitive types: 1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 triangle fan.
constexpr int32_t kPrimPoints = 1;
constexpr int32_t kPrimLines = 2;
constexpr int32_t kPrimTriangles = 4;
constexpr int32_t kPrimFan = 6;
constexpr const char* kUnitVertexBuffers = "Files/Buffer/VertexBuffer";

struct VertexBufferTable {
    std::vector<VertexBuffer*> slots;
};

// Owns every record. A script's buffer index is a position in slots, and a null slot is free for
// reuse.
VertexBufferTable g_vertexBuffers;

ID3D11Buffer* DeviceBuffer(VertexBuffer* vb)
{
    return static_cast<ID3D11Buffer*>(vb->deviceBuffer);
}

// Does nothing, not even a flush, when there is no device buffer. The frozen flag is left alone,
// so a frozen record without a device buffer is a valid state that VertexBuffer_Submit repairs.
void ReleaseDeviceBuffer(VertexBuffer* vb)
{
    if (vb->deviceBuffer != nullptr) {
        // The pending batch goes out before the buffer's reference is given up.
        VertexBuilder_Flush();
        DeviceBuffer(vb)->Release();
        vb->deviceBuffer = nullptr;
    }
}

// The device vertex buffer of the kept bytes; false when there is no device or the call fails.
bool CreateDeviceBuffer(VertexBuffer* vb)
{
    if (vb->size == 0 || vb->data == nullptr) {
        return false;
    }
    vb->deviceBuffer = VertexBuffer_MakeDeviceBuffer(vb->data, vb->size);
    return vb->deviceBuffer != nullptr;
}

// The device texture a submit draws with: -1 none; an engine texture id that can be made ready; a
// loaded texture-page entry. False (after the message) for an id that names nothing.
bool SubmitTexture(const RValue& value, D3DTexture** texture)
{
    *texture = nullptr;
    // Texture-page entries are tried before the value is read as a number. An entry whose texture
    // has no record still succeeds, with a null texture, so the draw goes ahead untextured.
    if (TPageEntry* entry = GR_TPE_FromValue(value)) {
        CTexture* record = GR_Texture_Get(entry->texture, false, false, false, true);
        *texture = record != nullptr ? record->deviceTexture : nullptr;
        return true;
    }
    const int64_t id = RValue_ToInt64(&value);
    if (id == -1) {
        return true;
    }
    // The range is tested on the 64-bit id before it is narrowed; otherwise 4294967296 would
    // become 0 and pass as the first texture.
    if (id < 0 || id >= GR_Texture_Count() || !GR_Texture_EnsureLoaded(static_cast<int32_t>(id), false, false, false, true)) {
        VM_Error("vertex_submit: trying to use a texture that does not exist");
        return false;
    }
    CTexture* record = GR_Texture_Get(static_cast<int32_t>(id), false, false, false, true);
    *texture = record != nullptr ? record->deviceTexture : nullptr;
    return true;
}

// Vertices per group of a list primitive (lists split only at whole primitives); 0 for strips and fans.
int32_t ListGroup(int32_t primitive)
{
    switch (primitive) {
    case kPrimPoints: return 1;
    case kPrimLines: return 2;
    case kPrimTriangles: return 3;
    default: return 0;
    }
}

// Copies the vertices into the batch in one piece when they fit under both the byte and the vertex
// limit, and otherwise splits list primitives over several allocations. The caller has already
// bounded first and count to the stored vertices.
void CopyIntoBatch(const VertexBuffer* vb, int32_t primitive, D3DTexture* texture, uint32_t format, uint32_t stride,
                   int64_t first, int64_t count)
{
    const uint64_t maxBytes = VertexBuilder_GetMaxBatchBytes();
    const int64_t maxVerts = VertexBuilder_GetMaxVerts();
    if (static_cast<uint64_t>(count) * stride < maxBytes && count < maxVerts) {
        void* to = VertexBuilder_Alloc(primitive, texture, format, static_cast<int32_t>(count));
        if (to != nullptr) {
            std::memcpy(to, vb->data + first * stride, static_cast<size_t>(count * stride));
        }
        return;
    }
    // Strips and fans share vertices between neighbouring primitives, so cutting one would lose
    // the primitives across the cut. They are reported and not drawn.
    const int32_t group = ListGroup(primitive);
    if (group == 0) {
        ErrorConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    // Rounds the chunk down to whole primitives. With limits of 1000 bytes and 100 vertices, a
    // stride of 24 and triangles, 1000 / 24 is 41, which becomes 39; 90 vertices then go as 39, 39
    // and 12.
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(maxBytes / stride), maxVerts) / group * group;
    // A chunk of 0 means not even one primitive fits; without that test the loop would never
    // advance.
    for (int64_t done = 0; done < count && chunk > 0; done += chunk) {
        const int64_t n = std::min(chunk, count - done);
        void* to = VertexBuilder_Alloc(primitive, texture, format, static_cast<int32_t>(n));
        if (to == nullptr) {
            return;
        }
        std::memcpy(to, vb->data + (first + done) * stride, static_cast<size_t>(n * stride));
    }
}

}  // namespace

ID3D11Buffer* VertexBuffer_MakeDeviceBuffer(const void* data, uint32_t bytes)
{
    ID3D11Device* device = GR_D3D_Device().device;
    if (device == nullptr || bytes == 0 || data == nullptr) {
        return nullptr;
    }
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = bytes;
    // An immutable buffer takes its contents at creation and cannot be written afterwards, so
    // changed vertices need a new device buffer.
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    const HRESULT hr = device->CreateBuffer(&desc, &initial, &buffer);
    GR_D3D_CheckHResult(hr, "GR_D3D_Device->CreateBuffer", kUnitVertexBuffers, __LINE__);
    // The result is checked again here because the call above reports the HRESULT but its outcome
    // is not used.
    return SUCCEEDED(hr) ? buffer : nullptr;
}


int32_t VertexBuffer_Create(uint32_t bytes)
{
    std::vector<VertexBuffer*>& slots = g_vertexBuffers.slots;
    // The lowest free index is taken, so an index released by VertexBuffer_Delete can soon name a
    // different buffer. When all 32 slots are taken, the table grows to 64 and the new record gets
    // index 32.
    size_t index = 0;
    while (index < slots.size() && slots[index] != nullptr) {
        ++index;
    }
    if (index == slots.size()) {
        slots.resize(slots.empty() ? kFirstCapacity : slots.size() * 2, nullptr);
    }
    auto* buffer = new VertexBuffer();
    buffer->data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(bytes));
    // A failed allocation still yields a record and an index, with null data and capacity 0.
    buffer->capacity = buffer->data != nullptr ? bytes : 0;
    slots[index] = buffer;
    return static_cast<int32_t>(index);
}

VertexBuffer* VertexBuffer_Get(int32_t index)
{
    const std::vector<VertexBuffer*>& slots = g_vertexBuffers.slots;
    return index >= 0 && static_cast<size_t>(index) < slots.size() ? slots[static_cast<size_t>(index)] : nullptr;
}

bool VertexBuffer_Delete(int32_t index)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (vb == nullptr) {
        return false;
    }
    // The device buffer has to go first, since its only pointer is in the record deleted below.
    ReleaseDeviceBuffer(vb);
    MEMORY_FREE(vb->data);
    delete vb;
    g_vertexBuffers.slots[static_cast<size_t>(index)] = nullptr;
    return true;
}

void VertexBuffer_FreeAll()
{
    // Deleting empties slots without shrinking the table, so the loop bound stays fixed; slots
    // already empty are skipped by VertexBuffer_Delete.
    for (size_t i = 0; i < g_vertexBuffers.slots.size(); ++i) {
        VertexBuffer_Delete(static_cast<int32_t>(i));
    }
    g_vertexBuffers.slots.clear();
}

bool VertexBuffer_Resize(VertexBuffer* vb, uint64_t bytes)
{
    if (bytes == vb->capacity) {
        return true;
    }
    if (bytes > BUFFER_MAX_SIZE) {
        return false;
    }
    // The extra byte keeps the request above zero when bytes is 0; it is not counted in capacity.
    auto* data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(bytes + 1));
    if (data == nullptr) {
        return false;
    }
    if (vb->data != nullptr) {
        // Copies the smaller of the two sizes, so shrinking cuts off the tail and growing leaves
        // the cleared bytes after the old ones. The old block is freed only after the new one
        // exists, so a failure leaves the record unchanged.
        std::memcpy(data, vb->data, static_cast<size_t>(std::min<uint64_t>(bytes, vb->capacity)));
        MEMORY_FREE(vb->data);
    }
    vb->data = data;
    vb->capacity = static_cast<uint32_t>(bytes);
    return true;
}

bool VertexBuffer_FillFromBuffer(VertexBuffer* vb, IBuffer* buffer, uint32_t format, int32_t offset, int32_t count)
{
    VertexFormat* vf = VertexFormat_Find(format);
    // A zero stride is refused here because the vertex count below divides by it.
    if (vf == nullptr || vf->stride == 0) {
        return false;
    }
    uint64_t bytes = 0;
    if (offset == 0 && count < 0) {
        bytes = buffer->usedSize;
        if (!VertexBuffer_Resize(vb, bytes)) {
            return false;
        }
        std::memcpy(vb->data, buffer->data, static_cast<size_t>(bytes));
        // A trailing partial vertex is not counted: 100 bytes at a stride of 24 make 4 vertices,
        // although size still records 100.
        vb->vertexCount = static_cast<int32_t>(bytes / vf->stride);
    } else {
        // The product is formed in 64 bits so a large count cannot wrap before the size check. A
        // negative count with a nonzero offset lands here and becomes 0 vertices.
        bytes = static_cast<uint64_t>(std::max(count, 0)) * vf->stride;
        if (!VertexBuffer_Resize(vb, bytes)) {
            return false;
        }
        Buffer_CopyWrapped(vb->data, static_cast<int>(bytes), buffer->data, static_cast<int>(buffer->size), offset,
                           static_cast<int>(bytes), 0, false, buffer->kind == buffer_wrap);
        vb->vertexCount = std::max(count, 0);
    }
    // Any vertex being written is abandoned: the writer state is reset and the contents take the
    // given format. This runs only after the copy, so a failed resize leaves the previous format
    // and counts in place.
    vb->writtenBits = 0;
    vb->writeFormat = -1;
    vb->format = static_cast<int32_t>(format);
    vb->size = static_cast<uint32_t>(bytes);
    vb->elementIndex = 0;
    vb->formatElementCount = static_cast<uint32_t>(vf->elementCount);
    vb->writeFormatRecord = nullptr;
    return true;
}

int32_t VertexBuffer_Freeze(VertexBuffer* vb)
{
    // An empty buffer has nothing to freeze (a 0-byte device buffer is refused).
    if (vb == nullptr || vb->size == 0 || vb->vertexCount <= 0) {
        return -1;
    }
    ReleaseDeviceBuffer(vb);
    if (!CreateDeviceBuffer(vb)) {
        // With the flag cleared, later submits draw the kept bytes through the batch instead of
        // retrying the device buffer.
        vb->frozen = 0;
        return -1;
    }
    vb->frozen = 1;
    return 0;
}

// Validates the buffer, format, primitive and range, then resolves the texture, and finally takes
// one of two paths: frozen buffers draw from their device buffer, others are copied into the
// batch.
void VertexBuffer_Submit(int32_t index, int32_t primitive, const RValue& texture, int32_t first, int32_t count)
{
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (vb == nullptr) {
        VM_Error("Vertex Submit being passed an invalid buffer index");
        return;
    }
    VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(vb->format));
    if (vf == nullptr || vf->stride == 0) {
        VM_Error("vertex_submit: vertex format invalid");
        return;
    }
    if (primitive < kPrimPoints || primitive > kPrimFan || first < 0) {
        return;
    }
    // Bounded by what the buffer holds as well as by its vertex count.
    const int64_t available =
        std::min<int64_t>(vb->vertexCount, static_cast<int64_t>(vb->size / vf->stride)) - first;
    // With 10 vertices and first at 4, available is 6, so a count of -1 or 20 draws 6. With first
    // at 10 nothing is left and the call ends quietly.
    const int64_t n = count < 0 ? available : std::min<int64_t>(count, available);
    if (n <= 0) {
        return;
    }
    D3DTexture* device = nullptr;
    // Resolved only once there is something to draw, so an empty submit neither loads a texture
    // nor reports a bad one.
    if (!SubmitTexture(texture, &device)) {
        return;
    }
    // Direct3D 11 has no triangle fan topology, so a frozen fan takes the batch path below. That
    // works because freezing keeps the bytes in data.
    if (vb->frozen != 0 && primitive != kPrimFan) {
        // The device buffer may have been released by VertexBuffer_ReleaseAllGPUBuffers since the
        // freeze; it is rebuilt from the kept bytes.
        if (vb->deviceBuffer == nullptr && !CreateDeviceBuffer(vb)) {
            return;
        }
        // Geometry batched earlier must be drawn before this direct draw to keep the submission
        // order.
        VertexBuilder_Flush();
        VertexBuilder_SubmitBuffer(primitive, static_cast<int32_t>(n), static_cast<uint32_t>(first * vf->stride),
                                   vf->id, device, DeviceBuffer(vb));
        return;
    }
    // Without a user shader the format must supply position and colour. Only the batch path is
    // tested, so frozen draws other than fans do not reach this check.
    if (!GR_Shader_IsSet() && !VertexBuilder_FormatHasPositionAndColour(vf->usageMask)) {
        VM_Error("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
                 "and colour)");
        return;
    }
    CopyIntoBatch(vb, primitive, device, vf->id, vf->stride, first, n);
}

void VertexBuffer_ReleaseAllGPUBuffers()
{
    // Records stay frozen and keep their bytes; only the device side is dropped.
    for (VertexBuffer* vb : g_vertexBuffers.slots) {
        if (vb != nullptr) {
            ReleaseDeviceBuffer(vb);
        }
    }
}

int32_t VertexBuffer_GetStats(int32_t* highestIndex, int32_t* tableSize)
{
    int32_t count = 0;
    *highestIndex = -1;
    // Slots are visited in ascending order, so the last one in use sets the highest index. With
    // slots 0 and 5 used in a table of 32, the results are a count of 2, highest index 5 and size
    // 32.
    for (size_t i = 0; i < g_vertexBuffers.slots.size(); ++i) {
        if (g_vertexBuffers.slots[i] != nullptr) {
            ++count;
            *highestIndex = static_cast<int32_t>(i);
        }
    }
    *tableSize = static_cast<int32_t>(g_vertexBuffers.slots.size());
    return count;
}
