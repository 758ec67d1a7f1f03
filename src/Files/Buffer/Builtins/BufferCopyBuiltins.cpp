// The buffer_ built-ins that copy between buffers and out of user vertex buffers.
#include "Files/Buffer/Builtins/BufferBuiltins.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/VertexBuffer.h"

// The Windows headers the vertex formats bring in define CopyMemory as a macro.
#undef CopyMemory

namespace {

// A buffer argument for which the built-in reports its own message.
IBuffer* QuietBuffer(RValue* args, int index, int32_t* bufferIndex)
{
    *bufferIndex = KVGetRef(args, index, kRefBuffer, Buffer_GetCount(), nullptr, true, false);
    // The index was stored through the pointer first, so a caller that gets null can still put it
    // in its message.
    return Buffer_Get(*bufferIndex);
}

// A negative offset counts back from the end; an empty buffer has no end to count from.
int64_t FromEnd(int64_t offset, uint32_t size)
{
    if (offset >= 0) {
        return offset;
    }
    // Also keeps the remainder below from dividing by zero.
    if (size == 0) {
        return 0;
    }
    const int64_t length = size;
    // With size 100, -10 gives 90 and -250 gives 50. The outer remainder is for exact multiples:
    // -100 gives 100 + 0, which it brings back to 0.
    return (length + offset % length) % length;
}

// A byte index brought inside a wrap buffer, or -1 when it lies outside a buffer of another kind.
int64_t Place(int64_t index, const IBuffer* buffer)
{
    const int64_t length = buffer->size;
    if (index >= 0 && index < length) {
        return index;
    }
    // The length test matters for wrap buffers as well, since an empty one would make the
    // remainder below divide by zero.
    if (buffer->kind != buffer_wrap || length == 0) {
        return -1;
    }
    // The remainder keeps the sign of a negative index, so the length is added and a second
    // remainder taken: with length 10, -3 becomes 7 and 23 becomes 3.
    return (index % length + length) % length;
}

// One element: false when it stopped at a byte outside a buffer that does not wrap.
bool CopyElement(IBuffer* source, int64_t from, IBuffer* destination, int64_t to, int64_t size)
{
    // An element wholly inside both buffers moves in one go. One that crosses an end, or starts
    // outside, takes the byte loop below, where each byte is placed on its own.
    if (from >= 0 && to >= 0 && from + size <= source->size && to + size <= destination->size) {
        std::memmove(destination->data + to, source->data + from, static_cast<size_t>(size));
        // The used size is only ever raised, so writing near the start of a buffer does not forget
        // bytes already used further on.
        destination->usedSize = std::max(destination->usedSize, static_cast<uint32_t>(to + size));
        return true;
    }
    // In a wrap buffer of 8 bytes, an element of 4 bytes at index 6 lands on bytes 6, 7, 0 and 1.
    for (int64_t j = 0; j < size; ++j) {
        const int64_t s = Place(from + j, source);
        const int64_t d = Place(to + j, destination);
        if (s < 0 || d < 0) {
            // Bytes copied before the stop remain in the destination, and the used size already
            // covers them.
            return false;
        }
        destination->data[d] = source->data[s];
        destination->usedSize = std::max(destination->usedSize, static_cast<uint32_t>(d + 1));
    }
    return true;
}

// Moves count elements of Size bytes at constant strides (the size known to the compiler).
template <size_t Size>
void MoveRun(uint8_t* to, const uint8_t* from, int64_t count, int64_t toStride, int64_t fromStride)
{
    for (int64_t i = 0; i < count; ++i) {
        // memcpy requires that the two ranges do not overlap; CopyRunInside makes sure of that
        // before a run gets here. Strides may be zero or negative.
        std::memcpy(to + i * toStride, from + i * fromStride, Size);
    }
}

void MoveRunAnySize(uint8_t* to, const uint8_t* from, int64_t count, int64_t toStride, int64_t fromStride,
                    int64_t size)
{
    // For these sizes the length is a constant in MoveRun, which lets the compiler use plain moves
    // in place of a library call. Another size gives the same bytes through the general loop.
    switch (size) {
    case 4:
        return MoveRun<4>(to, from, count, toStride, fromStride);
    case 8:
        return MoveRun<8>(to, from, count, toStride, fromStride);
    case 12:
        return MoveRun<12>(to, from, count, toStride, fromStride);
    case 16:
        return MoveRun<16>(to, from, count, toStride, fromStride);
    case 32:
        return MoveRun<32>(to, from, count, toStride, fromStride);
    default:
        for (int64_t i = 0; i < count; ++i) {
            std::memmove(to + i * toStride, from + i * fromStride, static_cast<size_t>(size));
        }
    }
}

// The fields stand in the order of the script's arguments, because F_BUFFER_Copy_Stride fills them
// by position. Offsets, strides and counts are 64 bits wide so that a product of two 32-bit
// arguments cannot overflow.
struct StrideCopy {
    int32_t sourceIndex;
    int64_t sourceOffset;
    int64_t size;
    int64_t sourceStride;
    int64_t count;
    int32_t destIndex;
    int64_t destOffset;
    int64_t destStride;
};

// Element starts move linearly, so the run lies inside both buffers when its first and last elements do.
bool RunInside(int64_t first, int64_t stride, int64_t count, int64_t size, uint32_t length)
{
    // Needs a count of at least 1. A negative stride runs downwards: first 90, stride -10 and
    // count 10 give last 0, and with size 4 the run covers bytes 0 to 93, which fits a length of
    // 100.
    const int64_t last = first + (count - 1) * stride;
    return std::min(first, last) >= 0 && std::max(first, last) + size <= static_cast<int64_t>(length);
}

// The copy of a run that needs no wrapping and no stop, as blocks; false when it does not apply.
bool CopyRunInside(const StrideCopy& copy, IBuffer* source, IBuffer* destination)
{
    // Both runs must fit whole. If one would wrap or stop midway, nothing is copied here and the
    // caller goes element by element.
    if (!RunInside(copy.sourceOffset, copy.sourceStride, copy.count, copy.size, source->size) ||
        !RunInside(copy.destOffset, copy.destStride, copy.count, copy.size, destination->size)) {
        return false;
    }
    // Buffers over lent memory may share bytes: overlapping runs take the byte-exact path.
    const uint8_t* sourceEnd = source->data + source->size;
    const uint8_t* destEnd = destination->data + destination->size;
    // Compares the two whole blocks, not just the runs, so any shared byte is enough to refuse.
    // The element loop then copies in order, and later elements see what earlier ones wrote.
    if (source->data < destEnd && destination->data < sourceEnd) {
        return false;
    }
    MoveRunAnySize(destination->data + copy.destOffset, source->data + copy.sourceOffset, copy.count,
                   copy.destStride, copy.sourceStride, copy.size);
    const int64_t last = copy.destOffset + (copy.count - 1) * copy.destStride;
    // With a negative stride the first element lies highest, so the larger of the two starts gives
    // the end of the written bytes.
    const int64_t end = std::max(copy.destOffset, last) + copy.size;
    destination->usedSize = std::max(destination->usedSize, static_cast<uint32_t>(end));
    return true;
}

// The checks of the copy in their order; the source and destination, or false after the message.
bool CheckStrideCopy(const StrideCopy& copy, IBuffer** source, IBuffer** destination)
{
    *source = Buffer_Get(copy.sourceIndex);
    if (*source == nullptr) {
        VM_Error("Illegal Source Buffer Index %d", copy.sourceIndex);
        return false;
    }
    // Size and count are judged before the destination is looked up, so with several wrong
    // arguments this message comes ahead of the one about the destination.
    if (copy.size < 0) {
        VM_Error("Size cannot be a negative number");
        return false;
    }
    if (copy.count < 0) {
        VM_Error("Count cannot be a negative number");
        return false;
    }
    *destination = Buffer_Get(copy.destIndex);
    if (*destination == nullptr) {
        VM_Error("Illegal Destination Buffer Index %d", copy.destIndex);
        return false;
    }
    // Compared after both lookups, so the same illegal index given twice is reported as an illegal
    // source.
    if (copy.sourceIndex == copy.destIndex) {
        VM_Error("Source and Destination buffers can't be the same");
        return false;
    }
    return true;
}

// A grow destination first takes the whole run; a target past the buffer limit is not grown to.
void GrowForStrideCopy(const StrideCopy& copy, IBuffer* destination)
{
    if (destination->kind != buffer_grow) {
        return;
    }
    const int64_t last = copy.destOffset + (copy.count - 1) * copy.destStride;
    // For offset 0, stride 16, count 3 and size 4 the last element starts at 32, so the buffer
    // needs 36 bytes. Growing once to that size avoids a resize for each element.
    const int64_t target = std::max(copy.destOffset, last) + copy.size;
    // When the target is past the limit the buffer keeps its size, and the copy then ends at the
    // first byte that falls outside it.
    if (target > destination->size && target <= static_cast<int64_t>(BUFFER_MAX_SIZE)) {
        destination->Resize(static_cast<uint32_t>(target));
    }
}

// Describes the vertices to copy: first and count are in vertices, stride is in bytes. The vertex
// buffer is only pointed to, and CheckVertexSource completes the record only when all its checks
// pass.
struct VertexRange {
    VertexBuffer* vertices;
    int64_t first;
    int64_t count;
    int64_t stride;
};

// The vertex buffer checks shared by the creating built-ins; false after the message.
bool CheckVertexSource(RValue* args, const char* name, bool ext, VertexRange* range)
{
    const int32_t index = KVGetRefUnbounded(args, 0, kRefVertexBuffer, nullptr, false, false);
    const int32_t alignment = KVGetInt32(args, 2);
    VertexBuffer* vertices = VertexBuffer_Get(index);
    if (vertices == nullptr) {
        VM_Error("%s: Specified vertex buffer doesn't exist.", name);
        return false;
    }
    if (vertices->frozen != 0) {
        VM_Error("%s: Can't create buffer from frozen vertex buffer.", name);
        return false;
    }
    // A format of -1 means none is set. It is caught here, before the cast to unsigned for the
    // format lookup.
    if (vertices->vertexCount == 0 || vertices->format == -1) {
        VM_Error("%s: Can't create buffer from empty vertex buffer.", name);
        return false;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        VM_Error("%s: Illegal alignment size", name);
        return false;
    }
    range->vertices = vertices;
    range->first = 0;
    range->count = vertices->vertexCount;
    // Arguments 3 and 4 are read only for the extended form, since the plain built-in is
    // registered with three arguments.
    if (ext) {
        range->first = KVGetInt32(args, 3);
        range->count = KVGetInt32(args, 4);
        if (range->count <= 0) {
            VM_Error("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
            return false;
        }
        if (range->first < 0 || range->first >= vertices->vertexCount) {
            VM_Error("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
            return false;
        }
        // A count that runs past the end is cut and not refused: of 100 vertices, first 90 and
        // count 50 leave 10.
        range->count = std::min<int64_t>(range->count, vertices->vertexCount - range->first);
    }
    // Both forms refuse an unknown format: without it there is no vertex size to copy by.
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(vertices->format));
    if (format == nullptr) {
        VM_Error("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
        return false;
    }
    range->stride = format->stride;
    return true;
}

// Serves both creating built-ins. The result starts as a reference to -1, which stands if the
// source checks fail; otherwise a buffer of the exact byte size is created and filled.
void CreateFromVertexBuffer(RValue& result, RValue* args, const char* name, bool ext)
{
    RValue_Free(&result);
    RValue_SetRef(&result, kRefBuffer, -1);
    VertexRange range{};
    if (!CheckVertexSource(args, name, ext, &range)) {
        return;
    }
    const int64_t bytes = range.stride * range.count;
    IBuffer* buffer = nullptr;
    // The product is held in 64 bits and compared with the limit before it is narrowed for
    // Buffer_Create, so an oversized range cannot turn into a small size.
    if (bytes <= static_cast<int64_t>(BUFFER_MAX_SIZE)) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), KVGetInt32(args, 1), KVGetInt32(args, 2));
        RValue_SetRef(&result, kRefBuffer, index);
        buffer = Buffer_Get(index);
    }
    // Reached both when the bytes exceed the limit, where no buffer was asked for, and when
    // Buffer_Create gave an index without a buffer.
    if (buffer == nullptr) {
        VM_Error("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    // The source pointer already stands at the first wanted vertex, so the source offset is 0. The
    // buffer was made to hold exactly these bytes, so neither growing nor wrapping is asked for.
    buffer->CopyMemory(range.vertices->data + range.stride * range.first, static_cast<int>(bytes), 0, -1, 0, false,
                       false, false);
}

}  // namespace

BUILTIN_FUNCTION(F_BUFFER_Copy)
{
    Script_ReturnReal(result, 0.0);
    int32_t sourceIndex = -1;
    int32_t destIndex = -1;
    IBuffer* source = QuietBuffer(args, 0, &sourceIndex);
    if (source == nullptr) {
        VM_Error("Illegal Source Buffer Index %d", sourceIndex);
        return;
    }
    IBuffer* destination = QuietBuffer(args, 3, &destIndex);
    if (destination == nullptr) {
        VM_Error("Illegal Destination Buffer Index %d", destIndex);
        return;
    }
    // Compares the buffers themselves, once both are known to exist.
    if (source == destination) {
        VM_Error("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(KVGetInt32(args, 1), KVGetInt32(args, 2), destination, KVGetInt32(args, 4), true);
}

BUILTIN_FUNCTION(F_BUFFER_Copy_Stride)
{
    Script_ReturnReal(result, 0.0);
    StrideCopy copy{KVGetInt32(args, 0), KVGetInt32(args, 1), KVGetInt32(args, 2), KVGetInt32(args, 3),
                    KVGetInt32(args, 4), KVGetInt32(args, 5), KVGetInt32(args, 6), KVGetInt32(args, 7)};
    IBuffer* source = nullptr;
    IBuffer* destination = nullptr;
    if (!CheckStrideCopy(copy, &source, &destination)) {
        return;
    }
    // Tested after the checks, so illegal buffers are reported even when there is nothing to copy.
    // The run arithmetic below relies on a count of at least 1.
    if (copy.size == 0 || copy.count == 0) {
        return;
    }
    copy.sourceOffset = FromEnd(copy.sourceOffset, source->size);
    // Has to come before the growth: -4 in a destination of 100 bytes means byte 96, whatever size
    // the buffer has afterwards.
    copy.destOffset = FromEnd(copy.destOffset, destination->size);
    GrowForStrideCopy(copy, destination);
    // Tried after growing, so that a grow destination that has just taken the run passes the
    // bounds test.
    if (CopyRunInside(copy, source, destination)) {
        return;
    }
    // The slow path for wrapping, shared memory and runs that leave a buffer. It ends at the first
    // element that cannot be completed, and the elements before it stay copied.
    for (int64_t i = 0; i < copy.count; ++i) {
        if (!CopyElement(source, copy.sourceOffset + i * copy.sourceStride, destination,
                         copy.destOffset + i * copy.destStride, copy.size)) {
            return;
        }
    }
}

BUILTIN_FUNCTION(F_BUFFER_Create_From_Vertex_Buffer)
{
    CreateFromVertexBuffer(result, args, "buffer_create_from_vertex_buffer", false);
}

BUILTIN_FUNCTION(F_BUFFER_Create_From_Vertex_Buffer_Ext)
{
    CreateFromVertexBuffer(result, args, "buffer_create_from_vertex_buffer_ext", true);
}

BUILTIN_FUNCTION(F_BUFFER_Copy_From_Vertex_Buffer)
{
    const int32_t index = KVGetRefUnbounded(args, 0, kRefVertexBuffer, nullptr, false, false);
    int64_t first = KVGetInt32(args, 1);
    int64_t count = KVGetInt32(args, 2);
    const VertexBuffer* vertices = VertexBuffer_Get(index);
    // The chain keeps the first failure only, and its order matters: the null test comes before
    // the fields are read, and the format is looked up last, so past the check below it is not
    // null.
    const char* failure = nullptr;
    const VertexFormat* format = nullptr;
    if (vertices == nullptr) {
        failure = "Illegal Vertex Buffer Index";
    } else if (vertices->frozen != 0) {
        failure = "Can't copy from frozen vertex buffer.";
    } else if (vertices->vertexCount == 0 || vertices->format == -1) {
        failure = "Can't copy from empty vertex buffer.";
    } else if (count <= 0) {
        failure = "Specified number of verts invalid.";
    } else if (first < 0 || first >= vertices->vertexCount) {
        failure = "Specified start vertex out of range.";
    } else if ((format = VertexFormat_Find(static_cast<uint32_t>(vertices->format))) == nullptr) {
        failure = "vertex format is invalid.";
    }
    if (failure != nullptr) {
        VM_Error("buffer_copy_from_vertex_buffer: %s", failure);
        return;
    }
    count = std::min<int64_t>(count, vertices->vertexCount - first);
    int32_t destIndex = -1;
    IBuffer* destination = QuietBuffer(args, 3, &destIndex);
    if (destination == nullptr) {
        VM_Error("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    const int64_t stride = format->stride;
    // The limit is tested on the whole vertex data before narrowing to int. First and count lie
    // within the vertex count, so the two smaller products below fit as well.
    const int64_t whole = stride * vertices->vertexCount;
    if (whole > static_cast<int64_t>(BUFFER_MAX_SIZE)) {
        VM_Error("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
        return;
    }
    // An empty destination is allowed to grow whatever its kind.
    const bool grow = destination->kind == buffer_grow || destination->size == 0;
    // Here the whole data goes in with a byte offset and length, unlike in CreateFromVertexBuffer:
    // with stride 24, first 10 and count 5, the offset is 240 and the length 120.
    destination->CopyMemory(vertices->data, static_cast<int>(whole), static_cast<int>(stride * first),
                            static_cast<int>(stride * count), KVGetInt32(args, 4), grow,
                            destination->kind == buffer_wrap, false);
}
