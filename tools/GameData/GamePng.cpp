// PNG pages for the game's data file: 8-bit RGBA images in stored (uncompressed) deflate blocks.
#include "GamePng.h"

#include "Files/Support/CRC32.h"

#include <algorithm>
#include <string>

namespace {

// A stored deflate block holds at most this many bytes (its length field is 16 bits).
constexpr size_t STORED_BLOCK_LIMIT = 65535;
// zlib's Adler-32 modulus.
constexpr uint32_t ADLER_MODULUS = 65521;
// IHDR: bit depth 8, colour type 6 (RGBA), deflate, adaptive filters, no interlace.
constexpr uint8_t PNG_DEPTH = 8;
constexpr uint8_t PNG_COLOUR_RGBA = 6;

void PutU32BE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data)
{
    PutU32BE(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(tag, tag + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The runner's CRC leaves the register uninverted; PNG wants it inverted.
    PutU32BE(out, ~CRC32_Continue(0xFFFFFFFFu, body.data(), static_cast<int>(body.size())));
}

uint32_t Adler32(const std::vector<uint8_t>& bytes)
{
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % ADLER_MODULUS;
        b = (b + a) % ADLER_MODULUS;
    }
    return (b << 16) | a;
}

// zlib stream of stored blocks over the raw bytes.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32K window, check bits for no preset dictionary
    size_t at = 0;
    do {
        const size_t length = std::min(STORED_BLOCK_LIMIT, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    PutU32BE(out, Adler32(raw));
    return out;
}

}  // namespace

std::vector<uint8_t> GamePng_Encode(const GameImage& image)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32BE(header, static_cast<uint32_t>(image.width));
    PutU32BE(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {PNG_DEPTH, PNG_COLOUR_RGBA, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    // Every row with filter 0 (none).
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.rgba.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}
