// CStream: growth, little-endian values, texts, hex text and the zlib inflate loop.
#include "Files/Support/Support_Stream.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Inflate works through windows of this many bytes for both input and output.
constexpr uint32_t kInflateWindow = 16384;
// The largest buffer holds 0x7FFFFFFF bytes; inflating more than that can go nowhere.
constexpr uint64_t kDefaultInflateLimit = 0x7FFFFFFF;
constexpr char kHexDigits[] = "0123456789ABCDEF";

struct StreamState {
    uint64_t inflateLimit = kDefaultInflateLimit;
};

StreamState s_stream;

// Any character that is not a hex digit gives -1, the terminating zero included, which is what
// ends the scan in LoadFromHex.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

uint64_t ZInflate_OutputLimit()
{
    return s_stream.inflateLimit;
}

void ZInflate_SetOutputLimit(uint64_t limit)
{
    s_stream.inflateLimit = limit;
}

void ZInflate_ResetForTests()
{
    s_stream = StreamState{};
}

CStream::CStream(int64_t initialLength)
{
    if (initialLength > 0) {
        m_data = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(initialLength)));
        // A failed allocation leaves an empty stream, so the length never promises bytes that a
        // null block lacks.
        m_length = m_data != nullptr ? initialLength : 0;
    }
}

CStream::~CStream()
{
    if (m_external == 0 && m_data != nullptr) {
        MEMORY_FREE(m_data);
    }
    m_data = nullptr;
    m_length = 0;
}

void CStream::SetExternal(uint8_t* data, int64_t length)
{
    // A block the stream owns is released before its pointer is replaced; a foreign one is simply
    // forgotten.
    if (m_external == 0 && m_data != nullptr) {
        MEMORY_FREE(m_data);
    }
    m_external = 1;
    m_data = data;
    m_length = data != nullptr ? length : 0;
    m_position = 0;
}

// Makes room for count bytes at the position. m_length is the size of the block, so growth shows
// at once in GetLength, while the position marks how far writing has come.
bool CStream::Reserve(int64_t count)
{
    if (m_length - m_position >= count) {
        return true;
    }
    // Doubling keeps repeated small writes from reallocating each time. With length 10 and
    // position 8, 4 more bytes give max(20, 12) = 20; an empty stream gets just the 4.
    int64_t grown = std::max(2 * m_length, m_position + count);
    uint8_t* block;
    if (m_external != 0) {
        // Foreign memory is copied into a block of our own rather than reallocated.
        block = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(grown)));
        if (block != nullptr && m_data != nullptr) {
            std::memcpy(block, m_data, static_cast<size_t>(m_length));
        }
    } else {
        block = static_cast<uint8_t*>(MEMORY_REALLOC(m_data, static_cast<uint64_t>(grown)));
    }
    // On failure no member has changed yet, so the stream keeps its block, length and position.
    if (block == nullptr) {
        return false;
    }
    // Whichever way the block was obtained, the stream owns it from here on and the destructor
    // frees it.
    m_external = 0;
    m_data = block;
    m_length = grown;
    return true;
}

int32_t CStream::Write(const void* bytes, int32_t count)
{
    // Reserve is tested last, so a rejected call cannot grow the stream.
    if (bytes == nullptr || count < 1 || !Reserve(count)) {
        return 0;
    }
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
    return count;
}

void CStream::WriteInt32(int32_t value)
{
    Write(&value, sizeof value);
}

void CStream::WriteInt64(int64_t value)
{
    Write(&value, sizeof value);
}

void CStream::WriteDouble(double value)
{
    Write(&value, sizeof value);
}

void CStream::WriteString(const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // The length word is signed 32-bit, so longer texts are cut to INT32_MAX bytes. "abc" takes 7
    // bytes: 3, 0, 0, 0 and the three letters.
    auto stored = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    WriteInt32(stored);
    Write(text, stored);
}

int32_t CStream::Read(void* destination, int32_t count)
{
    // A negative count stays negative through the minimum and is turned away by the test below.
    int64_t take = std::min<int64_t>(count, m_length - m_position);
    if (destination == nullptr || take < 1) {
        return 0;
    }
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    return static_cast<int32_t>(take);
}

namespace {

// One fixed-size value; bytes the stream lacks read as zero.
template <typename T>
T ReadValue(CStream& stream)
{
    // The zero start value supplies the bytes a short read leaves out: with only 01 02 left, a
    // 32-bit read gives 0x0201 = 513.
    T value{};
    stream.Read(&value, sizeof value);
    return value;
}

}  // namespace

int32_t CStream::ReadInt32()
{
    return ReadValue<int32_t>(*this);
}

int64_t CStream::ReadInt64()
{
    return ReadValue<int64_t>(*this);
}

double CStream::ReadDouble()
{
    return ReadValue<double>(*this);
}

void CStream::ReadString(char** text)
{
    *text = nullptr;
    auto length = static_cast<uint32_t>(ReadInt32());
    // A hostile length word cannot make the block larger than the bytes that are there.
    int64_t take = std::min<int64_t>(length, m_length - m_position);
    if (length == 0 || take < 0) {
        return;
    }
    // The cleared extra byte becomes the terminator, since the read below fills only the first
    // take bytes.
    auto* block = static_cast<char*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(take) + 1));
    if (block == nullptr) {
        return;
    }
    Read(block, static_cast<int32_t>(take));
    *text = block;
}

int32_t CStream::Seek(int32_t offset, int32_t base)
{
    // The sum is formed in 64 bits, so no 32-bit offset can overflow it before the clamp.
    int64_t target;
    switch (base) {
    case 0: target = offset; break;
    case 1: target = m_position + offset; break;
    case 2: target = m_length + offset; break;
    default: return static_cast<int32_t>(m_position);
    }
    // A position before the block or past its end would make reads copy memory that is not ours.
    m_position = std::clamp<int64_t>(target, 0, m_length);
    return static_cast<int32_t>(m_position);
}

int32_t CStream::ToHex(char** text)
{
    *text = nullptr;
    if (m_position <= 0) {
        return static_cast<int32_t>(m_position);
    }
    // Two digits for each byte and one terminator. The position sets the amount, not m_length,
    // which may include unused room after growth.
    auto* out = static_cast<char*>(MEMORY_ALLOC(2 * static_cast<uint64_t>(m_position) + 1));
    if (out == nullptr) {
        return 0;
    }
    for (int64_t i = 0; i < m_position; ++i) {
        out[2 * i] = kHexDigits[m_data[i] >> 4];
        out[2 * i + 1] = kHexDigits[m_data[i] & 0xF];
    }
    out[2 * m_position] = 0;
    *text = out;
    return static_cast<int32_t>(m_position);
}

void CStream::LoadFromHex(const char* text)
{
    if (text == nullptr || *text == 0) {
        return;
    }
    size_t pairs = 0;
    // The first test fails on the terminator, so the second never reads past it. An odd last digit
    // is dropped: "A1B" holds one pair.
    while (HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) {
        ++pairs;
    }
    // A text without a leading pair leaves this null and so empties the stream, whereas a null or
    // empty text returned above without touching it.
    uint8_t* block = nullptr;
    if (pairs > 0) {
        // The new block is obtained before the old one is released, so a failed allocation keeps
        // the present contents.
        block = static_cast<uint8_t*>(MEMORY_ALLOC(pairs));
        if (block == nullptr) {
            return;
        }
    }
    for (size_t i = 0; i < pairs; ++i) {
        block[i] = static_cast<uint8_t>((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
    }
    if (m_external == 0 && m_data != nullptr) {
        MEMORY_FREE(m_data);
    }
    m_external = 0;
    m_data = block;
    m_length = static_cast<int64_t>(pairs);
    m_position = 0;
}

// Wraps or copies the compressed bytes in a temporary input stream and lets Inflate fill the
// output. The caller owns the returned stream and deletes it.
CStream* CStream::ZDecompressStream()
{
    auto* output = new CStream(0);
    CStream input(0);
    auto length = static_cast<uint32_t>(ReadInt32());
    if (length != 0) {
        // The view covers only the bytes that are really there.
        int64_t present = std::min<int64_t>(length, m_length - m_position);
        input.SetExternal(m_data + m_position, present);
        // Stepping over the compressed bytes lets the caller go on reading whatever follows them.
        m_position += present;
    } else {
        // A stream already at its end comes here too, because the length then reads as zero; it is
        // taken from its first byte.
        m_position = 0;
        input.Write(m_data, static_cast<int32_t>(std::min<int64_t>(m_length, INT32_MAX)));
        // Write left the input's position at its end, where Inflate would find nothing to read.
        input.m_position = 0;
        m_position = m_length;
    }
    DebugConsole->Output("ZDecompressStream %d\n", static_cast<int32_t>(length));
    if (Inflate(&input, output) != 0) {
        delete output;
        return nullptr;
    }
    DebugConsole->Output("Done ZDecompressStream\n");
    output->m_position = 0;
    return output;
}

void* CStream::ZAlloc(void* /*opaque*/, unsigned int items, unsigned int size)
{
    // Widening items first keeps the product from wrapping at 32 bits.
    return MEMORY_ALLOC(static_cast<uint64_t>(items) * size);
}

void CStream::ZFree(void* /*opaque*/, void* block)
{
    MEMORY_FREE(block);
}

// Feeds the source to zlib window by window and empties each output window into the destination.
// Bytes written before a failure stay there, so the caller must discard the destination on a
// nonzero result.
int32_t CStream::Inflate(CStream* source, CStream* destination)
{
    z_stream stream{};
    stream.zalloc = ZAlloc;
    stream.zfree = ZFree;
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        return code;
    }
    uint8_t in[kInflateWindow];
    uint8_t out[kInflateWindow];
    uint64_t produced = 0;
    bool ended = false;
    int32_t result = 0;
    while (!ended && result == 0) {
        int32_t got = source->Read(in, kInflateWindow);
        if (got == 0) {
            break;
        }
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(got);
        // A full output window may mean that more is pending, so the same input is drained before
        // the next read. An output of 40000 bytes leaves in pieces of 16384, 16384 and 7232.
        do {
            stream.next_out = out;
            stream.avail_out = kInflateWindow;
            code = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is left out on purpose: it only says that no progress was possible, as
            // when the last output exactly filled the window. The count is then 0 and the loop
            // goes on to fetch input.
            if (code == Z_NEED_DICT || code == Z_DATA_ERROR || code == Z_MEM_ERROR || code == Z_STREAM_ERROR) {
                result = code == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
                break;
            }
            auto count = static_cast<int32_t>(kInflateWindow - stream.avail_out);
            produced += static_cast<uint32_t>(count);
            // The check precedes the write, so no byte of a window that crosses the limit reaches
            // the destination. Exactly the limit still passes.
            if (produced > ZInflate_OutputLimit()) {
                result = Z_DATA_ERROR;
                break;
            }
            if (count > 0 && destination->Write(out, count) != count) {
                result = Z_ERRNO;
                break;
            }
            ended = code == Z_STREAM_END;
        } while (!ended && stream.avail_out == 0);
    }
    inflateEnd(&stream);
    if (result != 0) {
        return result;
    }
    // Input that runs out before zlib reports the end of the stream is truncated, and counts as
    // bad data although no call failed.
    return ended ? 0 : Z_DATA_ERROR;
}
