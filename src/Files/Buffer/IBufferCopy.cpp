// IBuffer: range copies with the wrap rules (CopyMemory, Copy, Buffer_CopyWrapped), raw stream access and ranges.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// The source side of a copy after its offset and size were brought into range.
struct CopySource {
    const uint8_t* bytes;
    int64_t length;
    // PrepareSource leaves this between 0 and length - 1, which MoveChunks relies on to make
    // progress.
    int64_t offset;
    // May exceed length when the source wraps, since the chunks then go round the block again.
    int64_t size;
    bool wraps;
};

// The remainder of a negative number is never positive in C++, so length is added before the
// second reduction: offset -3 in a length of 10 gives -3, then 7. The length must be above zero.
int64_t WrapOffset(int64_t offset, int64_t length)
{
    return ((offset % length) + length) % length;
}

bool PrepareSource(const void* source, int length, int offset, int size, bool wraps, CopySource* out)
{
    // An offset at or past the end is refused even for a wrapping source; only negative offsets
    // are brought round.
    if (source == nullptr || length <= 0 || offset >= length) {
        return false;
    }
    out->bytes = static_cast<const uint8_t*>(source);
    out->length = length;
    out->size = size < 0 ? length : size;
    out->wraps = wraps;
    if (wraps) {
        out->offset = WrapOffset(offset, length);
    } else {
        // A negative offset becomes 0 without shortening the size, which is then cut at the
        // block's end: length 10, offset 8 and size 5 leave 2 bytes.
        out->offset = std::clamp<int64_t>(offset, 0, length - 1);
        out->size = std::min(out->size, length - out->offset);
    }
    return true;
}

// The destination offset of a copy into a buffer that does not grow, with the size clipped; -1 when
// refused.
int64_t PrepareDestination(int64_t destLength, int offset, bool wraps, int64_t* size)
{
    if (destLength <= 0) {
        return -1;
    }
    // The size stays unclipped here, because MoveChunks goes round the block as often as the size
    // needs.
    if (wraps) {
        return WrapOffset(offset, destLength);
    }
    int64_t at = std::max(offset, 0);
    if (at >= destLength) {
        return -1;
    }
    *size = std::min(*size, destLength - at);
    return at;
}

// Moves the bytes in chunks that end at either block's end when it wraps; raiseUsed gets each chunk's
// end. The offset just past the last byte (reduced when the destination wraps).
template <typename RaiseUsed>
int64_t MoveChunks(uint8_t* dest, int64_t destLength, int64_t destOffset, bool destWraps, CopySource source,
                   RaiseUsed raiseUsed)
{
    // Both offsets must start below their lengths, and a side that does not wrap must already have
    // its size clipped, as no bounds are checked here. With a wrapping destination of 8 bytes,
    // offset 6 and 5 bytes to move, the chunks are 2 bytes at 6 and 3 bytes at 0, and the result
    // is 3.
    int64_t left = source.size;
    int64_t d = destOffset;
    int64_t s = source.offset;
    while (left > 0) {
        int64_t n = left;
        if (destWraps) {
            n = std::min(n, destLength - d);
        }
        if (source.wraps) {
            n = std::min(n, source.length - s);
        }
        // Source and destination can be overlapping parts of one buffer when nothing wraps or
        // grows, which memcpy would not allow.
        std::memmove(dest + d, source.bytes + s, static_cast<size_t>(n));
        d += n;
        s += n;
        left -= n;
        // Reported before the reduction below, so a chunk that reaches the block's end counts as
        // destLength and not as 0.
        raiseUsed(d);
        if (destWraps) {
            d %= destLength;
        }
        if (source.wraps) {
            s %= source.length;
        }
    }
    return d;
}

// The ranges are half-open, so blocks that merely touch do not overlap.
bool Overlaps(const void* a, uint64_t aLength, const void* b, uint64_t bLength)
{
    auto aStart = reinterpret_cast<uintptr_t>(a);
    auto bStart = reinterpret_cast<uintptr_t>(b);
    return aStart < bStart + bLength && bStart < aStart + aLength;
}

}  // namespace

int IBuffer::CopyMemory(const void* sourceMemory, int sourceLength, int sourceOffset, int copySize, int destOffset,
                        bool grow, bool destWraps, bool sourceWraps)
{
    CopySource source{};
    if (!PrepareSource(sourceMemory, sourceLength, sourceOffset, copySize, sourceWraps, &source)) {
        return -1;
    }
    // A source inside our own block (any address can come in) is taken out first whenever a growth
    // could free the block or wrapping chunks could overwrite bytes still to be read.
    void* scratchBlock = nullptr;
    // The grow flag alone is not enough: a buffer of another kind keeps its size and takes the
    // clipping path below.
    bool growing = grow && kind == buffer_grow;
    if (dataBlock != nullptr && source.size > 0 && (growing || destWraps || source.wraps) &&
        Overlaps(source.bytes, static_cast<uint64_t>(source.length), dataBlock, blockLength)) {
        scratchBlock = MEMORY_ALLOC(static_cast<uint64_t>(source.size));
        if (scratchBlock == nullptr) {
            return -1;
        }
        // This also straightens a wrapping source into one run of source.size bytes, so the
        // replacement source starts at 0 and no longer wraps.
        MoveChunks(static_cast<uint8_t*>(scratchBlock), source.size, 0, false, source, [](int64_t) {});
        source = CopySource{static_cast<uint8_t*>(scratchBlock), source.size, 0, source.size, false};
    }
    int64_t at;
    if (growing) {
        at = std::max(destOffset, 0);
        uint64_t end = static_cast<uint64_t>(at) + static_cast<uint64_t>(source.size);
        // A failed growth sets at to -1 instead of returning, so that the scratch block is still
        // freed below.
        if (end > size && (end > BUFFER_MAX_SIZE || !GrowExact(end))) {
            at = -1;
        }
    } else {
        at = PrepareDestination(size, destOffset, destWraps, &source.size);
    }
    int result = -1;
    if (at >= 0) {
        // The members data and size are read only now, because a growth may have replaced the
        // block.
        int64_t end = MoveChunks(data, size, at, destWraps, source,
                                 [this](int64_t chunkEnd) { RaiseUsed(static_cast<uint64_t>(chunkEnd)); });
        result = static_cast<int>(end);
    }
    if (scratchBlock != nullptr) {
        MEMORY_FREE(scratchBlock);
    }
    return result;
}

void IBuffer::Copy(int sourceOffset, int copySize, IBuffer* destination, int destOffset, bool skipUnused)
{
    if (destination == nullptr) {
        return;
    }
    // This only decides whether to copy at all; the copied range is not cut to the used size. With
    // 10 used bytes, offset 10 copies nothing, while offset 8 and size 20 also take the unused
    // bytes that follow.
    if (skipUnused) {
        int64_t offset = std::clamp<int64_t>(sourceOffset, 0, usedSize);
        int64_t length = copySize < 0 ? size : copySize;
        if (std::min<int64_t>(length, usedSize - offset) <= 0) {
            return;
        }
    }
    destination->CopyMemory(data, static_cast<int>(size), sourceOffset, copySize, destOffset,
                            destination->kind == buffer_grow || destination->size == 0,
                            destination->kind == buffer_wrap, kind == buffer_wrap);
}

int Buffer_CopyWrapped(void* destination, int destLength, const void* sourceMemory, int sourceLength,
                       int sourceOffset, int copySize, int destOffset, bool destWraps, bool sourceWraps)
{
    CopySource source{};
    if (destination == nullptr ||
        !PrepareSource(sourceMemory, sourceLength, sourceOffset, copySize, sourceWraps, &source)) {
        return -1;
    }
    // No scratch copy is made here as in CopyMemory, so a wrapping copy needs blocks that do not
    // overlap.
    int64_t at = PrepareDestination(destLength, destOffset, destWraps, &source.size);
    if (at < 0) {
        return -1;
    }
    return static_cast<int>(
        MoveChunks(static_cast<uint8_t*>(destination), destLength, at, destWraps, source, [](int64_t) {}));
}

uint32_t IBuffer::WriteRaw(const void* bytes, int elementSize, int count)
{
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (n <= 0 || bytes == nullptr) {
        // Writing nothing still raises the used size to the position, for example after a seek.
        RaiseUsed(position);
        return 0;
    }
    // The position may lie past the size, so the growth covers the gap as well as the new bytes.
    // If it fails, the position stays where it was.
    if (kind == buffer_grow && static_cast<uint64_t>(position) + static_cast<uint64_t>(n) > size) {
        if (!GrowExact(static_cast<uint64_t>(position) + static_cast<uint64_t>(n))) {
            return 0;
        }
    }
    CopySource source{static_cast<const uint8_t*>(bytes), n, 0, n, false};
    if (kind == buffer_wrap && size > 0) {
        // In a buffer of 8 bytes, 5 bytes written at position 6 leave the position at 3; the full
        // count is returned even when it exceeds the size.
        int64_t at = position % size;
        // The position ends just after the last byte written.
        int64_t last = MoveChunks(data, size, at, true, source, [this](int64_t end) { RaiseUsed(end); });
        position = static_cast<uint32_t>(last);
        return static_cast<uint32_t>(n);
    }
    if (size == 0 || position >= size) {
        return 0;
    }
    // Writes what fits: size 10, position 8 and 5 bytes give a result of 2, so callers must
    // compare the result with what they asked for.
    n = std::min<int64_t>(n, size - position);
    std::memcpy(data + position, bytes, static_cast<size_t>(n));
    position += static_cast<uint32_t>(n);
    RaiseUsed(position);
    return static_cast<uint32_t>(n);
}

uint32_t IBuffer::ReadRaw(void* bytes, int elementSize, int count)
{
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (bytes == nullptr || n <= 0 || size == 0) {
        return 0;
    }
    if (kind == buffer_wrap) {
        // The buffer is now the wrapping source and the caller's memory, which must hold n bytes,
        // the plain destination. Reads are bounded by the size, not by the used size.
        CopySource source{data, size, position % size, n, true};
        int64_t last = MoveChunks(static_cast<uint8_t*>(bytes), n, 0, false, source, [](int64_t) {});
        position = static_cast<uint32_t>((position % size + last) % size);
        return static_cast<uint32_t>(n);
    }
    if (position >= size) {
        return 0;
    }
    n = std::min<int64_t>(n, size - position);
    std::memcpy(bytes, data + position, static_cast<size_t>(n));
    position += static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

void IBuffer::UsedRange(int offset, int rangeSize, uint32_t* start, uint32_t* length) const
{
    *start = 0;
    *length = 0;
    if (usedSize == 0) {
        return;
    }
    // An offset past the used bytes moves back to the last one: 10 used bytes, offset 15 and size
    // 4 give start 9 and length 1.
    int64_t at = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(usedSize) - 1);
    int64_t count = rangeSize < 0 ? usedSize : rangeSize;
    *start = static_cast<uint32_t>(at);
    *length = static_cast<uint32_t>(std::min<int64_t>(count, usedSize - at));
}
