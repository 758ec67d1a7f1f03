// PNG pages for the game's data file: 8-bit RGBA images in stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <vector>

// An RGBA image, rows top to bottom.
struct GameImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The PNG file of the image: signature, IHDR, one IDAT of stored blocks, IEND.
std::vector<uint8_t> GamePng_Encode(const GameImage& image);
