// DDS images: the header as the texture code reads it and the payload after it, checked against the levels it names.
#include "Files/Graphics_API/DDS_Main.h"

#include "Files/Graphics_API/ImageDecode.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Header words (u32 index into the file; word 0 is the magic).
constexpr int kWordHeaderSize = 1;
constexpr int kWordHeight = 3;
constexpr int kWordWidth = 4;
constexpr int kWordMipCount = 7;
constexpr int kWordReserved0 = 8;
constexpr int kWordReserved1 = 9;
constexpr int kWordFormatSize = 19;
constexpr int kWordFormatFlags = 20;
constexpr int kWordFourCC = 21;
// Word 32 starts at byte 128, right after the 4-byte magic and the 124-byte header, so it exists
// only in files with the longer DX10 header.
constexpr int kWordDxgiFormat = 32;

constexpr uint32_t kHeaderSizeValue = 124;
constexpr uint32_t kFormatSizeValue = 32;
constexpr uint32_t kFormatFlagFourCC = 4;
constexpr uint32_t kDxgiBC7 = 98;
constexpr int32_t kFormatBC3 = 5;
constexpr int32_t kFormatBC7 = 16;
// BC3 and BC7 both store a 4 x 4 block in 16 bytes.
constexpr uint64_t kBlockBytes = 16;
// More levels than any side of 32 bits can halve through.
constexpr uint32_t kMaxLevels = 32;

// Does no bounds check; Parse compares the size with the header length before it reads words.
uint32_t Word(const uint8_t* data, int index)
{
    return Image_ReadU32(data + index * 4);
}

uint64_t LevelBytes(uint64_t width, uint64_t height)
{
    // A partly covered block still takes a full 16 bytes: 5 x 5 pixels need 2 x 2 blocks, 64
    // bytes. With sides up to INT32_MAX the product fits in 64 bits.
    return ((width + 3) / 4) * ((height + 3) / 4) * kBlockBytes;
}

// Bytes every named level needs (at least one level); each level halves, rounding up.
uint64_t BytesForLevels(uint64_t width, uint64_t height, uint32_t mipCount)
{
    // A count of 0 is read as one level, and the cap keeps a huge count in the header from driving
    // the loop.
    const uint32_t levels = mipCount < 1 ? 1 : (mipCount > kMaxLevels ? kMaxLevels : mipCount);
    uint64_t total = 0;
    // An 8 x 8 image with 3 levels needs 64 + 16 + 16 = 96 bytes. Rounding up keeps each side at 1
    // or more, so levels past the smallest still cost one block each.
    for (uint32_t i = 0; i < levels; ++i) {
        total += LevelBytes(width, height);
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return total;
}

struct DdsHeader {
    uint32_t width, height, mipCount, headerBytes, reserved0, reserved1;
    int32_t format;
};

bool Parse(const uint8_t* data, uint32_t size, DdsHeader* h)
{
    if (data == nullptr || size < kDDSHeaderBytes || memcmp(data, "DDS ", 4) != 0) return false;
    // The flags must equal the FourCC bit exactly; a file with further bits set is refused.
    if (Word(data, kWordHeaderSize) != kHeaderSizeValue || Word(data, kWordFormatSize) != kFormatSizeValue ||
        Word(data, kWordFormatFlags) != kFormatFlagFourCC) {
        return false;
    }
    const uint32_t fourCC = Word(data, kWordFourCC);
    h->headerBytes = kDDSHeaderBytes;
    if (memcmp(&fourCC, "DXT5", 4) == 0) {
        h->format = kFormatBC3;
    } else if (memcmp(&fourCC, "DX10", 4) == 0) {
        // The longer header needs its own size check before word 32 is read, because the first
        // check covers only the shorter one.
        if (size < kDDSDx10HeaderBytes || Word(data, kWordDxgiFormat) != kDxgiBC7) return false;
        h->format = kFormatBC7;
        h->headerBytes = kDDSDx10HeaderBytes;
    } else {
        return false;
    }
    h->height = Word(data, kWordHeight);
    h->width = Word(data, kWordWidth);
    h->mipCount = Word(data, kWordMipCount);
    h->reserved0 = Word(data, kWordReserved0);
    h->reserved1 = Word(data, kWordReserved1);
    // The upper limits let DDS_ReadHeader return these values as int32_t without a change of sign.
    if (h->width == 0 || h->height == 0 || h->width > INT32_MAX || h->height > INT32_MAX || h->mipCount > INT32_MAX) {
        return false;
    }
    // The subtraction can't wrap, since the size was checked against the chosen header length
    // above. Extra bytes after the last level are accepted.
    return size - h->headerBytes >= BytesForLevels(h->width, h->height, h->mipCount);
}

}  // namespace

bool DDS_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, int32_t* mipCount,
                    int32_t* format, uint32_t* reserved0, uint32_t* reserved1)
{
    DdsHeader h = {};
    // On failure no output is written. The first four pointers are required, while the two
    // reserved ones may be null.
    if (!Parse(data, size, &h)) return false;
    *width = static_cast<int32_t>(h.width);
    *height = static_cast<int32_t>(h.height);
    *mipCount = static_cast<int32_t>(h.mipCount);
    *format = h.format;
    if (reserved0 != nullptr) *reserved0 = h.reserved0;
    if (reserved1 != nullptr) *reserved1 = h.reserved1;
    return true;
}

uint32_t DDS_PayloadBytes(const uint8_t* data, uint32_t size)
{
    DdsHeader h = {};
    // 0 clearly means "not valid", because an accepted image has at least one 16-byte block. The
    // count includes any bytes after the last level.
    return Parse(data, size, &h) ? size - h.headerBytes : 0;
}

// The copy is as long as DDS_PayloadBytes reports, and the caller releases it with DDS_FreeData.
// Null stands for both a refused image and a failed allocation.
uint8_t* DDS_CopyPayload(const uint8_t* data, uint32_t size)
{
    DdsHeader h = {};
    if (!Parse(data, size, &h)) return nullptr;
    const uint32_t bytes = size - h.headerBytes;
    auto* block = static_cast<uint8_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, false));
    if (block != nullptr) memcpy(block, data + h.headerBytes, bytes);
    return block;
}

void DDS_FreeData(void* data)
{
    if (data != nullptr) MEMORY_FREE(data);
}
