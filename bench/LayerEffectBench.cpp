// Layer effects benchmark: a whole-target filter over an application-surface-sized target against the same two full-surface draws as plain copies.
#include <benchmark/benchmark.h>

#include "BenchDevice.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Layer/Effects/FilterHost.h"
#include "Files/Layer/RoomDrawEvents.h"
#include "Files/Object/CEvent.h"
#include "Files/Shader/CShader.h"
#include "Harness/FilterTestShaders.h"

namespace {

// A common application surface: 720p.
constexpr int32_t kSurfaceWidth = 1280;
constexpr int32_t kSurfaceHeight = 720;

// The inverting filter as a shader record of its own: the game's shader table (which other
// benchmarks fill) stays untouched.
CShader* FilterShader()
{
    static CShader* shader = []() -> CShader* {
        if (!BenchDevice_Ensure()) return nullptr;
        const std::vector<uint8_t> vertex = ShaderTest_Blob(FilterTest_VertexBlob());
        const std::vector<uint8_t> pixel = ShaderTest_Blob(FilterTest_PixelBlob("invert"));
        auto* record = new CShader();
        record->name = "bench_invert_shader";
        record->program = GR_Shader_Create(vertex.data(), vertex.size(), pixel.data(), pixel.size());
        for (int32_t& handle : record->uniforms) handle = -1;
        record->baseTexture = GR_Shader_GetSamplerIndex(record->program, "td_BaseTexture");
        return record->program >= 0 ? record : nullptr;
    }();
    return shader;
}

// What both benchmarks draw over: an application-sized surface target.
struct Target {
    Target() : id(GR_Surface_Create(kSurfaceWidth, kSurfaceHeight, -1, EFFECT_TEMP_SURFACE_FORMAT)) {}
    ~Target()
    {
        if (id >= 0) GR_Surface_Free(id, true);
    }
    int32_t id;
};

// One surface drawn over the whole current target under identity matrices, as the filter draws.
void CopyWhole(int32_t surface)
{
    GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / kSurfaceWidth, -2.0f / kSurfaceHeight, 0.0f, 0xFFFFFF, 1.0);
    VertexBuilder_Flush();
}

void BM_LayerEffectWholeTarget(benchmark::State& state)
{
    CShader* shader = FilterShader();
    Target target;
    if (shader == nullptr || target.id < 0) {
        state.SkipWithError("no device");
        return;
    }
    EffectInfo info;
    info.name = "bench_invert";
    info.kind = EFFECT_KIND_FILTER;
    auto* instance = new EffectInstance(new FilterHost(shader, &info), &info);
    GC_AddRoot(instance);
    CLayer layer;
    layer.id = 1;
    RValue effect = RValue_MakeUndefined();
    RValue_SetObject(&effect, instance);
    layer.SetEffect(&effect);
    for (auto _ : state) {
        GR_Surface_SetTarget(0, target.id, -1);
        Layer_RunEffectHook(&layer, "layer_end", EVENT_DRAW, 0);
        GR_Surface_ResetTarget();
        BenchDevice_Wait();
    }
    // Every frame after the first reuses the one pooled copy.
    if (g_EffectsManager.TempSurfaces().size() != 1) {
        state.SkipWithError("a surface was made after the first frame");
    }
    const RValue none = RValue_MakeUndefined();
    layer.SetEffect(&none);
    RValue_Free(&effect);
    GC_RemoveRoot(instance);
    g_EffectsManager.Shutdown();
}
BENCHMARK(BM_LayerEffectWholeTarget)->Unit(benchmark::kMicrosecond);

// The anchor: the filter's two full-surface draws (target into a copy, copy back) as plain copies.
void BM_LayerEffectWholeTarget_Anchor(benchmark::State& state)
{
    Target target;
    Target copy;
    if (FilterShader() == nullptr || target.id < 0 || copy.id < 0) {
        state.SkipWithError("no device");
        return;
    }
    Matrix4 saved[3];
    GR_Matrix_Get(kMatrixWorld, &saved[0]);
    GR_Matrix_Get(kMatrixView, &saved[1]);
    GR_Matrix_Get(kMatrixProjection, &saved[2]);
    const Matrix4 identity = Matrix_Identity();
    for (auto _ : state) {
        GR_Surface_SetTarget(0, target.id, -1);
        GR_Surface_SetTarget(0, copy.id, -1);
        GR_Matrix_SetViewProj(&identity, &identity, &identity);
        CopyWhole(target.id);
        GR_Surface_ResetTarget();
        GR_Matrix_SetViewProj(&identity, &identity, &identity);
        CopyWhole(copy.id);
        GR_Surface_ResetTarget();
        BenchDevice_Wait();
    }
    GR_Matrix_SetViewProj(&saved[0], &saved[1], &saved[2]);
}
BENCHMARK(BM_LayerEffectWholeTarget_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
