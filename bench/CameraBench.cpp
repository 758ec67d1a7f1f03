// Camera benchmarks: a camera pointed at a repeated rectangle through the 2D cache, and rectangles drawn through the registry.
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"
#include "BenchScript.h"

namespace {

// Rectangles drawn per iteration of the drawing pair.
constexpr int kRectangles = 10000;
// Each a few pixels: the submission is compared, not the device's filling of pixels.
constexpr float kRectLeft = 4.0f;
constexpr float kRectTop = 4.0f;
constexpr float kRectRight = 6.0f;
constexpr float kRectBottom = 6.0f;
// Rectangles a frame's surfaces and layers point a camera at, repeated.
constexpr int kRepeatedRects = 4;

// A camera for one benchmark, the table left as it was found.
class BenchCamera {
public:
    BenchCamera() : m_camera(g_CameraManager.CreateCamera()) { Camera_ClearViewCache(); }
    ~BenchCamera()
    {
        g_CameraManager.DestroyCamera(m_camera->GetID());
        Camera_ClearViewCache();
    }
    BenchCamera(const BenchCamera&) = delete;
    BenchCamera& operator=(const BenchCamera&) = delete;
    CCamera* Get() const { return m_camera; }

private:
    CCamera* m_camera;
};

float RectX(int64_t i)
{
    return static_cast<float>(i % kRepeatedRects) * 64.0f;
}

void BM_CameraSetViewRect(benchmark::State& state)
{
    BenchCamera camera;
    int64_t i = 0;
    for (auto _ : state) {
        Camera_SetViewRect(RectX(i++), 32.0f, 320.0f, 240.0f, 0.0f, camera.Get());
    }
    benchmark::DoNotOptimize(camera.Get()->GetViewX());
}
BENCHMARK(BM_CameraSetViewRect);

// The same rectangles without the cache: the matrices built and inverted every time.
void BM_CameraSetViewRect_Anchor(benchmark::State& state)
{
    BenchCamera camera;
    CCamera* c = camera.Get();
    int64_t i = 0;
    for (auto _ : state) {
        const float x = RectX(i++);
        c->SetViewX(x);
        c->SetViewY(32.0f);
        c->SetViewWidth(320.0f);
        c->SetViewHeight(240.0f);
        c->SetViewAngle(0.0f);
        c->BuildOrthoMatrices(x + 160.0f, 32.0f + 120.0f);
        c->Apply();
    }
    benchmark::DoNotOptimize(c->GetViewX());
}
BENCHMARK(BM_CameraSetViewRect_Anchor);

void BM_DrawRectangleBuiltin(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope scope;
    Function_Graphics_Init();
    const FunctionRecord* record = BenchScript_Builtin(state, "draw_rectangle");
    if (record == nullptr) {
        return;
    }
    RValue args[5] = {RValue_MakeReal(kRectLeft), RValue_MakeReal(kRectTop), RValue_MakeReal(kRectRight),
                      RValue_MakeReal(kRectBottom), RValue_MakeReal(0)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int i = 0; i < kRectangles; ++i) {
            record->function(result, nullptr, nullptr, 5, args);
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
        // The device's work is not what is compared, and left queued it piles up without bound.
        state.PauseTiming();
        BenchDevice_Wait();
        state.ResumeTiming();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_DrawRectangleBuiltin)->Unit(benchmark::kMicrosecond);

void BM_DrawRectangleBuiltin_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kRectangles; ++i) {
            GR_Draw_Rectangle(kRectLeft, kRectTop, kRectRight, kRectBottom, false);
        }
        VertexBuilder_Flush();
        VertexBuilder_BeginFrame();
        // The device's work is not what is compared, and left queued it piles up without bound.
        state.PauseTiming();
        BenchDevice_Wait();
        state.ResumeTiming();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_DrawRectangleBuiltin_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
