// Test images made with the real encoders (libpng, libjpeg-turbo, giflib, bzip2) and by hand (QOI, DDS).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A PNG of any colour type: rows hold the samples as libpng expects them for that type and depth.
struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes samples;            // height rows of packed samples (16-bit samples big-endian)
    Bytes palette;            // RGB triples for colour type 3
    Bytes transparency;       // tRNS alphas for colour type 3
};
Bytes Fixture_EncodePng(const PngSpec& spec);
// An 8-bit RGBA PNG of the given pixels.
Bytes Fixture_EncodeRgbaPng(int width, int height, const Bytes& rgba);

// JPEG through libjpeg-turbo: components 1 (grey), 3 (RGB) or 4 (CMYK); samples interleaved.
Bytes Fixture_EncodeJpeg(int width, int height, int components, const Bytes& samples, int quality);
// libjpeg-turbo's own decode of it, as RGBA the way the runner lays it out (grey and RGB opaque, four
// components copied).
Bytes Fixture_DecodeJpegReference(const Bytes& jpeg, int* width, int* height);

// A GIF through giflib with one image placed at (left, top) on the screen; transparentIndex < 0 writes
// no graphics control extension; localMap puts the palette on the image instead of the screen.
struct GifSpec {
    int screenWidth = 1;
    int screenHeight = 1;
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    Bytes indexes;            // width x height colour indexes
    Bytes palette;            // RGB triples (a power of two of them)
    int transparentIndex = -1;
    bool localMap = false;
};
Bytes Fixture_EncodeGif(const GifSpec& spec);

// The engine's QOI variant: a header and a chunk stream given as bytes.
Bytes Fixture_QoiImage(int width, int height, const Bytes& chunks);
// Every pixel as a full colour chunk (a valid stream for any RGBA pixels).
Bytes Fixture_QoiOfPixels(int width, int height, const Bytes& rgba);
// The compressed form around a plain image; statedSize 0 states the real size.
Bytes Fixture_QoiCompressed(int outerWidth, int outerHeight, const Bytes& plain, uint32_t statedSize = 0);

// A DDS header (128 or 148 bytes with a DX10 extension) and payload bytes of zeros.
Bytes Fixture_Dds(uint32_t width, uint32_t height, uint32_t mipCount, const char* fourCC, uint32_t dxgiFormat,
                  uint32_t payloadBytes);

// Pixels of a pattern: each pixel's bytes differ with its position.
Bytes Fixture_Pattern(int width, int height);

// What a decoder gave: its RGBA pixels copied out, the size it wrote and whether it succeeded.
struct Decoded {
    Bytes pixels;
    int32_t width = -1;
    int32_t height = -1;
    bool ok = false;
};
// Copies a decoder's width x height RGBA block (null on failure) and frees it.
Decoded Fixture_Take(uint8_t* pixels, int32_t width, int32_t height);
