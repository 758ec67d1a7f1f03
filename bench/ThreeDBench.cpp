// The 3D family's costs against their anchors: a blend-mode call before each quad, and matrix building and products through the registry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchDevice.h"
#include "Files/Builtins/Graphics3DFamily.h"
#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/MainThread.h"

namespace {

// Quads per iteration: a busy frame of small sprites.
constexpr int kQuads = 10000;
constexpr float kDegreesToRadians = 0.017453292f;

// The family once for the process (other benchmarks may have registered it already).
const FunctionRecord* Builtin(const char* name)
{
    int32_t id = -1;
    // Script arrays are made on the game's thread: the benchmarks run on this one.
    Runner_MarkMainThread();
    if (!Function_Find(name, &id)) {
        Function_3D_Init();
        Function_Find(name, &id);
    }
    return Function_GetRecord(id);
}

void WriteQuad(int i)
{
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6));
    const float x = static_cast<float>(i % kBenchTargetSide);
    const float y = static_cast<float>((i / kBenchTargetSide) % kBenchTargetSide);
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(i);
    v[0] = {x, y, 0, c};
    v[1] = {x + 4, y, 0, c};
    v[2] = {x, y + 4, 0, c};
    v[3] = {x + 4, y, 0, c};
    v[4] = {x + 4, y + 4, 0, c};
    v[5] = {x, y + 4, 0, c};
}

// Argument 1: gpu_set_blendmode(bm_normal) through the registry before every quad; 0: the quads alone.
// The mode never changes, so both runs submit the same draw calls.
void RunQuads(benchmark::State& state, bool setMode)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    const FunctionRecord* setBlend = Builtin("gpu_set_blendmode");
    RValue mode = RValue_MakeReal(0);
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            if (setMode) setBlend->function(result, nullptr, nullptr, 1, &mode);
            WriteQuad(i);
        }
        VertexBuilder_Flush();
        BenchDevice_Wait();
        VertexBuilder_BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_QuadsWithBlendModeCalls(benchmark::State& state)
{
    RunQuads(state, true);
}
BENCHMARK(BM_QuadsWithBlendModeCalls)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QuadsWithBlendModeCalls_Anchor(benchmark::State& state)
{
    RunQuads(state, false);
}
BENCHMARK(BM_QuadsWithBlendModeCalls_Anchor)->Unit(benchmark::kMicrosecond)->UseRealTime();

RValue NewArray16()
{
    RValue v = RValue_MakeUndefined();
    RValue_SetNewArray(&v, nullptr);
    const RValue zero = RValue_MakeReal(0);
    for (int i = 0; i < 16; ++i) RValue_SetIndexed(&v, &zero, nullptr, i);
    return v;
}

// matrix_build into one result array, then matrix_multiply of it with itself into another.
void BM_MatrixBuildMultiply(benchmark::State& state)
{
    const FunctionRecord* build = Builtin("matrix_build");
    const FunctionRecord* multiply = Builtin("matrix_multiply");
    RValue built = NewArray16();
    RValue product = NewArray16();
    RValue buildArgs[10];
    const double values[9] = {10, 20, 30, 15, 30, 45, 1, 2, 3};
    for (int i = 0; i < 9; ++i) buildArgs[i] = RValue_MakeReal(values[i]);
    buildArgs[9] = built;
    RValue multiplyArgs[3] = {built, built, product};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        build->function(result, nullptr, nullptr, 10, buildArgs);
        multiply->function(result, nullptr, nullptr, 3, multiplyArgs);
    }
    benchmark::DoNotOptimize(product.arr->elements[0].real);
    RValue_Free(&built);
    RValue_Free(&product);
}
BENCHMARK(BM_MatrixBuildMultiply);

// The same two matrices computed directly in floats.
void BM_MatrixBuildMultiply_Anchor(benchmark::State& state)
{
    float v[9] = {10, 20, 30, 15, 30, 45, 1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        const float sx = std::sin(-v[3] * kDegreesToRadians), cx = std::cos(-v[3] * kDegreesToRadians);
        const float sy = std::sin(-v[4] * kDegreesToRadians), cy = std::cos(-v[4] * kDegreesToRadians);
        const float sz = std::sin(-v[5] * kDegreesToRadians), cz = std::cos(-v[5] * kDegreesToRadians);
        const Matrix4 m = {{(cz * cy - sx * sz * sy) * v[6], (sz * cy + sx * cz * sy) * v[7], -sy * cx * v[8], 0,
                            -sz * cx * v[6], cz * cx * v[7], sx * v[8], 0,
                            (sx * sz * cy + cz * sy) * v[6], (sz * sy - sx * cz * cy) * v[7], cy * cx * v[8], 0,
                            v[0], v[1], v[2], 1}};
        const Matrix4 p = Matrix_Multiply(m, m);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_MatrixBuildMultiply_Anchor);

}  // namespace
