// Sprite drawing benchmarks on a real device: instances drawn through the sprite code against the bare entry emitter, and a tiled nine-slice from its cache against a rebuild per draw.
#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Sprite/NineSliceDraw.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <memory>
#include <vector>

namespace {

// A busy room's worth of instances with a sprite and no Draw event, all on screen.
constexpr int kInstances = 10000;
constexpr int32_t kPageSide = 16;
// The nine-slice panel's drawn size: a 2-pixel centre repeated over it makes thousands of tiles.
constexpr float kPanelWidth = 200.0f;
constexpr float kPanelHeight = 120.0f;

int32_t BenchPage()
{
    static int32_t page = -1;
    if (page < 0) {
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFFFFFFFF);
        page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                 static_cast<uint32_t>(pixels.size() * 4), 6, 0);
    }
    return page;
}

// A one-frame sprite on the page, left in the table while the benchmark runs.
struct BenchSprite {
    BenchSprite()
    {
        Sprite_ListenForDeletes();
        entry = TPageEntry{0, 0, kPageSide, kPageSide, 0, 0, kPageSide, kPageSide, kPageSide, kPageSide,
                           static_cast<int16_t>(BenchPage())};
        list[0] = &entry;
        index = Sprite_AddNew("spr_bench_draw");
        sprite = Sprite_Get(index);
        sprite->tpes = list;
        sprite->frameCount = 1;
        sprite->width = kPageSide;
        sprite->height = kPageSide;
        sprite->xorigin = kPageSide / 2;
        sprite->yorigin = kPageSide / 2;
        sprite->ComputeBoundingRadius();
    }
    ~BenchSprite()
    {
        sprite->tpes = nullptr;
        sprite->SetNineSlice(nullptr);
        // The table gets its slot back, so that runs leave it as they found it.
        if (!Sprite_RemoveLast(index)) {
            Sprite_Delete(index);
        }
    }
    BenchSprite(const BenchSprite&) = delete;
    BenchSprite& operator=(const BenchSprite&) = delete;

    TPageEntry entry{};
    TPageEntry* list[1]{};
    int32_t index = -1;
    CSprite* sprite = nullptr;
};

float InstanceX(int i)
{
    return static_cast<float>(8 + i % (kBenchTargetSide - 16));
}

float InstanceY(int i)
{
    return static_cast<float>(8 + (i / (kBenchTargetSide - 16)) % (kBenchTargetSide - 16));
}

std::vector<std::unique_ptr<CInstance>> MakeInstances(int32_t sprite)
{
    std::vector<std::unique_ptr<CInstance>> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<CInstance>(InstanceX(i), InstanceY(i), 0, -1, false));
        instances.back()->spriteIndex = sprite;
    }
    return instances;
}

void BM_SpriteDrawForInstance(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSprite bench;
    GR_SpriteCulling_SetOn(true);
    std::vector<std::unique_ptr<CInstance>> instances = MakeInstances(bench.index);
    for (auto _ : state) {
        for (auto& instance : instances) {
            Sprite_DrawForInstance(*bench.sprite, instance.get());
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SpriteDrawForInstance)->Unit(benchmark::kMicrosecond);

// The anchor: the same quads, read from the same instances, handed straight to the entry emitter
// (so both sides pay for reaching the instances).
void BM_SpriteDrawForInstance_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSprite bench;
    std::vector<std::unique_ptr<CInstance>> instances = MakeInstances(bench.index);
    const float origin = static_cast<float>(kPageSide / 2);
    for (auto _ : state) {
        for (auto& instance : instances) {
            const CInstance& i = *instance;
            GR_TPE_Draw(&bench.entry, origin, origin, i.x, i.y, i.imageXScale, i.imageYScale, i.imageAngle, i.imageBlend,
                        i.imageAlpha);
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SpriteDrawForInstance_Anchor)->Unit(benchmark::kMicrosecond);

// Argument 1: the cache is marked dirty before every draw, so each draw tessellates again.
void NineSliceTiled(benchmark::State& state, bool rebuild)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchSprite bench;
    auto* settings = new CNineSliceData();
    settings->enabled = 1;
    settings->left = settings->right = settings->top = settings->bottom = (kPageSide - 2) / 2;
    settings->tilemode[4] = 1;
    bench.sprite->SetNineSlice(settings);
    for (auto _ : state) {
        if (rebuild) settings->cacheDirty = 1;
        NineSlice_Draw(*settings, 20, 20, kPanelWidth, kPanelHeight, 0, 0xFFFFFF, 1, 0, *bench.sprite, false);
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
}

void BM_NineSliceTiled(benchmark::State& state)
{
    NineSliceTiled(state, false);
}
BENCHMARK(BM_NineSliceTiled)->Unit(benchmark::kMicrosecond);

void BM_NineSliceTiled_Anchor(benchmark::State& state)
{
    NineSliceTiled(state, true);
}
BENCHMARK(BM_NineSliceTiled_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
