// Debug overlay benchmarks on a real device: the draw-data pass of an open overlay (FPS, Log and Memory) against the same vertices copied into the batch from an array, and what a frame costs with the overlay closed or open.
#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Debug/Overlay/OverlayRender.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The frame loop's bars, as the stages push them.
constexpr const char* kStageBars[] = {"TimingWait", "IO&Kavo", "Update", "Draw", "Garbage Collector"};
constexpr uint32_t kStageColour = 0xFF00FF00;
// Frames drawn before measuring: the FPS window skips its first five and every window lays itself
// out in its first frame.
constexpr int kSettleFrames = 10;
constexpr uint32_t kOpenWindows =
    DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW | DEBUG_OVERLAY_LOG_WINDOW | DEBUG_OVERLAY_MEMORY_WINDOW;

void StageBars()
{
    for (const char* bar : kStageBars) {
        DebugView_PushTimingBar(kStageColour, bar);
        DebugView_PopTimingBar();
    }
}

// The shared device's scene is open between benchmarks: a frame closes it and opens the next.
void OverlayFrame()
{
    GR_D3D_EndScene();
    GR_D3D_BeginScene();
    StageBars();
}

// The overlay's library started with the given windows for the benchmark's length; the process as
// it was afterwards (no overlay, the scene open).
class OverlayScope {
public:
    explicit OverlayScope(uint32_t flags) : m_saved(g_DebugOverlayState)
    {
        g_DebugOverlayState.flags = flags;
        DebugOverlay_InstallLibrary();
        for (int frame = 0; frame < kSettleFrames; ++frame) {
            OverlayFrame();
        }
    }
    ~OverlayScope()
    {
        GR_D3D_EndScene();
        DebugOverlay_ResetLibraryForTests();
        DebugView_ResetFrameForTest();
        g_DebugOverlayState = m_saved;
        GR_D3D_BeginScene();
    }
    OverlayScope(const OverlayScope&) = delete;
    OverlayScope& operator=(const OverlayScope&) = delete;

private:
    DebugOverlayState m_saved;
};

// One command's vertices as the draw-data pass writes them, ready to copy.
struct CopiedCommand {
    D3DTexture* texture;
    int32_t scissor[4];
    std::vector<VertexTextured> vertices;
};

std::vector<CopiedCommand> CopyOf(const ImDrawData& data)
{
    std::vector<CopiedCommand> commands;
    const ImVec2 scale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback != nullptr) continue;
            CopiedCommand copy{static_cast<D3DTexture*>(command.GetTexID()),
                               {static_cast<int32_t>(command.ClipRect.x * scale.x), static_cast<int32_t>(command.ClipRect.y * scale.y),
                                static_cast<int32_t>((command.ClipRect.z - command.ClipRect.x) * scale.x),
                                static_cast<int32_t>((command.ClipRect.w - command.ClipRect.y) * scale.y)},
                               {}};
            for (unsigned k = 0; k < command.ElemCount; ++k) {
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(command.VtxOffset + list.IdxBuffer[static_cast<int>(command.IdxOffset + k)])];
                copy.vertices.push_back(VertexTextured{v.uv.x, v.uv.y, v.col, v.pos.x * scale.x, v.pos.y * scale.y, 0.0f});
            }
            commands.push_back(std::move(copy));
        }
    }
    return commands;
}

int64_t VertexCount(const ImDrawData& data)
{
    int64_t count = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        for (const ImDrawCmd& command : data.CmdLists[n]->CmdBuffer) count += command.ElemCount;
    }
    return count;
}

// The draw-data pass over the open overlay's last frame.
void BM_OverlayDrawData(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    OverlayScope overlay(kOpenWindows);
    GR_D3D_EndScene();  // the last frame rendered: its draw data stays until the next library frame
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || !data->Valid) {
        GR_D3D_BeginScene();
        state.SkipWithError("no draw data");
        return;
    }
    for (auto _ : state) {
        DebugView_RenderDrawData(data);
        VertexBuilder_BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount(*data));
    GR_D3D_BeginScene();
}
BENCHMARK(BM_OverlayDrawData)->Unit(benchmark::kMicrosecond);

// The same batch requests, flushes and scissors, the vertices copied from arrays made beforehand.
void BM_OverlayDrawData_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    OverlayScope overlay(kOpenWindows);
    GR_D3D_EndScene();
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || !data->Valid) {
        GR_D3D_BeginScene();
        state.SkipWithError("no draw data");
        return;
    }
    const std::vector<CopiedCommand> commands = CopyOf(*data);
    constexpr int32_t kPiece = kMaxVertsPerRequest - kMaxVertsPerRequest % 3;
    for (auto _ : state) {
        DebugView_BeginDraw2D();
        for (const CopiedCommand& command : commands) {
            VertexBuilder_Flush();
            GR_D3D_SetScissor(command.scissor[0], command.scissor[1], command.scissor[2], command.scissor[3]);
            const int32_t total = static_cast<int32_t>(command.vertices.size());
            for (int32_t done = 0; done < total;) {
                const int32_t count = std::min(kPiece, total - done);
                void* out = VertexBuilder_Alloc(kPrimTriangleList, command.texture, kStrideTextured, count);
                if (out == nullptr) break;
                std::memcpy(out, command.vertices.data() + done, sizeof(VertexTextured) * static_cast<size_t>(count));
                done += count;
            }
        }
        DebugView_EndDraw2D();
        GR_D3D_SetScissor(0, 0, GR_D3D_Device().backBufferWidth, GR_D3D_Device().backBufferHeight);
        VertexBuilder_BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount(*data));
    GR_D3D_BeginScene();
}
BENCHMARK(BM_OverlayDrawData_Anchor)->Unit(benchmark::kMicrosecond);

// A whole frame's overlay work: closed (the bars and the rates only; the library frame stays open)
// or open with FPS, Log and Memory (input, windows, menus, the draw data).
void BM_OverlayFrame(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    const bool open = state.range(0) != 0;
    OverlayScope overlay(open ? kOpenWindows : 0u);
    for (auto _ : state) {
        DebugView_BeginFrame();
        StageBars();
        DebugView_EndFrame(0);
        VertexBuilder_BeginFrame();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OverlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
