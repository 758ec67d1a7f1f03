// Renderer benchmarks on a real device: batched 1-pixel quads against one Map and Draw per quad, state set and restore, flushes, entry quads.
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <cstring>
#include <vector>

namespace {

// Quads drawn per benchmark iteration; a frame's worth of small sprites.
constexpr int kQuadsPerIteration = 2000;
// The frame budget the quad counts are reported against, in seconds.
constexpr double kFrameSeconds = 0.0167;

void WriteQuad(VertexColour* v, int i)
{
    const float x = static_cast<float>(i % kBenchTargetSide);
    const float y = static_cast<float>((i / kBenchTargetSide) % kBenchTargetSide);
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(i);
    v[0] = {x, y, 0, c};
    v[1] = {x + 1, y, 0, c};
    v[2] = {x, y + 1, 0, c};
    v[3] = {x + 1, y, 0, c};
    v[4] = {x + 1, y + 1, 0, c};
    v[5] = {x, y + 1, 0, c};
}

void ReportQuadRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kQuadsPerIteration);
    state.counters["quads_per_frame"] = benchmark::Counter(
        static_cast<double>(kQuadsPerIteration) * kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument 1: each iteration waits until the device has drawn the quads (rasterising included);
// 0: only the submission is timed, the device's work overlapping the next iteration.
void BM_BatchedQuads(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    const bool wait = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerIteration; ++i) {
            WriteQuad(static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6)), i);
        }
        VertexBuilder_Flush();
        if (wait) BenchDevice_Wait();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    ReportQuadRate(state);
}
BENCHMARK(BM_BatchedQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same quads, each written with its own Map and drawn with its own Draw.
void BM_BatchedQuads_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    ID3D11Device* device = GR_D3D_Device().device;
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    D3D11_BUFFER_DESC desc = {6 * kStrideColour, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    device->CreateBuffer(&desc, nullptr, &buffer);
    VertexBuilder_Flush();
    const bool wait = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerIteration; ++i) {
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            WriteQuad(static_cast<VertexColour*>(mapped.pData), i);
            context->Unmap(buffer, 0);
            GR_D3D_DrawBatch(kPrimTriangleList, 6, 0, kStrideColour, buffer);
        }
        if (wait) BenchDevice_Wait();
    }
    BenchDevice_Wait();
    buffer->Release();
    ReportQuadRate(state);
}
BENCHMARK(BM_BatchedQuads_Anchor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A state changed and put back between two requests: no flush, no device work.
void BM_StateSetAndRestore(benchmark::State& state)
{
    RenderStateManager& m = g_RenderStateManager;
    for (auto _ : state) {
        m.SetRenderState(RS_SrcBlend, 2);
        m.SetRenderState(RS_SrcBlend, 5);
        benchmark::DoNotOptimize(m.AnythingDirty());
    }
}
BENCHMARK(BM_StateSetAndRestore);

// One quad flushed with the blend group rebuilt each time, against the same flush with clean state.
void FlushOneQuad(benchmark::State& state, bool rebuildBlend)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    uint32_t mode = 5;
    for (auto _ : state) {
        if (rebuildBlend) {
            mode = mode == 5 ? 2 : 5;
            g_RenderStateManager.SetRenderState(RS_SrcBlend, mode);
            g_RenderStateManager.ApplyDirtyStates();
        }
        WriteQuad(static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6)), 0);
        VertexBuilder_Flush();
    }
    BenchDevice_Wait();
    VertexBuilder_BeginFrame();
}

void BM_FlushRebuildingBlend(benchmark::State& state)
{
    FlushOneQuad(state, true);
}
BENCHMARK(BM_FlushRebuildingBlend);

void BM_FlushRebuildingBlend_Anchor(benchmark::State& state)
{
    FlushOneQuad(state, false);
}
BENCHMARK(BM_FlushRebuildingBlend_Anchor);

// Texture-page entry quads: the page made once, then 2000 sprite-sized quads per iteration written into
// the batch and given back unflushed, so that only the writing is timed (the device's drawing of
// them is the same for both and was timed above).
constexpr int32_t kPageSide = 16;

TPageEntry* BenchEntry()
{
    static TPageEntry entry{};
    static bool made = false;
    if (!made) {
        const std::vector<uint32_t> pixels(kPageSide * kPageSide, 0xFFFFFFFF);
        const int32_t page = GR_Texture_Create(kPageSide, kPageSide, reinterpret_cast<const uint8_t*>(pixels.data()),
                                               static_cast<uint32_t>(pixels.size() * 4), 6, 0);
        entry = TPageEntry{2, 2, 8, 8, 1, 1, 8, 8, 10, 10, static_cast<int16_t>(page)};
        made = true;
    }
    return &entry;
}

void BM_EntryQuads(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    TPageEntry* entry = BenchEntry();
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerIteration; ++i) {
            GR_TPE_Draw(entry, 4, 4, static_cast<float>(i % kBenchTargetSide), static_cast<float>((i / kBenchTargetSide) * 8), 1, 1,
                        0, 0xFFFFFF, 1.0);
        }
        VertexBuilder_GiveBack(kQuadsPerIteration * 6);
    }
    BenchDevice_Wait();
    ReportQuadRate(state);
}
BENCHMARK(BM_EntryQuads)->Unit(benchmark::kMicrosecond);

// The anchor: the same six vertices per quad written straight into the batch by the caller.
void BM_EntryQuads_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    TPageEntry* entry = BenchEntry();
    const CTexture* page = GR_Texture_Find(entry->texture);
    D3DTexture* device = page->deviceTexture;
    const float uL = entry->x * page->texelWidth, vT = entry->y * page->texelHeight;
    const float uR = (entry->x + entry->width) * page->texelWidth, vB = (entry->y + entry->height) * page->texelHeight;
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerIteration; ++i) {
            auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, device, kStrideTextured, 6));
            const float x = static_cast<float>(i % kBenchTargetSide) - 3;
            const float y = static_cast<float>((i / kBenchTargetSide) * 8) - 3;
            v[0] = {uL, vT, 0xFFFFFFFF, x, y, 0};
            v[1] = {uR, vT, 0xFFFFFFFF, x + 8, y, 0};
            v[2] = {uR, vB, 0xFFFFFFFF, x + 8, y + 8, 0};
            v[3] = v[2];
            v[4] = {uL, vB, 0xFFFFFFFF, x, y + 8, 0};
            v[5] = v[0];
        }
        VertexBuilder_GiveBack(kQuadsPerIteration * 6);
    }
    BenchDevice_Wait();
    ReportQuadRate(state);
}
BENCHMARK(BM_EntryQuads_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
