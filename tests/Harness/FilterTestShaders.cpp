// Test filter shaders for layer effects: HLSL compiled at test time with their uniform tables, loaded as the game's shaders.
#include "Harness/FilterTestShaders.h"

#include <gtest/gtest.h>

#include "Files/Shader/CShader.h"
#include "Files/Support/GameData.h"
#include "Harness/ShaderBlobWriter.h"

namespace {

// No discard, ?: or variable indexing: Wine 8's shader translation refuses them.
const char kFilterSource[] = R"(
cbuffer Filter : register(b0) {
    float4 g_Tint;
    float td_vTime;
    float td_pPreMultiplyAlpha;
    float2 td_pSurfaceDimensions;
    float2 g_PatternDimensions;
};
Texture2D td_BaseTexture : register(t0);
SamplerState td_BaseSampler : register(s0);
Texture2D g_Pattern : register(t1);
SamplerState g_PatternSampler : register(s1);
struct VIn { float3 pos : POSITION; float4 col : COLOR; float2 uv : TEXCOORD; };
struct VOut { float4 pos : SV_POSITION; float4 col : COLOR; float2 uv : TEXCOORD; };
VOut vmain(VIn i) { VOut o; o.pos = float4(i.pos.xy, 0, 1); o.col = i.col; o.uv = i.uv; return o; }
float4 invert(VOut i) : SV_TARGET { float4 c = td_BaseTexture.Sample(td_BaseSampler, i.uv); return float4(1 - c.rgb, c.a); }
float4 tint(VOut i) : SV_TARGET { return td_BaseTexture.Sample(td_BaseSampler, i.uv) * g_Tint; }
float4 timed(VOut i) : SV_TARGET { return float4(td_vTime / 10, td_pSurfaceDimensions.x / 255, td_pSurfaceDimensions.y / 255, 1); }
float4 pattern(VOut i) : SV_TARGET {
    float4 p = g_Pattern.Sample(g_PatternSampler, float2(0.5, 0.5));
    return float4(p.r, p.g, g_PatternDimensions.x / 255, 1);
}
float4 premul(VOut i) : SV_TARGET { float4 c = td_BaseTexture.Sample(td_BaseSampler, i.uv); return float4(td_pPreMultiplyAlpha, c.g, 0, 1); }
)";

}  // namespace

TestShaderBlob FilterTest_VertexBlob()
{
    TestShaderBlob blob;
    // The semantics of VIn, in the order of its members.
    blob.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    blob.byteCode = ShaderTest_Compile(kFilterSource, "vmain", "vs_4_0");
    return blob;
}

TestShaderBlob FilterTest_PixelBlob(const char* entry)
{
    TestShaderBlob blob;
    // The members end at byte 40 (16 + 4 + 4 + 8 + 8); constant buffers are sized in 16-byte
    // registers, which makes 48.
    blob.buffers = {{"Filter", 0, 48}};
    // The third and fourth values of each row are byte offset and size, and must follow the
    // cbuffer in kFilterSource. td_pSurfaceDimensions fits at 24, filling the register that ends
    // at 32, so g_PatternDimensions starts the next one. Every entry gets the same table, even one
    // such as invert that reads none of these.
    blob.uniforms = {{"g_Tint", 0, 0, 16, 5, 4, 1, 1},
                     {"td_vTime", 0, 16, 4, 5, 1, 1, 1},
                     {"td_pPreMultiplyAlpha", 0, 20, 4, 5, 1, 1, 1},
                     {"td_pSurfaceDimensions", 0, 24, 8, 5, 2, 1, 1},
                     {"g_PatternDimensions", 0, 32, 8, 5, 2, 1, 1}};
    // The slots match the t0/s0 and t1/s1 registers in the source.
    blob.samplers = {{"sampler__td_BaseTexture", 0}, {"g_Pattern", 1}};
    blob.byteCode = ShaderTest_Compile(kFilterSource, entry, "ps_4_0");
    return blob;
}


std::vector<uint8_t> FilterTest_LoadShaders(const std::vector<std::pair<std::string, std::string>>& shaders)
{
    std::vector<TestShaderEntry> entries;
    for (const auto& [name, entry] : shaders) {
        // Each shader carries its own copy of the shared vertex stage, so the pairs differ only in
        // name and pixel entry.
        entries.push_back({name, 1, ShaderTest_Blob(FilterTest_VertexBlob()), ShaderTest_Blob(FilterTest_PixelBlob(entry.c_str())),
                           {"in_Position"}});
    }
    uint32_t payload = 0;
    uint32_t length = 0;
    // payload comes back as the chunk's offset within the image, and length as its size; both are
    // needed for the load below.
    std::vector<uint8_t> image = ShaderTest_Image(entries, &payload, &length);
    // Set before loading, from the same buffer that the loader is given.
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_TRUE(SHDR_Load(image.data() + payload, length, image.data()));
    // Looks at each loaded shader, so a compile failure is reported with its own error text.
    for (int32_t i = 0; i < Shader_Count(); ++i) {
        EXPECT_EQ(Shader_Get(i)->errorText, nullptr) << Shader_Get(i)->errorText;
    }
    // Returning the local vector keeps its heap buffer, so pointers into the image stay valid for
    // as long as the caller holds the result.
    return image;
}
