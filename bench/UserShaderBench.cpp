// User shader benchmark: one shader_set_uniform_f through the registry (its time is ns per call) against the renderer's own uniform write.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchDevice.h"
#include "BenchScript.h"
#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/Builtins/ShaderFamily.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/GameData.h"
#include "Harness/ShaderBlobWriter.h"

namespace {

const char kSource[] = R"(
cbuffer Pixel : register(b0) { float4 tint; };
struct VIn { float3 pos : POSITION; float4 col : COLOR; };
struct VOut { float4 pos : SV_POSITION; float4 col : COLOR; };
VOut vmain(VIn i) { VOut o; o.pos = float4(i.pos.xy, 0, 1); o.col = i.col; return o; }
float4 pmain(VOut i) : SV_TARGET { return tint * i.col; }
)";

// The data image the shader chunk lives in; it must outlive the shaders.
std::vector<uint8_t>& Image()
{
    static std::vector<uint8_t> image;
    return image;
}

// Loads a one-shader chunk with a float4 "tint" once; the uniform's handle, -1 on failure.
int32_t EnsureShader()
{
    static const int32_t handle = []() -> int32_t {
        if (!BenchDevice_Ensure()) return -1;
        TestShaderBlob vertex;
        vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
        vertex.byteCode = ShaderTest_Compile(kSource, "vmain", "vs_4_0");
        TestShaderBlob pixel;
        pixel.buffers = {{"Pixel", 0, 16}};
        pixel.uniforms = {{"tint", 0, 0, 16, 5, 4, 1, 1}};
        pixel.byteCode = ShaderTest_Compile(kSource, "pmain", "ps_4_0");
        uint32_t payload = 0;
        uint32_t length = 0;
        Image() = ShaderTest_Image({{"sh_tint", 1, ShaderTest_Blob(vertex), ShaderTest_Blob(pixel), {}}}, &payload, &length);
        GameData_SetImage(Image().data(), static_cast<uint32_t>(Image().size()));
        if (!SHDR_Load(Image().data() + payload, length, Image().data()) || Shader_Get(0) == nullptr) return -1;
        return GR_Shader_GetUniformHandle(Shader_Get(0)->program, "tint");
    }();
    return handle;
}

// Draws with the shader (null: the built-in ones again), so no other benchmark runs with it selected.
void SelectShader(CShader* shader)
{
    VertexBuilder_Flush();
    Shader_Select(shader);
    if (Shader_SelectionChanged()) Shader_Apply();
}

void BM_ShaderSetUniformF(benchmark::State& state)
{
    const int32_t handle = EnsureShader();
    if (handle < 0) {
        state.SkipWithError("no shader");
        return;
    }
    BenchScriptScope scope;
    Shader_RegisterFunctions();
    const FunctionRecord* set = BenchScript_Builtin(state, "shader_set_uniform_f");
    if (set == nullptr) {
        return;
    }
    SelectShader(Shader_Get(0));
    RValue args[5] = {RValue_MakeReal(handle), RValue_MakeReal(0.25), RValue_MakeReal(0.5), RValue_MakeReal(0.75),
                      RValue_MakeReal(1)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        set->function(result, nullptr, nullptr, 5, args);
    }
    SelectShader(nullptr);
}
BENCHMARK(BM_ShaderSetUniformF);

// The anchor: the same four floats written by the renderer call the built-in ends in.
void BM_ShaderSetUniformF_Anchor(benchmark::State& state)
{
    const int32_t handle = EnsureShader();
    if (handle < 0) {
        state.SkipWithError("no shader");
        return;
    }
    SelectShader(Shader_Get(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(GR_Shader_SetUniformF(handle, 4, 0.25f, 0.5f, 0.75f, 1.0f));
    }
    SelectShader(nullptr);
}
BENCHMARK(BM_ShaderSetUniformF_Anchor);

}  // namespace
