// The convex hull of an opaque 256 x 256 frame against a brute-force hull of the same candidate points.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/SpriteInfoBuiltins.h"
#include "Files/Graphics/CBitmap32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A frame as large as common sprites' frames; every pixel opaque, so every row gives two candidates.
constexpr int32_t kSide = 256;
constexpr uint32_t kOpaque = 0xFF336699u;

// The candidates the hull code takes from such a frame: per row, bottom first, its right then its left end.
std::vector<float> Candidates()
{
    std::vector<float> points;
    for (int32_t y = kSide - 1; y >= 0; --y) {
        points.insert(points.end(), {static_cast<float>(kSide - 1), static_cast<float>(y), 0.0f, static_cast<float>(y)});
    }
    return points;
}

void BM_SpriteConvexHull(benchmark::State& state)
{
    CBitmap32 bitmap;
    bitmap.InitFilled(kSide, kSide, 0);
    std::fill(bitmap.GetPixels(), bitmap.GetPixels() + kSide * kSide, kOpaque);
    CBitmap32* frames[] = {&bitmap};
    const int32_t index = Sprite_AddNew("spr_bench_hull");
    CSprite* sprite = Sprite_Get(index);
    sprite->frameCount = 1;
    sprite->bitmapCount = 1;
    sprite->bitmaps = frames;
    sprite->bbox[2] = static_cast<float>(kSide - 1);
    sprite->bbox[3] = static_cast<float>(kSide - 1);
    std::vector<HullPoint> hull;
    for (auto _ : state) {
        Sprite_GetConvexHull(hull, index, -1, 0);
        benchmark::DoNotOptimize(hull.data());
    }
    if (hull.size() != 4) {
        state.SkipWithError("the hull of a square has four corners");
    }
    sprite->bitmaps = nullptr;
    sprite->bitmapCount = 0;
    Sprite_Delete(index);
}
BENCHMARK(BM_SpriteConvexHull)->Unit(benchmark::kMicrosecond);

// Brute force: a candidate pair is a hull edge when no other candidate lies on its outer side.
void BM_SpriteConvexHull_Anchor(benchmark::State& state)
{
    const std::vector<float> points = Candidates();
    const size_t n = points.size() / 2;
    for (auto _ : state) {
        size_t edges = 0;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const float ax = points[2 * i], ay = points[2 * i + 1];
                const float dx = points[2 * j] - ax, dy = points[2 * j + 1] - ay;
                bool outer = true;
                for (size_t k = 0; k < n && outer; ++k) {
                    outer = dx * (points[2 * k + 1] - ay) - dy * (points[2 * k] - ax) <= 0.0f;
                }
                edges += outer ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(edges);
    }
}
BENCHMARK(BM_SpriteConvexHull_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
