// Benchmarks of collision-mask rasterising: a 2048 x 2048 frame's mask against a plain alpha-threshold pass over the same pixels.
#include "Files/AssetModel/Sprite/CSprite.h"

#include <benchmark/benchmark.h>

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
