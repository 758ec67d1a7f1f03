// EmbeddedTextureTable: the table of images built into the program (written at build time by tools/ParticleShapes).
#pragma once

#include <cstdint>

// The table's layout: a u32 entry count, then per entry its size in bytes and its offset from the
// table's start (u32 each, little-endian); the images start at EMBEDDED_TEXTURE_IMAGES_START, each on
// a multiple of EMBEDDED_TEXTURE_ALIGNMENT.
constexpr uint32_t EMBEDDED_TEXTURE_IMAGES_START = 256;
constexpr uint32_t EMBEDDED_TEXTURE_ALIGNMENT = 128;
// Entries: 0 an opaque white 64 x 64 image, 1..14 the particle shapes 0..13, 15 the debug overlay's
// 256 x 128 image, 16 a 64 x 64 PNG.
constexpr uint32_t EMBEDDED_TEXTURE_ENTRY_COUNT = 17;
constexpr uint32_t EMBEDDED_TEXTURE_FIRST_SHAPE = 1;
constexpr uint32_t EMBEDDED_TEXTURE_OVERLAY = 15;

extern const uint8_t kEmbeddedTextureTable[];
extern const uint32_t kEmbeddedTextureTableSize;
