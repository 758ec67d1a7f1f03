// IBuffer: a block of raw bytes with a position, an alignment and a kind that decides what happens at its end.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// The Windows headers define CopyMemory as a macro; the buffer has a method of that name.
#undef CopyMemory

// Buffer kinds: what a buffer does at its end.
enum BufferKind : uint32_t {
    buffer_fixed = 0,    // refuses to go past its end
    buffer_grow = 1,     // enlarges itself
    buffer_wrap = 2,     // continues at its start
    buffer_fast = 3,     // one byte at a time, no alignment
    buffer_vbuffer = 4,  // behaves as fixed
};

// Result codes.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_ERROR = -1;         // bad type, missing text, size past the limit, read past the end
constexpr int32_t BUFFER_NO_ROOM = -2;       // the end of a buffer that cannot grow
constexpr int32_t BUFFER_TYPE_REFUSED = -4;  // a type the operation does not take
// The number a failed Read leaves in its result value.
constexpr double BUFFER_READ_FAILED_VALUE = -3.0;

// Largest buffer size: sizes and offsets are 32-bit signed values for scripts.
constexpr uint32_t BUFFER_MAX_SIZE = 0x7FFFFFFF;

// Seek bases.
constexpr int32_t BUFFER_SEEK_START = 0;
constexpr int32_t BUFFER_SEEK_RELATIVE = 1;
constexpr int32_t BUFFER_SEEK_END = 2;

// Fixed byte size of a data type: 1, 2, 4 or 8; 0 for strings, texts and unknown types.
int32_t Buffer_SizeOfType(int32_t type);

// A buffer is a value stream: its data types (BUFFER_TYPE_...) are the stream's field types.
class IBuffer : public ValueStream {
public:
    // An empty grow buffer (no data, alignment 1) that its first write or load enlarges.
    IBuffer();
    // size zero-filled bytes of a new block, aligned to the alignment (see Buffer_Alignment).
    IBuffer(int size, int kind, int alignment);
    // A buffer over existing memory; freed with the buffer only when ownsData is set.
    IBuffer(void* memory, int size, int kind, int alignment, bool ownsData);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Virtual operations, in table order.
    virtual ~IBuffer();
    // Converts value to the type and writes it at the aligned position, advancing the position.
    virtual int Write(int type, RValue* value);
    // count raw bytes at the position (type 1 only), without alignment.
    virtual int WriteArray(int type, const uint8_t* bytes, int count);
    // Reads one value of the type at the aligned position into result and advances; a failed read
    // leaves the number -3 in result.
    virtual int Read(int type, RValue* result);
    // Moves the position from the start, by an offset, or back from the end; returns it.
    virtual int Seek(int base, int offset);
    // Reads at an offset without moving the position; out-of-range offsets leave result alone.
    virtual void Peek(int offset, int type, RValue* result);
    // Writes at an offset without moving the position; out-of-range writes do nothing.
    virtual void Poke(int offset, int type, RValue* value);
    // Writes the range over the used size as a whole file in the save area; an empty range writes an
    // empty file. True when the file was written.
    virtual bool Save(const char* name, int offset, int size);
    // Reads a file (save area first, then the bundle) into the buffer at destOffset; true once a
    // file was read, even when nothing could be copied. Web addresses are refused.
    virtual bool Load(const char* name, int sourceOffset, int sourceSize, int destOffset);
    // The Base64 text of the range over the used size as a string value.
    virtual void Base64Encode(RValue* result, int offset, int size);
    // Decodes the text into the buffer at destOffset; false when it decodes to nothing.
    virtual bool Base64Decode(const char* text, int destOffset, int size);
    // Lowercase hex digests and the CRC of the range over the size (cycling in a wrap buffer).
    virtual void MD5(RValue* result, int offset, int size);
    virtual void SHA1(RValue* result, int offset, int size);
    virtual void CRC32(RValue* result, int offset, int size);
    // Reallocates to size bytes (kept bytes copied, new ones zero); nothing changes when it fails.
    virtual void Resize(uint32_t newSize);
    // Copies a range of this buffer's whole size into destination; with skipUnused nothing is copied
    // when no used byte lies in the range.
    virtual void Copy(int sourceOffset, int size, IBuffer* destination, int destOffset, bool skipUnused);
    // Repeats the value over a range: at every stride, or at alignment multiples for stride <= 0.
    virtual void Fill(int offset, int size, int type, RValue* value, int stride, bool zeroGaps);
    // A new memory-manager block (the caller's) with the zlib stream of the range over the used
    // size, or null.
    virtual void* Compress(int offset, int size, uint32_t* outLength);
    // A new memory-manager block (the caller's) with the used bytes inflated, or null.
    virtual void* Decompress(uint32_t* outLength);

    // Copies a byte range of any memory (this buffer's own block included) into the buffer; the
    // destination offset after the copy, or -1.
    int CopyMemory(const void* source, int sourceLength, int sourceOffset, int size, int destOffset, bool grow,
                   bool destWraps, bool sourceWraps);
    // Stream-style raw access at the position, without alignment; the bytes moved.
    uint32_t WriteRaw(const void* bytes, int elementSize, int count);
    uint32_t ReadRaw(void* bytes, int elementSize, int count);

    // Writes the text (null writes the one-character text 0x04) as a string value.
    int WriteString(const char* text);
    // Reads a string value: a heap copy of its text (free with MEMORY_FREE), or null when the value
    // read is not a string.
    char* ReadString();

    // The stream the script core saves values through: fields as Write and Read lay them out. A
    // string read that ran past the end (no terminator) counts as failed.
    bool WriteNumber(int32_t type, RValue number) override;
    bool WriteText(const char* text) override;
    bool ReadField(int32_t type, RValue* result) override;
    bool PeekWord(uint32_t* word) override;
    // Bytes from the position to the end (0 when the position is at or past it).
    uint32_t BytesLeft() const override { return position < size ? size - position : 0; }

    // Fields, in this order.
    void* dataBlock = nullptr;   // the block from the memory manager, or the memory given
    uint32_t blockLength = 0;    // size + alignment
    uint8_t* data = nullptr;     // first byte: the block rounded up to the alignment
    uint32_t size = 0;           // usable bytes
    uint32_t alignment = 1;      // a power of two, 1 to 512
    uint32_t kind = buffer_grow;
    uint32_t position = 0;       // next sequential read or write; may lie past the size
    uint32_t usedSize = 0;       // high-water mark of bytes written, never above the size
    uint32_t wrapPhase = 0;      // alignment phase of a wrap buffer: sizes wrapped over, mod alignment
    RValue scratch;              // WriteString and ReadString go through it
    bool ownsData = true;
    int32_t refCount = 0;        // readers that keep it alive: pending asynchronous loads, audio sounds and queued ranges

protected:
    // Moves the position up to the alignment (counted with the wrap phase); a wrap buffer then
    // brings it back inside its size.
    void AlignPosition();
    // The position of a wrap buffer reduced below the size, advancing the phase.
    void WrapPosition();
    // Grows a grow buffer so that end bytes fit (doubling from 4); false when it cannot.
    bool GrowToFit(uint64_t end);
    // Raises the used size to end (never above the size).
    void RaiseUsed(uint64_t end);
    // Sets the size to exactly newSize for the raw growths, keeping spare room in the block so a run
    // of small writes does not copy the whole buffer each time; false when it cannot.
    bool GrowExact(uint64_t newSize);
    // A range over the used size: offset and length, length 0 when empty.
    void UsedRange(int offset, int size, uint32_t* start, uint32_t* length) const;
    // Feeds the range over the size (cycling in a wrap buffer) to a consumer in contiguous chunks.
    template <typename Consume>
    void ForEachSizeChunk(int offset, int size, Consume consume) const;
};

// Copies between two plain memory blocks with the wrap rules of IBuffer::CopyMemory (no growth, no used
// size); the destination end offset or -1.
int Buffer_CopyWrapped(void* destination, int destLength, const void* source, int sourceLength, int sourceOffset,
                       int size, int destOffset, bool destWraps, bool sourceWraps);

// The alignment a buffer gets for a request: the lowest nine bits rounded up to a power of two
// (1 for 0 or 1), so 3 gives 4, 300 gives 512, 512 gives 1 and 600 gives 128.
uint32_t Buffer_Alignment(int requested);
