// Renderer benchmarks on a real device: batched quads against one Map and Draw per quad, state set and restore, flushes, entry quads, readback and texture-group loads.
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include "Files/Base/LoadSave.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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

// A 1024 x 1024 target read back whole per iteration.
constexpr int32_t kReadSide = 1024;
// Reads per run: under Wine the host keeps the memory of each read's staging texture (about 6 MB)
// until the device goes, which the run does after the benchmark; left to the minimum time, the
// reads piled up 1.3 GB.
constexpr int64_t kReadsPerRun = 48;

// The target, with its device texture made again here after the device was made anew between benchmarks.
D3DTexture* ReadTarget()
{
    static D3DTexture* target = GR_D3D_CreateTexture(kReadSide, kReadSide, 0, kCreateRenderTarget, kFormatRGBA8);
    GR_D3D_EnsureTexture(target, true, 0);
    return target;
}

void ReportReadRate(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * int64_t{kReadSide} * kReadSide * 4);
}

void BM_ReadPixels(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    D3DTexture* target = ReadTarget();
    for (auto _ : state) {
        uint8_t* pixels = GR_D3D_ReadPixels(target, 0, 0, kReadSide, kReadSide);
        benchmark::DoNotOptimize(pixels);
        MEMORY_FREE(pixels);
    }
    ReportReadRate(state);
}
BENCHMARK(BM_ReadPixels)->Unit(benchmark::kMillisecond)->Iterations(kReadsPerRun);

// The same read with the bare device calls: a staging copy, Map and the rows copied out.
void BM_ReadPixels_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    D3DTexture* target = ReadTarget();
    ID3D11Device* device = GR_D3D_Device().device;
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    std::vector<uint8_t> out(static_cast<size_t>(kReadSide) * kReadSide * 4);
    for (auto _ : state) {
        D3D11_TEXTURE2D_DESC desc = target->device->desc;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        desc.MipLevels = 1;
        ID3D11Texture2D* staging = nullptr;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging))) break;
        context->CopyResource(staging, target->device->texture);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            for (int32_t r = 0; r < kReadSide; ++r) {
                std::memcpy(out.data() + static_cast<size_t>(r) * kReadSide * 4,
                            static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(r) * mapped.RowPitch,
                            static_cast<size_t>(kReadSide) * 4);
            }
            context->Unmap(staging, 0);
        }
        staging->Release();
        benchmark::DoNotOptimize(out.data());
    }
    ReportReadRate(state);
}
BENCHMARK(BM_ReadPixels_Anchor)->Unit(benchmark::kMillisecond)->Iterations(kReadsPerRun);

// A dynamic group of 16 PNG pages of 1024 x 1024 in a scratch bundle folder, made once.
constexpr int32_t kGroupPages = 16;
constexpr int32_t kGroupPageSide = 1024;
constexpr double kFrameMilliseconds = 16.7;

// The bundle folder holding the group's page files.
const std::string& GroupFolder()
{
    static const std::string folder = [] {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        return std::string(temp) + "tandrel-group-bench\\";
    }();
    return folder;
}

int32_t BenchGroup()
{
    static int32_t group = [] {
        const std::string& folder = GroupFolder();
        CreateDirectoryA(folder.c_str(), nullptr);
        std::vector<uint32_t> pixels(static_cast<size_t>(kGroupPageSide) * kGroupPageSide);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u >> 8);
        uint32_t size = 0;
        uint8_t* png = PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(pixels.data()), kGroupPageSide, kGroupPageSide, &size);
        for (int32_t k = 0; k < kGroupPages; ++k) {
            FILE* f = std::fopen((folder + "bench_" + std::to_string(k) + ".png").c_str(), "wb");
            if (f != nullptr) {
                std::fwrite(png, 1, size, f);
                std::fclose(f);
            }
        }
        Image_FreePixels(png);
        JobManager_Create();
        TextureLoadManager_Create();
        int32_t index = -1;
        TextureGroupInfo* info = TextureGroup_Alloc(&index);
        info->kind = kGroupDynamic;
        info->name = "bench";
        info->extension = ".png";
        for (int32_t k = 0; k < kGroupPages; ++k) {
            const int32_t id = GR_Texture_CreatePage(nullptr, 0, 0, false);
            GR_Texture_SetPageInfo(id, static_cast<uint32_t>(1000 + k), static_cast<uint32_t>(k), 0, kGroupPageSide, kGroupPageSide);
            info->textures.push_back(id);
        }
        TextureLoadManager_LinkGroupTextures();
        return index;
    }();
    return group;
}

// The group's folder as the game's bundle while it lives; the file layer's settings are reset after.
class GroupBundle {
public:
    GroupBundle() { LoadSave_SetGamePath((GroupFolder() + "data.win").c_str()); }
    ~GroupBundle() { LoadSave_Reset(); }
    GroupBundle(const GroupBundle&) = delete;
    GroupBundle& operator=(const GroupBundle&) = delete;
};

void DropGroup(int32_t group)
{
    for (int32_t member : TextureGroup_Get(group)->textures) GR_Texture_Free(member);
    TextureLoadManager_RefreshGroupState(group);
}

// Prefetched loads (decoded onto the device). Wall time of the whole load; the longest frame of the asynchronous form against the frame budget.
void BM_GroupLoadAsync(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    const int32_t group = BenchGroup();
    GroupBundle bundle;
    double longest = 0;
    for (auto _ : state) {
        TextureLoadManager* manager = TextureLoadManager_Get();
        manager->LoadGroup(group, true, true);
        while (manager->PendingCount() > 0) {
            const auto start = std::chrono::steady_clock::now();
            manager->Update();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, ms);
            Sleep(1);
        }
        state.PauseTiming();
        DropGroup(group);
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame_per_budget"] = longest / kFrameMilliseconds;
}
BENCHMARK(BM_GroupLoadAsync)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GroupLoadSync(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    const int32_t group = BenchGroup();
    GroupBundle bundle;
    for (auto _ : state) {
        TextureLoadManager_Get()->LoadGroup(group, true, false);
        state.PauseTiming();
        DropGroup(group);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GroupLoadSync)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
