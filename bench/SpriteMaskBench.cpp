// Benchmarks of collision-mask rasterising: a 2048 x 2048 frame's mask against a plain alpha-threshold pass over the same pixels.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A large frame, as big as a texture page commonly is, with about half of its pixels solid.
constexpr int32_t kSide = 2048;
constexpr uint32_t kTolerance = 0x7Fu << 24;

std::vector<uint32_t> FramePixels()
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
    std::mt19937 random(58);
    for (uint32_t& pixel : pixels) {
        pixel = random();
    }
    return pixels;
}

void BM_SpriteRasteriseMask(benchmark::State& state)
{
    const std::vector<uint32_t> pixels = FramePixels();
    CSprite sprite;
    sprite.width = kSide;
    sprite.height = kSide;
    sprite.bbox[2] = static_cast<float>(kSide - 1);
    sprite.bbox[3] = static_cast<float>(kSide - 1);
    if (!sprite.AllocateOwnedMasks(1)) {
        state.SkipWithError("no mask");
        return;
    }
    for (auto _ : state) {
        sprite.RasteriseMask(nullptr, sprite.ownedMasks[0], pixels.data(), pixels.size() * 4, SPRITE_MASK_PRECISE,
                             kTolerance);
        benchmark::DoNotOptimize(sprite.ownedMasks[0].bits);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteRasteriseMask)->Unit(benchmark::kMillisecond);

// The same bits by the plainest loop: one threshold test per pixel, eight pixels to a byte.
void BM_SpriteRasteriseMask_Anchor(benchmark::State& state)
{
    const std::vector<uint32_t> pixels = FramePixels();
    std::vector<uint8_t> bits(static_cast<size_t>(kSide) * kSide / 8);
    for (auto _ : state) {
        for (size_t i = 0; i < bits.size(); ++i) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 8; ++k) {
                byte = static_cast<uint8_t>(byte | (((pixels[i * 8 + k] & 0xFF000000u) > kTolerance ? 0x80u : 0u) >> k));
            }
            bits[i] = byte;
        }
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteRasteriseMask_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Two 256 x 256 masks laid over each other at unit scale whose solid pixels never meet (the test
// scans the whole overlap): a in the even columns, b in the odd ones.
constexpr int32_t kMaskSide = 256;

void PaintColumns(CSprite& sprite, uint8_t pattern)
{
    sprite.width = kMaskSide;
    sprite.height = kMaskSide;
    sprite.frameCount = 1;
    sprite.bbox[2] = static_cast<float>(kMaskSide - 1);
    sprite.bbox[3] = static_cast<float>(kMaskSide - 1);
    if (sprite.AllocateOwnedMasks(1)) {
        std::fill(sprite.ownedMasks[0].bits, sprite.ownedMasks[0].bits + sprite.ownedMasks[0].size, pattern);
    }
}

void SpriteAgainstSprite(benchmark::State& state, float angle, uint8_t patternB)
{
    CSprite a;
    CSprite b;
    PaintColumns(a, 0xAA);
    PaintColumns(b, patternB);
    if (a.ownedMasks == nullptr || b.ownedMasks == nullptr) {
        state.SkipWithError("no mask");
        return;
    }
    const float box[4] = {0, 0, kMaskSide - 1, kMaskSide - 1};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.PreciseSpriteInt(0, box, 0, 0, 1, 1, angle, &b, 0, box, 0, 0, 1, 1, 0));
    }
}

void BM_SpritePreciseSpriteInt(benchmark::State& state)
{
    SpriteAgainstSprite(state, 0.0f, 0x55);
}
BENCHMARK(BM_SpritePreciseSpriteInt)->Unit(benchmark::kMicrosecond);

// Reported only: the rotated path maps every sample through the rotation and the scales (b is clear,
// so every sample of the overlap is looked up in a).
void BM_SpritePreciseSpriteIntRotated(benchmark::State& state)
{
    SpriteAgainstSprite(state, 30.0f, 0x00);
}
BENCHMARK(BM_SpritePreciseSpriteIntRotated)->Unit(benchmark::kMicrosecond);

// The same bits read by a plain loop over the overlap.
void BM_SpritePreciseSpriteInt_Anchor(benchmark::State& state)
{
    std::vector<uint8_t> a(kMaskSide * kMaskSide / 8, 0xAA);
    std::vector<uint8_t> b(kMaskSide * kMaskSide / 8, 0x55);
    constexpr int32_t stride = kMaskSide / 8;
    for (auto _ : state) {
        bool hit = false;
        for (int32_t y = 0; y < kMaskSide && !hit; ++y) {
            for (int32_t x = 0; x < kMaskSide && !hit; ++x) {
                const int32_t at = y * stride + x / 8;
                const int shift = 7 - x % 8;
                hit = ((a[at] >> shift) & 1) != 0 && ((b[at] >> shift) & 1) != 0;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_SpritePreciseSpriteInt_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
