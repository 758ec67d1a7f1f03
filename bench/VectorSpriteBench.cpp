// Vector shapes: a 10,000-triangle shape drawn from the cache's device mesh against the CPU path, and the per-frame prune over 10,000 live entries.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteVectorDraw.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorLoad.h"
#include "Harness/VectorPayloadWriter.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <memory>
#include <vector>

namespace {

// Draws per iteration and the grid of the shape: 100 x 50 cells of two triangles.
constexpr int kDraws = 1000;
// Draws per batcher frame: a frame keeps every vertex buffer it filled until the next one begins,
// and a grid drawn on the processor fills about 1 MB of them, so the thousand draws run as ten
// frames of 100 MB rather than one of a gigabyte.
constexpr int kDrawsPerFrame = 100;
constexpr int kColumns = 100;
constexpr int kRows = 50;
// Live entries of the prune benchmark.
constexpr int kEntries = 10000;

uint64_t g_Frame = 5000;

// An SVG sprite of one shape: a grid of 10,000 solid triangles over 200 x 100 pixels.
std::unique_ptr<CSprite> GridSprite()
{
    VectorSubshapeWords sub;
    sub.fill = 0;
    for (int y = 0; y <= kRows; ++y) {
        for (int x = 0; x <= kColumns; ++x) {
            sub.fillVertices.push_back(2.0f * static_cast<float>(x));
            sub.fillVertices.push_back(2.0f * static_cast<float>(y));
        }
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const auto at = static_cast<uint32_t>(y * (kColumns + 1) + x);
            const uint32_t below = at + kColumns + 1;
            sub.fillTriangles.insert(sub.fillTriangles.end(), {at, at + 1, below, at + 1, below + 1, below});
        }
    }
    VectorShapeWords shape = VectorWriter_Square(0, 0, 1, 1, 0xFF336699u);
    shape.groups[0].subshapes = {sub};
    SvgWords svg;
    svg.frameMap = {0};
    svg.shapes = {shape};
    const std::vector<uint8_t> bytes = VectorWriter_Bytes(VectorWriter_Svg(svg, 4));
    Sprite_ListenForDeletes();
    DataReader reader("bench", bytes.data(), bytes.size());
    auto sprite = std::make_unique<CSprite>();
    sprite->kind = SPRITE_KIND_SVG;
    if (!Sprite_LoadSVG(*sprite, reader, 0, 0, 0, 4, 0)) {
        return nullptr;
    }
    return sprite;
}

void DrawGrid(benchmark::State& state, int32_t limit)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    VectorCache_DropAll(true);
    VectorCache_SetClock([] { return g_Frame; });
    VectorCache_Settings().limit = limit;
    std::unique_ptr<CSprite> sprite = GridSprite();
    if (sprite == nullptr) {
        state.SkipWithError("the shape did not load");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            Sprite_DrawSVG(*sprite, 0, 0, 0, static_cast<float>(i % 50), 10, 1, 1, 0, 0xFFFFFF, 1);
            if ((i + 1) % kDrawsPerFrame == 0) {
                VertexBuilder_Flush();
                VertexBuilder_BeginFrame();
            }
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
        BenchDevice_Wait();  // the device's share of each path is timed too
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    sprite.reset();
    VectorCache_DropAll(true);
    VectorCache_SetClock(nullptr);
}

// Each draw: one matrix change, one flush and one buffer draw.
void BM_VectorShapeDraw(benchmark::State& state)
{
    DrawGrid(state, 0x2000000);
}
BENCHMARK(BM_VectorShapeDraw)->Unit(benchmark::kMillisecond);

// The anchor: the same draws transformed on the CPU into the batch.
void BM_VectorShapeDraw_Anchor(benchmark::State& state)
{
    DrawGrid(state, 0);
}
BENCHMARK(BM_VectorShapeDraw_Anchor)->Unit(benchmark::kMillisecond);

// 10,000 entries all used this frame: nothing is due, and the prune stops at the first.
void BM_VectorCachePruneFrame(benchmark::State& state)
{
    VectorCache_DropAll(true);
    VectorCache_SetClock([] { return g_Frame; });
    std::vector<VectorShape> shapes(kEntries);
    const int32_t add[4] = {};
    for (int k = 0; k < kEntries; ++k) {
        const int32_t multiply[4] = {k & 0xFF, k >> 8, 0, 0};
        const VectorCacheKeyValues key = VectorCache_MakeKey(multiply, add, false);
        VectorCache_Find(shapes[static_cast<size_t>(k)], key, 0.0f);
        VectorCache_Insert(shapes[static_cast<size_t>(k)], key, 0.0f, nullptr, 3, 48);
    }
    for (auto _ : state) {
        VectorCache_PruneFrame();
    }
    if (VectorCache_EntryCount() != kEntries) {
        state.SkipWithError("an entry was pruned");
    }
    for (VectorShape& shape : shapes) {
        VectorCache_ReleaseShape(shape);
    }
    VectorCache_DropAll(true);
    VectorCache_SetClock(nullptr);
}
BENCHMARK(BM_VectorCachePruneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
