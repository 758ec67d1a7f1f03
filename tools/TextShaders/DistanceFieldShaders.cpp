// Distance-field shader entries: the compiled vertex and pixel programs with the uniform tables of their constant buffers.
#include "DistanceFieldShaders.h"

#include "Shader_DistanceField_TextVS.h"
#include "Shader_DistanceField_PlainPS.h"
#include "Shader_DistanceField_EffectPS.h"
#include "Shader_DistanceField_BlurPS.h"

namespace {

// Uniform type word of float data, as the shader tables store it.
constexpr uint32_t kFloatType = 5;
// Bytes of the pixel shaders' shared constant buffer (see DistanceFieldText.hlsl).
constexpr uint32_t kTextUniformBytes = 112;
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kEngineMatrices = 5;

// The five matrices form one array uniform that fills the whole 320-byte buffer (5 * 64). The
// inputs follow the order of the attribute names in DistanceField_Shaders: POSITION with
// in_Position, COLOR with in_Colour, TEXCOORD with in_TextureCoord.
DataFileShaderBlob VertexBlob()
{
    DataFileShaderBlob blob;
    blob.buffers = {{"VertexUniforms", 1, kMatrixBytes * kEngineMatrices}};
    blob.uniforms = {{"td_Matrices", 0, 0, kMatrixBytes * kEngineMatrices, kFloatType, 4, 4, kEngineMatrices}};
    blob.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    blob.byteCode.assign(kShader_TextVS, kShader_TextVS + sizeof(kShader_TextVS));
    return blob;
}

// name, offset, floats (a vector's columns)
struct Member {
    const char* name;
    uint32_t offset;
    uint32_t columns;
};

// Lists just the uniforms passed in but declares the full shared buffer each time, so the offsets
// stay those of the shared layout whichever members a program lists.
DataFileShaderBlob PixelBlob(const uint8_t* code, size_t size, std::vector<Member> members)
{
    DataFileShaderBlob blob;
    blob.buffers = {{"TextUniforms", 0, kTextUniformBytes}};
    for (const Member& m : members) {
        // Each column is a 4-byte float, so a 4-column colour takes 16 bytes.
        blob.uniforms.push_back({m.name, 0, m.offset, m.columns * 4, kFloatType, m.columns, 1, 1});
    }
    blob.samplers = {{"td_BaseTexture", 0}};
    blob.byteCode.assign(code, code + size);
    return blob;
}

}  // namespace

std::vector<DataFileShader> DistanceField_Shaders()
{
    // Built once, since the three entries carry the same vertex program.
    const std::vector<uint8_t> vertex = DataFile_ShaderBlobBytes(VertexBlob());
    const DataFileShaderBlob plain = PixelBlob(kShader_PlainPS, sizeof(kShader_PlainPS), {{"td_SDF_Dist_UV", 0, 2}});
    // Offsets are in bytes, and each member starts where the one before ends: the glow range at 16
    // takes 8 bytes, so the outline threshold sits at 24. The last colour ends at 80, where the
    // blur members begin.
    const DataFileShaderBlob effect = PixelBlob(kShader_EffectPS, sizeof(kShader_EffectPS),
                                            {{"td_SDF_Dist_UV", 0, 2},
                                             {"td_SDF_DrawGlow", 8, 1},
                                             {"td_SDF_DrawOutline", 12, 1},
                                             {"td_SDF_Glow_MinMax", 16, 2},
                                             {"td_SDF_Outline_Thresh", 24, 1},
                                             {"td_SDF_Core_Thresh", 28, 1},
                                             {"td_SDF_Glow_Col", 32, 4},
                                             {"td_SDF_Outline_Col", 48, 4},
                                             {"td_SDF_Core_Col", 64, 4}});
    // The range ends at 88 but the colour starts at 96, because HLSL packing does not let a vector
    // cross a 16-byte boundary. The colour ends at 112, the size of the buffer.
    const DataFileShaderBlob blur = PixelBlob(kShader_BlurPS, sizeof(kShader_BlurPS),
                                          {{"td_SDF_Blur_MinMax", 80, 2}, {"td_SDF_Blur_Col", 96, 4}});
    const std::vector<std::string> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return {{"__kv_sdf_shader", 1, vertex, DataFile_ShaderBlobBytes(plain), attributes},
            {"__kv_sdf_effect_shader", 1, vertex, DataFile_ShaderBlobBytes(effect), attributes},
            {"__kv_sdf_blur_shader", 1, vertex, DataFile_ShaderBlobBytes(blur), attributes}};
}
