// The engine's QOI image variant ("fioq") and its bzip2-compressed form ("2zoq"): decoding from memory.
#include "Files/Graphics_API/QOI_Main.h"

#include "Platform/MemoryManager.h"

#include <bzlib.h>

#include <cstring>

namespace {

// The colour hash table of the chunk stream.
constexpr int kTableSize = 64;
// The longest chunk: a colour chunk with all four channels.
constexpr uint64_t kMaxChunkBytes = 5;
// Long runs count from past the longest short run.
constexpr uint32_t kLongRunBase = 32;

// Combines two bytes low byte first, so the result doesn't depend on the machine's byte order or
// on p being aligned: bytes 2C 01 give 0x012C, which is 300.
uint32_t ReadU16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

struct Pixel {
    uint8_t r, g, b, a;
};

// Channels are folded with XOR and cut to six bits, so different colours can share a slot and the
// later one replaces the earlier. An encoder must use the same formula, because index chunks name
// a slot directly.
int Slot(const Pixel& p)
{
    return (p.r ^ p.g ^ p.b ^ p.a) & (kTableSize - 1);
}

// Sign-extends the low bits of a field.
int Signed(uint32_t value, int bits)
{
    // Shifting left first drops the bits above the field, so callers may pass a whole byte with
    // neighbouring fields still in it. For two bits, 3 becomes -1, 2 becomes -2, and 1 stays 1.
    const int shift = 32 - bits;
    return static_cast<int32_t>(value << shift) >> shift;
}

// Decodes count pixels from the chunk stream; false when the stream ends first.
bool DecodeChunks(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t count)
{
    // The table starts as transparent black while the running pixel starts as opaque black. That
    // first pixel isn't entered in the table, so an index chunk for slot 63 reads transparent
    // black until a colour chunk fills the slot.
    Pixel table[kTableSize] = {};
    Pixel px = {0, 0, 0, 255};
    uint64_t at = 0;
    uint64_t written = 0;
    while (written < count) {
        if (at >= inSize) return false;
        const uint32_t b = in[at++];
        uint64_t repeat = 0;
        // An index chunk replaces the running pixel but leaves the table alone, since the colour
        // is already there.
        if ((b & 0xC0) == 0x00) {
            px = table[b & 0x3F];
        } else if ((b & 0xE0) == 0x40) {
            // The short run repeats the running pixel: 0x45 gives repeat 5, so six pixels are
            // written with the one added below.
            repeat = b & 0x1F;
        } else if ((b & 0xE0) == 0x60) {
            if (at >= inSize) return false;
            // Thirteen bits of length follow on from the short form: bytes 61 02 give 258 + 32 =
            // 290 repeats, so 291 pixels.
            repeat = (((b & 0x1F) << 8) | in[at++]) + kLongRunBase;
        } else {
            if ((b & 0xC0) == 0x80) {
                // Two-bit steps from -2 to 1 per channel, with alpha kept. Byte 0x9B adds 1 to
                // red, -2 to green and -1 to blue; the cast back to a byte makes sums wrap modulo
                // 256.
                px.r = static_cast<uint8_t>(px.r + Signed(b >> 4, 2));
                px.g = static_cast<uint8_t>(px.g + Signed(b >> 2, 2));
                px.b = static_cast<uint8_t>(px.b + Signed(b, 2));
            } else if ((b & 0xE0) == 0xC0) {
                if (at >= inSize) return false;
                const uint32_t gb = in[at++];
                px.r = static_cast<uint8_t>(px.r + Signed(b, 5));
                px.g = static_cast<uint8_t>(px.g + Signed(gb >> 4, 4));
                px.b = static_cast<uint8_t>(px.b + Signed(gb, 4));
            } else if ((b & 0xF0) == 0xE0) {
                // The index is never past inSize here, so the subtraction can't wrap below zero.
                if (inSize - at < 2) return false;
                const uint32_t bits = ((b & 0x0F) << 16) | (static_cast<uint32_t>(in[at]) << 8) | in[at + 1];
                at += 2;
                px.r = static_cast<uint8_t>(px.r + Signed(bits >> 15, 5));
                px.g = static_cast<uint8_t>(px.g + Signed(bits >> 10, 5));
                px.b = static_cast<uint8_t>(px.b + Signed(bits >> 5, 5));
                px.a = static_cast<uint8_t>(px.a + Signed(bits, 5));
            } else {
                // The low four bits say which channels follow as whole bytes, red in bit 3 down to
                // alpha in bit 0. Channels without a bit keep their previous value, so 0xF1 is
                // followed by an alpha byte alone.
                uint8_t* channels[4] = {&px.r, &px.g, &px.b, &px.a};
                for (int i = 0; i < 4; ++i) {
                    if (!(b & (8u >> i))) continue;
                    if (at >= inSize) return false;
                    *channels[i] = in[at++];
                }
            }
            // Colour chunks alone reach this store; runs and index chunks bypass it. Moving it out
            // of the branch would change what later index chunks find.
            table[Slot(px)] = px;
        }
        // A run never writes past the image: it is cut to the pixels left.
        uint64_t n = 1 + repeat;
        if (n > count - written) n = count - written;
        for (uint64_t i = 0; i < n; ++i) memcpy(out + (written + i) * kImageBytesPerPixel, &px, 4);
        written += n;
    }
    return true;
}

// Decodes a plain image into a block of at least its size.
bool DecodePlain(const uint8_t* data, uint64_t size, uint8_t* out, int32_t* width, int32_t* height)
{
    const int32_t w = static_cast<int32_t>(ReadU16(data + 4));
    const int32_t h = static_cast<int32_t>(ReadU16(data + 6));
    // The caller must have checked that size covers the header, or the subtraction would wrap.
    // Widening before the multiplication matters because 65535 x 65535 doesn't fit in 32 signed
    // bits.
    if (!DecodeChunks(data + kQOIHeaderBytes, size - kQOIHeaderBytes, out, static_cast<uint64_t>(w) * h)) return false;
    *width = w;
    *height = h;
    return true;
}

// The compressed form: a bzip2 stream holding a complete plain image no larger than the outer one.
bool DecodeCompressed(const uint8_t* data, uint32_t size, uint8_t* out, int32_t* width, int32_t* height)
{
    const uint64_t outerW = ReadU16(data + 4);
    const uint64_t outerH = ReadU16(data + 6);
    const uint64_t stated = Image_ReadU32(data + 8);
    // No honest inner image is larger than its header plus the longest chunk per pixel.
    const uint64_t bound = kQOIHeaderBytes + outerW * outerH * kMaxChunkBytes;
    if (stated < kQOIHeaderBytes || stated > bound) return false;
    auto* inner = static_cast<uint8_t*>(MemoryManager::AllocBlock(stated, __FILE__, __LINE__, false));
    if (inner == nullptr) return false;
    // Goes in as the capacity of the block and comes back as the number of bytes unpacked, which
    // may be less than stated.
    unsigned int innerSize = static_cast<unsigned int>(stated);
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(inner), &innerSize,
                                                  const_cast<char*>(reinterpret_cast<const char*>(data + kQOIHeaderBytes)),
                                                  size - kQOIHeaderBytes, 1, 0);
    bool ok = result == BZ_OK && innerSize >= kQOIHeaderBytes && Image_ReadU32(inner) == kQOIMagicPlain;
    if (ok) {
        // The output block was sized from the outer header, so the inner image must fit within it
        // on both sides. A smaller one is accepted: its rows are packed at the inner width, and
        // the inner size is what the caller gets.
        const uint64_t w = ReadU16(inner + 4);
        const uint64_t h = ReadU16(inner + 6);
        ok = w > 0 && h > 0 && w <= outerW && h <= outerH && DecodePlain(inner, innerSize, out, width, height);
    }
    MEMORY_FREE(inner);
    return ok;
}

// Adapts QOI_Decode to the signature the job queue expects; the unnamed flag is dropped here.
uint8_t* DecodeForJob(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool)
{
    return QOI_Decode(data, size, width, height);
}

}  // namespace

bool QOI_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (data == nullptr || size < kQOIHeaderBytes) return false;
    const uint32_t magic = Image_ReadU32(data);
    if (magic != kQOIMagicPlain && magic != kQOIMagicCompressed) return false;
    *width = static_cast<int32_t>(ReadU16(data + 4));
    *height = static_cast<int32_t>(ReadU16(data + 6));
    return true;
}

uint8_t* QOI_Decode(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    int32_t w = -1;
    int32_t h = -1;
    *width = *height = -1;
    // Sizes go to locals first, so the caller's values stay -1 on each failing path and change
    // only once the pixels are complete.
    if (!QOI_ReadHeader(data, size, &w, &h)) return nullptr;
    uint8_t* pixels = Image_AllocPixels(w, h, false);
    if (pixels == nullptr) return nullptr;
    const bool ok = Image_ReadU32(data) == kQOIMagicPlain ? DecodePlain(data, size, pixels, &w, &h)
                                                     : DecodeCompressed(data, size, pixels, &w, &h);
    if (!ok) {
        Image_FreePixels(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

bool QOI_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool flag)
{
    return Image_SubmitDecode(DecodeForJob, data, size, callback, user, priority, flag);
}
