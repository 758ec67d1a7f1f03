// IBuffer: construction, alignment, typed writes and reads, seeking, peeking, poking and resizing.
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/HalfFloat.h"
#include "Files/Code/Script.h"
#include "Files/Run/RunLoop.h"
#include "Platform/MemoryManager.h"

namespace {

// Alignment requests keep their lowest nine bits.
constexpr uint32_t kAlignmentRequestMask = 0x1FF;
// A grow buffer that starts empty takes this size at its first write, then doubles.
constexpr uint64_t kFirstGrowSize = 4;
// Text written for a missing text: one byte that no ordinary text contains.
constexpr const char* kMissingText = "\x04";

// Relies on the type codes running without gaps from BUFFER_TYPE_U8 to BUFFER_TYPE_TEXT.
bool IsKnownType(int type)
{
    return type >= BUFFER_TYPE_U8 && type <= BUFFER_TYPE_TEXT;
}

// The two text types differ only in writing: a string carries its zero terminator into the buffer,
// a text does not. Both are read up to the next zero byte.
bool IsTextType(int type)
{
    return type == BUFFER_TYPE_STRING || type == BUFFER_TYPE_TEXT;
}

// A value as the bytes of a buffer type: fixed types in bytes, texts by pointer.
struct EncodedValue {
    uint8_t bytes[8];
    // Points either at this struct's own bytes or at the text of the encoded value. A copy of the
    // struct would still point into the original, and a text must outlive the use of the pointer.
    const uint8_t* pointer;
    uint32_t length;
};

template <typename T>
void StoreBytes(EncodedValue* out, T value)
{
    static_assert(sizeof(T) <= sizeof(out->bytes), "fixed buffer types are at most 8 bytes");
    // The bytes are copied in the machine's own order; LoadBytes reads them back the same way.
    std::memcpy(out->bytes, &value, sizeof(T));
    out->pointer = out->bytes;
    out->length = sizeof(T);
}

// False for a text type whose value gives no text, or an unknown type. Fill takes the 16- and 32-bit
// types through the signed conversion (signedWords).
bool EncodeValue(int type, RValue* value, EncodedValue* out, bool signedWords = false)
{
    if (signedWords && type >= BUFFER_TYPE_U16 && type <= BUFFER_TYPE_S32) {
        int32_t word = KVGetInt32(value, 0);
        if (Buffer_SizeOfType(type) == 2) {
            StoreBytes(out, static_cast<uint16_t>(word));
        } else {
            StoreBytes(out, word);
        }
        return true;
    }
    switch (type) {
    case BUFFER_TYPE_U8:
    case BUFFER_TYPE_S8:
        // Both 8-bit types keep the low byte of the signed conversion, so -1 is stored as 0xFF and
        // only the reading type decides between 255 and -1.
        StoreBytes(out, static_cast<uint8_t>(KVGetInt32(value, 0)));
        return true;
    case BUFFER_TYPE_U16:
        StoreBytes(out, static_cast<uint16_t>(KVGetUint32(value, 0)));
        return true;
    case BUFFER_TYPE_S16:
        StoreBytes(out, static_cast<uint16_t>(KVGetInt32(value, 0)));
        return true;
    case BUFFER_TYPE_U32:
        StoreBytes(out, KVGetUint32(value, 0));
        return true;
    case BUFFER_TYPE_S32:
        StoreBytes(out, KVGetInt32(value, 0));
        return true;
    case BUFFER_TYPE_F16:
        StoreBytes(out, Float_ToHalf(KVGetReal(value, 0)));
        return true;
    case BUFFER_TYPE_F32:
        StoreBytes(out, KVGetFloat(value, 0));
        return true;
    case BUFFER_TYPE_F64:
        StoreBytes(out, KVGetReal(value, 0));
        return true;
    case BUFFER_TYPE_BOOL:
        StoreBytes(out, static_cast<uint8_t>(KVGetBool(value, 0) ? 1 : 0));
        return true;
    case BUFFER_TYPE_U64:
        StoreBytes(out, RValue_ToInt64(value));
        return true;
    case BUFFER_TYPE_STRING:
    case BUFFER_TYPE_TEXT: {
        const char* text = KVGetStringOrNull(value, 0);
        if (text == nullptr) {
            return false;
        }
        // Only a string counts its terminator, so "abc" takes 4 bytes as a string and 3 as a text.
        // An empty text has length 0, which Fill has to guard against.
        size_t length = std::strlen(text) + (type == BUFFER_TYPE_STRING ? 1 : 0);
        // Checked before the length is narrowed to 32 bits.
        if (length > BUFFER_MAX_SIZE) {
            return false;
        }
        out->pointer = reinterpret_cast<const uint8_t*>(text);
        out->length = static_cast<uint32_t>(length);
        return true;
    }
    default:
        return false;
    }
}

template <typename T>
T LoadBytes(const uint8_t* bytes)
{
    T value;
    // Copying avoids reading a T through a byte pointer that may not be aligned for it.
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The bytes of a fixed-size type as a script value.
void DecodeValue(int type, const uint8_t* bytes, RValue* result)
{
    switch (type) {
    case BUFFER_TYPE_U8:
        RValue_SetInt32(result, bytes[0]);
        break;
    case BUFFER_TYPE_S8:
        RValue_SetInt32(result, LoadBytes<int8_t>(bytes));
        break;
    case BUFFER_TYPE_U16:
        RValue_SetInt32(result, LoadBytes<uint16_t>(bytes));
        break;
    case BUFFER_TYPE_S16:
        RValue_SetInt32(result, LoadBytes<int16_t>(bytes));
        break;
    case BUFFER_TYPE_U32:
        // Needs 64 bits, as 0xFFFFFFFF must come out as 4294967295 and not as -1. PeekWord relies
        // on this when it takes the word from i64.
        RValue_SetInt64(result, LoadBytes<uint32_t>(bytes));
        break;
    case BUFFER_TYPE_S32:
        RValue_SetInt32(result, LoadBytes<int32_t>(bytes));
        break;
    case BUFFER_TYPE_F16:
        RValue_SetReal(result, Half_ToFloat(LoadBytes<uint16_t>(bytes)));
        break;
    case BUFFER_TYPE_F32:
        RValue_SetReal(result, LoadBytes<float>(bytes));
        break;
    case BUFFER_TYPE_F64:
        RValue_SetReal(result, LoadBytes<double>(bytes));
        break;
    case BUFFER_TYPE_BOOL:
        RValue_SetInt32(result, bytes[0] != 0 ? 1 : 0);
        break;
    case BUFFER_TYPE_U64:
        // Script integers are signed, so a stored value with its top bit set comes out negative.
        RValue_SetInt64(result, LoadBytes<int64_t>(bytes));
        break;
    default:
        RValue_SetReal(result, 0.0);
        break;
    }
}

// The bytes from offset up to the first zero byte or the end, as a string value.
void DecodeText(const uint8_t* data, uint32_t size, uint32_t offset, RValue* result, uint32_t* length)
{
    // An offset at or past the end gives an empty string. This also keeps the subtraction below
    // from going under zero.
    if (offset >= size) {
        *length = 0;
        RValue_SetString(result, "");
        return;
    }
    const uint8_t* start = data + offset;
    const void* zero = std::memchr(start, 0, size - offset);
    *length = zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - start) : size - offset;
    RefString* record = RefString_Create(reinterpret_cast<const char*>(start), *length);
    RValue_SetStringRecord(result, record);
    // The local reference is dropped only after the result has been given the record.
    RefString::DecRef(record);
}

// Rounds the address up to the next multiple: with alignment 16, 0x1003 becomes 0x1010. The
// alignment must be a power of two. Up to alignment - 1 bytes are skipped, which is why the
// allocations in this file add the alignment to the size.
uint8_t* AlignedStart(void* block, uint32_t alignment)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<uint8_t*>((address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
}

// Positions stop at the 32-bit maximum; wrapping round to a small number would make a far position
// look valid.
uint32_t ClampPosition(uint64_t position)
{
    return static_cast<uint32_t>(std::min<uint64_t>(position, UINT32_MAX));
}

}  // namespace

int32_t Buffer_SizeOfType(int32_t type)
{
    switch (type) {
    case BUFFER_TYPE_U8:
    case BUFFER_TYPE_S8:
    case BUFFER_TYPE_BOOL:
        return 1;
    case BUFFER_TYPE_U16:
    case BUFFER_TYPE_S16:
    case BUFFER_TYPE_F16:
        return 2;
    case BUFFER_TYPE_U32:
    case BUFFER_TYPE_S32:
    case BUFFER_TYPE_F32:
        return 4;
    case BUFFER_TYPE_F64:
    case BUFFER_TYPE_U64:
        return 8;
    // Texts have no fixed size and give 0 like unknown types, so callers sort out both before they
    // use the size.
    default:
        return 0;
    }
}

// Rounds up to a power of two, at least 1: 0 gives 1, 3 gives 4 and 300 gives 512. A request of
// 512 has none of the kept bits and gives 1. The masks and remainders elsewhere depend on the
// result being a nonzero power of two.
uint32_t Buffer_Alignment(int requested)
{
    uint32_t bits = static_cast<uint32_t>(requested) & kAlignmentRequestMask;
    uint32_t alignment = 1;
    while (alignment < bits) {
        alignment <<= 1;
    }
    return alignment;
}

IBuffer::IBuffer() : scratch(RValue_MakeReal(0.0)) {}

IBuffer::IBuffer(int requestedSize, int bufferKind, int requestedAlignment)
    : alignment(Buffer_Alignment(requestedAlignment)),
      kind(static_cast<uint32_t>(bufferKind)),
      scratch(RValue_MakeReal(0.0))
{
    // A negative size, like a failed allocation below, leaves the buffer without memory. The size
    // is set only once the block exists.
    if (requestedSize < 0) {
        return;
    }
    uint64_t length = static_cast<uint64_t>(requestedSize) + alignment;
    dataBlock = MEMORY_ALLOC_CLEAR(length);
    if (dataBlock == nullptr) {
        return;
    }
    blockLength = static_cast<uint32_t>(length);
    data = AlignedStart(dataBlock, alignment);
    size = static_cast<uint32_t>(requestedSize);
}

IBuffer::IBuffer(void* memory, int memorySize, int bufferKind, int requestedAlignment, bool owns)
    : dataBlock(memory),
      data(static_cast<uint8_t*>(memory)),
      alignment(Buffer_Alignment(requestedAlignment)),
      kind(static_cast<uint32_t>(bufferKind)),
      scratch(RValue_MakeReal(0.0)),
      ownsData(owns)
{
    // Null memory or a size that is not positive makes an empty buffer. The data pointer is the
    // given memory itself and is not moved up to the alignment.
    size = memory != nullptr && memorySize > 0 ? static_cast<uint32_t>(memorySize) : 0;
    // Adds the alignment although the memory has no such padding. GrowExact therefore finds no
    // spare room here for any larger size and moves to a new block.
    blockLength = size + alignment;
}

IBuffer::~IBuffer()
{
    if (ownsData && dataBlock != nullptr) {
        // A live wallpaper leaves no game data behind in freed memory: only a block we own, and only
        // up to the buffer's last byte (memory handed to us is exactly size bytes long, shorter than
        // the recorded block length).
        if (Run_GetLoopConfig().wallpaperMode) {
            std::memset(dataBlock, 0, static_cast<size_t>(data - static_cast<uint8_t*>(dataBlock)) + size);
        }
        MEMORY_FREE(dataBlock);
    }
    dataBlock = nullptr;
    data = nullptr;
    size = 0;
    blockLength = 0;
    usedSize = 0;
    RValue_FreeIfOwning(&scratch);
}

// Brings the position back below the size and keeps in wrapPhase what the removed laps add to the
// alignment. With size 10 and alignment 4, position 12 becomes 2 with phase 2; their sum is still
// a multiple of 4, just as 12 was. The phase must therefore be saved, restored and reset together
// with the position.
void IBuffer::WrapPosition()
{
    if (kind != buffer_wrap || size == 0 || position < size) {
        // The test for size 0 also protects the division below. A position equal to the size wraps
        // to 0.
        return;
    }
    uint64_t wraps = position / size;
    position -= static_cast<uint32_t>(wraps * size);
    wrapPhase = static_cast<uint32_t>((wrapPhase + (wraps % alignment) * (size % alignment)) % alignment);
}

void IBuffer::AlignPosition()
{
    uint64_t mask = alignment - 1;
    // Aligns the position as if the buffer had never wrapped, then takes the phase off again. With
    // phase 0 and alignment 4, position 5 becomes 8.
    uint64_t aligned = ((static_cast<uint64_t>(position) + wrapPhase + mask) & ~mask) - wrapPhase;
    position = ClampPosition(aligned);
    WrapPosition();
}

// Tracks the furthest byte written. It never lowers usedSize and never takes it past the size.
void IBuffer::RaiseUsed(uint64_t end)
{
    uint64_t capped = std::min<uint64_t>(end, size);
    if (capped > usedSize) {
        usedSize = static_cast<uint32_t>(capped);
    }
}

bool IBuffer::GrowToFit(uint64_t end)
{
    if (end > BUFFER_MAX_SIZE) {
        return false;
    }
    // An empty buffer needs a nonzero start, because doubling 0 would never reach the end. From
    // size 4, an end of 13 gives 8 and then 16.
    uint64_t grown = size != 0 ? size : kFirstGrowSize;
    while (grown < end) {
        grown *= 2;
    }
    Resize(static_cast<uint32_t>(std::min<uint64_t>(grown, BUFFER_MAX_SIZE)));
    // Resize reports no failure, so the size tells whether the new block was obtained.
    return size >= end;
}

int IBuffer::Write(int type, RValue* value)
{
    // Alignment comes before the checks, so a refused write can still leave the position moved up.
    // The skipped bytes keep their contents.
    AlignPosition();
    // Room is tested before the type, so a full fixed buffer answers BUFFER_NO_ROOM even for an
    // unknown type.
    if (position >= size && kind != buffer_wrap && kind != buffer_grow) {
        return BUFFER_NO_ROOM;
    }
    EncodedValue encoded{};
    if (!IsKnownType(type) || !EncodeValue(type, value, &encoded)) {
        return BUFFER_ERROR;
    }
    uint64_t end = static_cast<uint64_t>(position) + encoded.length;
    if (kind == buffer_wrap) {
        if (size == 0) {
            return BUFFER_NO_ROOM;
        }
        // The position is wrapped after each byte, so a value may straddle the end: four bytes
        // from position 8 of a 10-byte buffer land at 8, 9, 0 and 1. A text longer than the buffer
        // overwrites its own beginning.
        for (uint32_t i = 0; i < encoded.length; ++i) {
            data[position] = encoded.pointer[i];
            RaiseUsed(static_cast<uint64_t>(position) + 1);
            ++position;
            WrapPosition();
        }
        return BUFFER_OK;
    }
    if (end > size) {
        if (kind != buffer_grow) {
            return BUFFER_NO_ROOM;
        }
        // Past the overall limit is an error, whereas a failed allocation below counts as no room.
        if (end > BUFFER_MAX_SIZE) {
            return BUFFER_ERROR;
        }
        if (!GrowToFit(end)) {
            return BUFFER_NO_ROOM;
        }
    }
    std::memcpy(data + position, encoded.pointer, encoded.length);
    position = static_cast<uint32_t>(end);
    RaiseUsed(end);
    return BUFFER_OK;
}

int IBuffer::WriteArray(int type, const uint8_t* bytes, int count)
{
    if (type != BUFFER_TYPE_U8) {
        return BUFFER_TYPE_REFUSED;
    }
    if (count < 0 || (count > 0 && bytes == nullptr)) {
        return BUFFER_ERROR;
    }
    // Unlike Write, the bytes go to the position as it stands, without alignment, and a wrap
    // buffer does not wrap: what does not fit before the end is refused.
    uint64_t end = static_cast<uint64_t>(position) + static_cast<uint32_t>(count);
    if (end > size) {
        if (kind != buffer_grow) {
            return BUFFER_NO_ROOM;
        }
        if (end > BUFFER_MAX_SIZE) {
            return BUFFER_ERROR;
        }
        // Grows once to the larger of twice the size and the exact end. Size 10 with end 25 gives
        // 25, where GrowToFit would give 40.
        Resize(static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(2 * static_cast<uint64_t>(size), end),
                                                        BUFFER_MAX_SIZE)));
        if (end > size) {
            return BUFFER_NO_ROOM;
        }
    }
    if (count > 0) {
        std::memcpy(data + position, bytes, static_cast<size_t>(count));
    }
    position = static_cast<uint32_t>(end);
    RaiseUsed(end);
    return BUFFER_OK;
}

int IBuffer::Read(int type, RValue* result)
{
    RValue_SetReal(result, 0.0);
    AlignPosition();
    bool readable = position < size;
    if (readable && IsTextType(type)) {
        uint32_t length = 0;
        DecodeText(data, size, position, result, &length);
        // Steps over the terminator too. With no zero byte before the end, position 5 in an 8-byte
        // buffer moves to 9, one past the end, which is how ReadField notices the missing
        // terminator. The text itself never continues at the start of a wrap buffer.
        position = ClampPosition(static_cast<uint64_t>(position) + length + 1);
        return BUFFER_OK;
    }
    if (readable && IsKnownType(type)) {
        auto length = static_cast<uint32_t>(Buffer_SizeOfType(type));
        uint8_t bytes[8];
        if (kind == buffer_wrap) {
            for (uint32_t i = 0; i < length; ++i) {
                bytes[i] = data[position];
                ++position;
                WrapPosition();
            }
        } else if (static_cast<uint64_t>(position) + length <= size) {
            std::memcpy(bytes, data + position, length);
            position += length;
        } else {
            readable = false;
        }
        if (readable) {
            DecodeValue(type, bytes, result);
            return BUFFER_OK;
        }
    }
    // An unknown type inside the buffer keeps the result 0.0 set at the top; a read without enough
    // bytes gets BUFFER_READ_FAILED_VALUE instead.
    if (readable && !IsKnownType(type)) {
        return BUFFER_ERROR;
    }
    RValue_SetReal(result, BUFFER_READ_FAILED_VALUE);
    return BUFFER_ERROR;
}

int IBuffer::Seek(int base, int offset)
{
    switch (base) {
    case BUFFER_SEEK_START:
        // The position may lie past the end. A wrap buffer folds it back at the next
        // AlignPosition, which also works out the new phase.
        position = offset > 0 ? static_cast<uint32_t>(offset) : 0;
        wrapPhase = 0;
        break;
    case BUFFER_SEEK_END: {
        // The offset counts backwards from the end: 3 in a 10-byte buffer gives 7. Negative
        // offsets count as 0 and large ones stop at the start.
        uint32_t back = offset > 0 ? static_cast<uint32_t>(offset) : 0;
        position = size - std::min(back, size);
        wrapPhase = 0;
        break;
    }
    case BUFFER_SEEK_RELATIVE: {
        int64_t moved = static_cast<int64_t>(position) + offset;
        if (kind == buffer_wrap && size > 0) {
            if (moved < 0) {
                // Each step back over the whole size moves the phase back by the size.
                uint64_t steps = (static_cast<uint64_t>(-moved) + size - 1) / size;
                moved += static_cast<int64_t>(steps * size);
                // This is minus the size, modulo the alignment, kept non-negative. With size 10,
                // alignment 4 and position 2, a move of -5 gives -3, then one step gives position
                // 7 and adds 2 to the phase; 9 and -3 have the same remainder modulo 4.
                uint64_t back = (alignment - size % alignment) % alignment;
                wrapPhase = static_cast<uint32_t>((wrapPhase + (steps % alignment) * back) % alignment);
            }
            position = ClampPosition(static_cast<uint64_t>(moved));
            WrapPosition();
        } else {
            position = moved < 0 ? 0 : ClampPosition(static_cast<uint64_t>(moved));
        }
        break;
    }
    default:
        break;
    }
    return static_cast<int>(position);
}

void IBuffer::Peek(int offset, int type, RValue* result)
{
    // A negative or out-of-range offset leaves the result as the caller set it, while an unknown
    // type sets it to 0.0. The position and the phase are not touched and the offset is not
    // aligned.
    if (offset < 0) {
        return;
    }
    if (!IsKnownType(type)) {
        RValue_SetReal(result, 0.0);
        return;
    }
    auto at = static_cast<uint32_t>(offset);
    if (kind == buffer_wrap) {
        if (size == 0) {
            return;
        }
        at %= size;
    }
    if (IsTextType(type)) {
        // An offset equal to the size is let through; DecodeText turns it into an empty string.
        if (at > size) {
            return;
        }
        uint32_t length = 0;
        DecodeText(data, size, at, result, &length);
        return;
    }
    auto length = static_cast<uint32_t>(Buffer_SizeOfType(type));
    uint8_t bytes[8];
    if (kind == buffer_wrap) {
        for (uint32_t i = 0; i < length; ++i) {
            bytes[i] = data[(at + i) % size];
        }
    } else {
        // The sum is made in 64 bits so that a large offset cannot overflow and pass the test.
        if (static_cast<uint64_t>(at) + length > size) {
            return;
        }
        std::memcpy(bytes, data + at, length);
    }
    DecodeValue(type, bytes, result);
}

void IBuffer::Poke(int offset, int type, RValue* value)
{
    if (offset < 0 || !IsKnownType(type)) {
        return;
    }
    EncodedValue encoded{};
    if (!EncodeValue(type, value, &encoded)) {
        return;
    }
    auto at = static_cast<uint32_t>(offset);
    if (kind == buffer_wrap) {
        if (size == 0) {
            return;
        }
        at %= size;
        for (uint32_t i = 0; i < encoded.length; ++i) {
            data[(static_cast<uint64_t>(at) + i) % size] = encoded.pointer[i];
        }
    } else {
        // A value that does not fit whole is dropped; Poke never grows a buffer, not even a grow
        // buffer.
        if (static_cast<uint64_t>(at) + encoded.length > size) {
            return;
        }
        std::memcpy(data + at, encoded.pointer, encoded.length);
    }
    // A value that wrapped round counts up to the end of the buffer: four bytes at offset 6 of an
    // 8-byte buffer give 10, which is capped to 8.
    RaiseUsed(static_cast<uint64_t>(at) + encoded.length);
}

void IBuffer::Resize(uint32_t newSize)
{
    if (newSize > BUFFER_MAX_SIZE) {
        return;
    }
    // The new block is obtained and filled before the old one is freed, so a failed allocation
    // leaves the buffer as it was. The block comes cleared, so added bytes read as zero.
    void* block = MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(newSize) + alignment);
    if (block == nullptr) {
        return;
    }
    uint8_t* newData = AlignedStart(block, alignment);
    if (data != nullptr) {
        std::memcpy(newData, data, std::min(size, newSize));
    }
    if (ownsData && dataBlock != nullptr) {
        MEMORY_FREE(dataBlock);
    }
    // The new block is this buffer's own, whatever the old memory was.
    dataBlock = block;
    ownsData = true;
    blockLength = newSize + alignment;
    data = newData;
    size = newSize;
    // A position that no longer lies inside the buffer goes back to the start, together with its
    // phase.
    if (position >= size) {
        position = 0;
        wrapPhase = 0;
    }
    // The used part reaches at least to the position and is cut to the new size when the buffer
    // shrinks.
    usedSize = std::min(std::max(usedSize, position), size);
}

int IBuffer::WriteString(const char* text)
{
    // A null text is written as the one byte of kMissingText plus the terminator, so a reader can
    // tell it from an empty string.
    RValue_SetStringConst(&scratch, text != nullptr ? text : kMissingText);
    int result = Write(BUFFER_TYPE_STRING, &scratch);
    // Lets go of the caller's text, which may not live as long as the buffer.
    RValue_SetUndefined(&scratch);
    return result;
}

bool IBuffer::WriteNumber(int32_t type, RValue number)
{
    return Write(type, &number) == BUFFER_OK;
}

bool IBuffer::WriteText(const char* text)
{
    return WriteString(text) == BUFFER_OK;
}

bool IBuffer::ReadField(int32_t type, RValue* result)
{
    // A text without its terminator reads as the rest of the buffer and leaves the position past the end.
    return Read(type, result) == BUFFER_OK && position <= size;
}

bool IBuffer::PeekWord(uint32_t* word)
{
    // Read aligns, advances and may wrap, so both position and phase are put back, whether or not
    // the read worked.
    const uint32_t savedPosition = position;
    const uint32_t savedPhase = wrapPhase;
    RValue value = RValue_MakeUndefined();
    const bool read = Read(BUFFER_TYPE_U32, &value) == BUFFER_OK;
    position = savedPosition;
    wrapPhase = savedPhase;
    if (read) {
        *word = static_cast<uint32_t>(value.i64);
    }
    return read;
}

char* IBuffer::ReadString()
{
    Read(BUFFER_TYPE_STRING, &scratch);
    char* copy = nullptr;
    // A failed read leaves a number in scratch, and the function then returns null. An empty
    // string in the buffer gives an empty copy instead. The copy belongs to the caller and does
    // not depend on scratch, which is cleared below.
    if (scratch.Kind() == KIND_STRING) {
        const char* text = RValue_StringText(&scratch);
        copy = String_Duplicate(text != nullptr ? text : "");
    }
    RValue_SetUndefined(&scratch);
    return copy;
}

bool IBuffer::GrowExact(uint64_t newSize)
{
    // This never shrinks: a size already reached counts as success.
    if (newSize <= size) {
        return true;
    }
    if (newSize > BUFFER_MAX_SIZE) {
        return false;
    }
    // Spare room is used only in a block this buffer owns. The block length includes the alignment
    // padding, so that is added to the wanted size too. A buffer without memory has block length 0
    // and always takes this branch.
    if (!ownsData || static_cast<uint64_t>(blockLength) < newSize + alignment) {
        // Takes spare room but shows only the requested size. Growing from 100 to 120 obtains 200
        // bytes, so a later growth to 180 happens in place, without another copy.
        uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(newSize, 2 * static_cast<uint64_t>(size)),
                                               BUFFER_MAX_SIZE);
        // Only the joining bytes are cleared: the old ones are copied over and the spare room is cleared
        // when it joins (below), so clearing the whole block would touch every byte twice.
        void* block = MEMORY_ALLOC(capacity + alignment);
        if (block == nullptr) {
            return false;
        }
        uint8_t* newData = AlignedStart(block, alignment);
        const uint32_t kept = data != nullptr ? size : 0;
        if (kept > 0) {
            std::memcpy(newData, data, kept);
        }
        std::memset(newData + kept, 0, static_cast<size_t>(newSize - kept));
        if (ownsData && dataBlock != nullptr) {
            MEMORY_FREE(dataBlock);
        }
        dataBlock = block;
        ownsData = true;
        blockLength = static_cast<uint32_t>(capacity + alignment);
        data = newData;
    } else {
        // Bytes that join the buffer read as zero, whatever the spare room held.
        std::memset(data + size, 0, static_cast<size_t>(newSize - size));
    }
    size = static_cast<uint32_t>(newSize);
    if (position >= size) {
        position = 0;
        wrapPhase = 0;
    }
    usedSize = std::min(std::max(usedSize, position), size);
    return true;
}

void IBuffer::Fill(int offset, int fillSize, int type, RValue* value, int stride, bool zeroGaps)
{
    EncodedValue encoded{};
    // The value is encoded once and the same bytes are repeated for each element.
    if (size == 0 || !IsKnownType(type) || !EncodeValue(type, value, &encoded, true)) {
        return;
    }
    int64_t start = offset;
    int64_t length = fillSize < 0 ? size : fillSize;
    if (kind == buffer_wrap) {
        // The double remainder makes negative offsets count from the end: -3 in a 10-byte buffer
        // starts at 7. The length is not cut here, so a wrap fill may go round more than once.
        start = ((start % size) + size) % size;
    } else {
        if (start < 0 || start >= size) {
            return;
        }
        length = std::min<int64_t>(length, size - start);
    }
    // A stride shorter than the value cuts the element, so a 4-byte value with stride 2 writes its
    // first two bytes. Elements then never overlap, and the next start never lies before the
    // cursor.
    int64_t element = stride > 0 ? std::min<int64_t>(encoded.length, stride) : encoded.length;
    // An element of length 0, as from an empty text, would never move the cursor on and the loop
    // would not end.
    if (element == 0 || length < element) {
        return;
    }
    const int64_t end = start + length;
    const int64_t align = alignment;
    // Null bytes stand for zeros. The remainder wraps offsets that run past the end; outside wrap
    // buffers the range already stops at the size.
    auto put = [&](int64_t at, const uint8_t* bytes, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            data[(at + i) % size] = bytes != nullptr ? bytes[i] : 0;
        }
    };
    int64_t cursor = start;
    for (int64_t k = 0;; ++k) {
        // Element starts sit on the stride from the offset, or on alignment multiples counted from the
        // buffer's start.
        int64_t next = stride > 0 ? start + k * stride : (cursor + align - 1) / align * align;
        // The gap up to the next start is passed (and zeroed) even when no element follows; an
        // element that would not fit leaves the rest untouched.
        int64_t gapEnd = std::min(next, end);
        if (zeroGaps) {
            put(cursor, nullptr, gapEnd - cursor);
        }
        cursor = gapEnd;
        // The loop's only exit. With alignment 4, no stride, 2-byte values and 10 bytes from
        // offset 0, elements go to 0, 4 and 8; the next start, 12, ends the fill with the cursor
        // at 10.
        if (next + element > end) {
            break;
        }
        put(next, encoded.pointer, element);
        cursor = next + element;
    }
    // In a wrap buffer the cursor can pass the size, which means that the last byte was reached.
    // The buffer's own position is not moved by a fill.
    RaiseUsed(cursor >= size ? size : static_cast<uint64_t>(cursor));
}
