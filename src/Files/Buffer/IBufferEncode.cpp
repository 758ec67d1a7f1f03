// IBuffer: digests, CRC, Base64 and zlib compression of byte ranges.
#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/MD5.h"
#include "Files/Buffer/SHA1.h"
#include "Files/Support/Base64.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The inflated output starts at twice the input, and at least this many bytes.
constexpr uint64_t kFirstInflateCapacity = 8192;
// Compressed output room: the input plus one percent plus a header, trailer and block margin.
constexpr uint64_t kCompressPercent = 100;
constexpr uint64_t kCompressMargin = 12;
// The inflated output block grows by this factor: each growth is a fresh block and a copy, so fewer,
// larger steps keep highly compressible data close to a single presized inflate.
constexpr uint64_t kInflateGrowthFactor = 4;

}  // namespace

// In a wrap buffer the range may be longer than the size: size 8, offset 6 and range 12 give
// chunks of 2, 8 and 2 bytes. Other kinds are clipped to the end and give at most one chunk. The
// consumer is not called for an empty range.
template <typename Consume>
void IBuffer::ForEachSizeChunk(int offset, int rangeSize, Consume consume) const
{
    if (size == 0) {
        return;
    }
    int64_t length = rangeSize < 0 ? size : rangeSize;
    int64_t at;
    if (kind == buffer_wrap) {
        at = ((static_cast<int64_t>(offset) % size) + size) % size;
    } else {
        // An offset past the end is moved to the last byte, so such a range still covers one byte
        // unless its size is 0.
        at = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(size) - 1);
        length = std::min<int64_t>(length, size - at);
    }
    while (length > 0) {
        int64_t n = std::min<int64_t>(length, size - at);
        consume(data + at, static_cast<uint32_t>(n));
        length -= n;
        at = 0;
    }
}

void IBuffer::MD5(RValue* result, int offset, int rangeSize)
{
    // An empty buffer leaves result untouched, unlike CRC32, which still stores a number.
    if (result == nullptr || size == 0) {
        return;
    }
    MD5Context context;
    MD5Init(&context);
    // The context carries over from chunk to chunk, so a range that wraps gives the same digest as
    // the same bytes in one piece.
    ForEachSizeChunk(offset, rangeSize, [&](const uint8_t* bytes, uint32_t n) { MD5Update(&context, bytes, n); });
    MD5Final(&context);
    // 32 hex digits and the terminator.
    char text[33];
    MD5_DigestText(&context, text);
    RValue_SetString(result, text);
}

void IBuffer::SHA1(RValue* result, int offset, int rangeSize)
{
    if (result == nullptr || size == 0) {
        return;
    }
    SHA1Context context;
    SHA1Reset(&context);
    ForEachSizeChunk(offset, rangeSize, [&](const uint8_t* bytes, uint32_t n) {
        SHA1Input(&context, bytes, static_cast<int32_t>(n));
    });
    SHA1Result(&context);
    // 40 hex digits and the terminator.
    char text[41];
    SHA1_DigestText(&context, text);
    RValue_SetString(result, text);
}

void IBuffer::CRC32(RValue* result, int offset, int rangeSize)
{
    if (result == nullptr) {
        return;
    }
    // The value for no bytes is the seed that each chunk continues from, and it is also the result
    // when the range is empty.
    uint32_t crc = CRC32_Buffer(nullptr, 0);
    ForEachSizeChunk(offset, rangeSize, [&](const uint8_t* bytes, uint32_t n) {
        crc = CRC32_Continue(crc, bytes, static_cast<int>(n));
    });
    // A double holds every 32-bit unsigned value exactly, so the CRC is not rounded or made
    // negative.
    RValue_SetReal(result, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* result, int offset, int rangeSize)
{
    if (result == nullptr) {
        return;
    }
    uint32_t start = 0;
    uint32_t length = 0;
    UsedRange(offset, rangeSize, &start, &length);
    // Room for 4 characters per started group of 3 bytes plus the terminator: 4 bytes give 16 / 3
    // + 4 = 9, exactly 8 characters and the terminator. The 64-bit product keeps large lengths
    // from overflowing.
    uint64_t room = 4 * static_cast<uint64_t>(length) / 3 + 4;
    char* text = nullptr;
    // A text past the longest string a value can hold is given as the empty string.
    if (length > 0 && room <= REFSTRING_LENGTH_MASK) {
        text = static_cast<char*>(MEMORY_ALLOC(room));
    }
    // An empty range, a failed allocation and a failed encoding all end in the empty string, so
    // result is set in each case.
    if (text != nullptr && Base64_Encode(data + start, static_cast<int>(length), text, static_cast<int64_t>(room))) {
        RValue_SetString(result, text);
    } else {
        RValue_SetString(result, "");
    }
    if (text != nullptr) {
        MEMORY_FREE(text);
    }
}

bool IBuffer::Base64Decode(const char* text, int destOffset, int copySize)
{
    if (text == nullptr) {
        return false;
    }
    int decoded = Base64_DecodedSize(text);
    if (decoded < 1) {
        return false;
    }
    void* block = MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(decoded));
    if (block == nullptr) {
        return false;
    }
    Base64_Decode(text, static_cast<uint64_t>(decoded), block, false);
    // The copy's own result is not passed on: the method returns true once the text has decoded,
    // even if the destination offset was refused.
    CopyMemory(block, decoded, 0, copySize, destOffset, kind == buffer_grow || size == 0, kind == buffer_wrap,
               false);
    MEMORY_FREE(block);
    return true;
}

void* IBuffer::Compress(int offset, int rangeSize, uint32_t* outLength)
{
    if (outLength != nullptr) {
        *outLength = 0;
    }
    uint32_t start = 0;
    uint32_t length = 0;
    UsedRange(offset, rangeSize, &start, &length);
    if (length == 0) {
        return nullptr;
    }
    // For 1000 bytes this is 1000 + 10 + 12 = 1022. Output that does not fit makes compress return
    // an error, and the caller gets null.
    uint64_t room = length + length / kCompressPercent + kCompressMargin;
    auto* out = static_cast<uint8_t*>(MEMORY_ALLOC(room));
    if (out == nullptr) {
        return nullptr;
    }
    // Goes in as the room available and comes back as the compressed length.
    uLongf written = static_cast<uLongf>(room);
    int code = compress(out, &written, data + start, length);
    if (code != Z_OK) {
        MEMORY_FREE(out);
        return nullptr;
    }
    void* shrunk = MEMORY_REALLOC(out, written);
    if (outLength != nullptr) {
        *outLength = static_cast<uint32_t>(written);
    }
    // If the block could not be shrunk, the larger one is handed out; the length reported is the
    // same.
    return shrunk != nullptr ? shrunk : out;
}

// outLength must not be null here, while Compress accepts null.
void* IBuffer::Decompress(uint32_t* outLength)
{
    *outLength = 0;
    if (data == nullptr || usedSize < 1) {
        return nullptr;
    }
    z_stream stream{};
    stream.zalloc = CStream::ZAlloc;
    stream.zfree = CStream::ZFree;
    stream.next_in = data;
    // All the input is supplied at once and never refilled, so running out of it means that the
    // stream is cut short.
    stream.avail_in = usedSize;
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        DebugConsole->Output("inflateInit failed with error:%d\n", code);
        return nullptr;
    }
    const uint64_t limit = ZInflate_OutputLimit();
    // 1000 used bytes start with 8192, 10000 with 20000. The one byte above the limit lets the
    // loop tell a stream of exactly the limit, which is accepted, from a longer one.
    uint64_t capacity = std::min(std::max<uint64_t>(2 * static_cast<uint64_t>(usedSize), kFirstInflateCapacity), limit + 1);
    auto* out = static_cast<uint8_t*>(MEMORY_ALLOC(capacity));
    const char* failure = nullptr;
    if (out == nullptr) {
        code = Z_MEM_ERROR;
        // Any non-null failure skips or ends the loop, so inflateEnd below still releases the zlib
        // state.
        failure = "";
    }
    while (failure == nullptr) {
        // Set again on each pass, because a growth may move the block; total_out is the count of
        // bytes already written.
        stream.next_out = out + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
        code = inflate(&stream, Z_NO_FLUSH);
        if (code == Z_STREAM_END && stream.total_out <= limit) {
            break;
        }
        // A full block of limit + 1 bytes stops here, so the growth below always starts from a
        // smaller capacity and really adds room.
        if (code == Z_STREAM_END || (stream.avail_out == 0 && stream.total_out > limit)) {
            code = Z_BUF_ERROR;
            failure = "output larger than the largest buffer";
        } else if (code != Z_OK && code != Z_BUF_ERROR) {
            // Z_BUF_ERROR only says that inflate could not progress. Whether output room is left
            // then tells missing input from a full block.
            failure = stream.msg != nullptr ? stream.msg : "";
        } else if (stream.avail_out != 0) {
            // Input used up before the end of the stream: cut short.
            code = Z_BUF_ERROR;
            failure = "unexpected end of stream";
        } else {
            // Geometric growth keeps highly compressible data linear.
            uint64_t grown = std::min(kInflateGrowthFactor * capacity, limit + 1);
            // No clearing: inflate writes every byte that is handed out.
            auto* bigger = static_cast<uint8_t*>(MemoryManager::Realloc(out, grown, __FILE__, __LINE__, false));
            // On failure out still names the old block, which is freed after the loop.
            if (bigger == nullptr) {
                code = Z_MEM_ERROR;
                failure = "";
            } else {
                out = bigger;
                capacity = grown;
            }
        }
    }
    inflateEnd(&stream);
    if (failure != nullptr) {
        DebugConsole->Output("inflate failed with error:%d %s\n", code, failure);
        if (out != nullptr) {
            MEMORY_FREE(out);
        }
        return nullptr;
    }
    *outLength = static_cast<uint32_t>(stream.total_out);
    // The block keeps its full capacity, so only the first outLength bytes are meaningful.
    return out;
}
