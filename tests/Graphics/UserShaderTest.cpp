// User shaders on a real device: SHDR entries and hostile ones, uniform packing, engine uniforms, compile errors, drawing with a shader and input layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Script.h"
#include "Files/Shader/Builtins/ShaderFamily.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/GameData.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/ShaderBlobWriter.h"

namespace {

// The vertex shader passes x and y through as clip-space coordinates, so a rectangle from -1 to 1
// covers the whole target. The pixel shader returns tint and ignores the vertex colour, so a drawn
// pixel shows the uniform's value directly. The vertex stage reads no constant buffer. Its
// uniforms exist only in the blob's tables and are checked through the CPU copy.
const char kSource[] = R"(
cbuffer Pixel : register(b0) { float4 tint; };
struct VIn { float3 pos : POSITION; float4 col : COLOR; };
struct VOut { float4 pos : SV_POSITION; float4 col : COLOR; };
VOut vmain(VIn i) { VOut o; o.pos = float4(i.pos.xy, 0, 1); o.col = i.col; return o; }
float4 pmain(VOut i) : SV_TARGET { return tint; }
)";

// Uniform handles of the test shader, in table order.
constexpr int32_t kPairs = 0;     // float2 pairs[3] in the vertex buffer: 40 bytes
// Byte 48 is float 12 of the buffer, the index the packing test uses.
constexpr int32_t kMatrix = 1;    // float4x4 at 48
constexpr int32_t kAlphaRef = 2;  // td_AlphaRefValue
// Handles run on from the vertex table into the pixel table. The fourth vertex uniform is dropped
// at load and takes no handle, so tint gets 3 and not 4.
constexpr int32_t kTint = 3;      // float4 in the pixel buffer

// The uniform rows tile the 128-byte buffer on purpose. The matrix starts at 48, the first
// register after the pairs, and ends at 112, where the alpha reference follows. The last row would
// end at 120 + 16 = 136, past the buffer, so loading must drop it.
TestShaderBlob VertexBlob()
{
    TestShaderBlob blob;
    blob.buffers = {{"Vertex", 1, 128}};
    blob.uniforms = {{"pairs", 0, 0, 40, 5, 2, 1, 3},
                     {"world", 0, 48, 64, 5, 4, 4, 1},
                     {"td_AlphaRefValue", 0, 112, 4, 5, 1, 1, 1},
                     {"past_the_buffer", 0, 120, 16, 5, 4, 1, 1}};
    blob.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    blob.byteCode = ShaderTest_Compile(kSource, "vmain", "vs_4_0");
    return blob;
}

// The uniform is stored as "_tint" but looked up as "tint", which exercises the prefix matching.
// Register 3 must come back as the base texture slot, while register 9 is over the limit of 7.
TestShaderBlob PixelBlob()
{
    TestShaderBlob blob;
    blob.buffers = {{"Pixel", 0, 16}};
    blob.uniforms = {{"_tint", 0, 0, 16, 5, 4, 1, 1}};
    blob.samplers = {{"sampler__td_BaseTexture", 3}, {"out_of_range", 9}};
    blob.byteCode = ShaderTest_Compile(kSource, "pmain", "ps_4_0");
    return blob;
}

class UserShaderTest : public DeviceTest {
protected:
    void TearDown() override
    {
        // The image pointer is cleared here because the bytes belong to m_image, which is
        // destroyed with the fixture after TearDown.
        Shader_FreeAll();
        GR_Shader_FreeAll();
        GameData_SetImage(nullptr, 0);
        DeviceTest::TearDown();
    }

    // Loads the entries as the game's SHDR chunk.
    void Load(const std::vector<TestShaderEntry>& entries)
    {
        uint32_t payload = 0;
        uint32_t length = 0;
        // The returned image is the whole file. The payload offset and length locate the chunk
        // inside it, and SHDR_Load also gets the image's start. Assigning m_image replaces the
        // earlier bytes, so the new pointer has to be registered straight afterwards.
        m_image = ShaderTest_Image(entries, &payload, &length);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        ASSERT_TRUE(SHDR_Load(m_image.data() + payload, length, m_image.data()));
    }

    // The ASSERT macros return only from this helper, not from the test that called it.
    void LoadGood()
    {
        Load({{"sh_tint", 1, ShaderTest_Blob(VertexBlob()), ShaderTest_Blob(PixelBlob()), {"in_Position"}}});
        ASSERT_NE(Shader_Get(0), nullptr);
        ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    }

    // Floats of the vertex-stage constant buffer's CPU copy.
    std::vector<float> VertexFloats()
    {
        uint32_t size = 0;
        const uint8_t* bytes = GR_Shader_ConstantBufferBytes(Shader_Get(0)->program, 0, &size);
        // The index of a float is its byte offset divided by 4: the matrix at 48 starts at 12 and
        // the alpha reference at 112 is 28. The result is a copy, so a test must call this again
        // after each write.
        std::vector<float> floats(size / 4);
        std::memcpy(floats.data(), bytes, size);
        return floats;
    }

    // Uniform writes go to the current shader, so tests that call the setters directly run this
    // first. Without a current shader the setters return false.
    void Use()
    {
        Shader_Select(Shader_Get(0));
        Shader_Apply();
    }

    std::vector<uint8_t> m_image;
};

TEST_F(UserShaderTest, AnEntryBecomesAProgramWithItsHandles)
{
    LoadGood();
    const CShader* shader = Shader_Get(0);
    EXPECT_STREQ(shader->name, "sh_tint");
    EXPECT_EQ(Shader_FindByName("sh_tint"), 0);
    ASSERT_EQ(shader->attributes.size(), 1u);
    EXPECT_STREQ(shader->attributes[0], "in_Position");
    // Names match plainly or with the prefixes; a sampler past register 7 and a uniform passing its
    // buffer are dropped.
    EXPECT_EQ(GR_Shader_GetUniformHandle(shader->program, "tint"), kTint);
    EXPECT_EQ(GR_Shader_GetUniformHandle(shader->program, "past_the_buffer"), -1);
    EXPECT_EQ(shader->baseTexture, 3);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(shader->program, "out_of_range"), -1);
    EXPECT_EQ(shader->uniforms[SHADER_TD_ALPHA_REF_VALUE], kAlphaRef);
    // Neither blob lists this engine uniform, so its slot holds -1, the same value as a failed
    // lookup.
    EXPECT_EQ(shader->uniforms[SHADER_TD_MATRICES], -1);
}

TEST_F(UserShaderTest, UniformWritesKeepToTheirRegistersAndSpans)
{
    LoadGood();
    Use();
    ConsoleCapture console(&ReleaseConsole);
    const float six[6] = {1, 2, 3, 4, 5, 6};
    // Each float2 element takes a full 16-byte register, so the six values land at floats 0, 1, 4,
    // 5, 8 and 9 with gaps of zeros between.
    ASSERT_TRUE(GR_Shader_SetUniformFArray(kPairs, 6, six));
    std::vector<float> f = VertexFloats();
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 10), (std::vector<float>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6}));
    // One float is less than an element; four elements are more than the span.
    EXPECT_TRUE(GR_Shader_SetUniformFArray(kPairs, 1, six));
    EXPECT_TRUE(console.Contains("Trying to set too little data for shader uniform pairs...\n"));
    const float eight[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Eight floats make four elements for an array of three. The call still returns true, so the
    // result says that the handle was accepted and not that data was stored. Float 0 staying at 1
    // rather than 9 shows that nothing was written.
    EXPECT_TRUE(GR_Shader_SetUniformFArray(kPairs, 8, eight));
    EXPECT_TRUE(console.Contains("Trying to set too much data for shader uniform pairs...\n"));
    EXPECT_EQ(VertexFloats()[0], 1.0f);
    // The remainder after whole elements goes into the next register, but never past the span: seven
    // floats leave the matrix at 48 untouched.
    const float five[5] = {10, 11, 12, 13, 14};
    // Two whole elements fill registers 0 and 1, and the single float left over goes to float 8.
    // The comparison stops after nine floats because float 9 still holds the 6 from the first
    // write.
    GR_Shader_SetUniformFArray(kPairs, 5, five);
    f = VertexFloats();
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 9), (std::vector<float>{10, 11, 0, 0, 12, 13, 0, 0, 14}));
    const float seven[7] = {1, 1, 1, 1, 1, 1, 7};
    // Six floats fill the three elements. The seventh would fall in register 3, at byte 48, which
    // is float 12 and the start of the matrix.
    GR_Shader_SetUniformFArray(kPairs, 7, seven);
    EXPECT_EQ(VertexFloats()[12], 0.0f);
    // A type-1 shader's square matrix goes in column by column.
    float rows[16];
    for (int i = 0; i < 16; ++i) rows[i] = static_cast<float>(i);
    ASSERT_TRUE(GR_Shader_SetMatrices(kMatrix, 1, rows));
    f = VertexFloats();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The element at row r and column c moves to position c * 4 + r. For example, rows[4],
            // the start of the second row, ends up at f[13].
            EXPECT_EQ(f[12 + c * 4 + r], rows[r * 4 + c]) << r << "," << c;
        }
    }
    // Bad handles and no current shader write nothing.
    EXPECT_FALSE(GR_Shader_SetUniformF(-1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(GR_Shader_SetUniformF(99, 1, 0, 0, 0, 0));
    // The handle used below is valid, so the false result can come only from there being no
    // current shader.
    Shader_Select(nullptr);
    Shader_Apply();
    EXPECT_FALSE(GR_Shader_SetUniformF(kPairs, 1, 0, 0, 0, 0));
}

TEST_F(UserShaderTest, ApplyingWritesTheEngineUniforms)
{
    LoadGood();
    // The reference is set before Use() because applying the shader is what copies it into the
    // uniform. 51 of 255 becomes 0.2.
    DeviceStateCache_Get().alphaRef = 51;
    Use();
    EXPECT_FLOAT_EQ(VertexFloats()[28], 51.0f / 255.0f);
    // Selecting the current shader again after a pending reset clears the change.
    Shader_Select(nullptr);
    EXPECT_TRUE(Shader_SelectionChanged());
    Shader_Select(Shader_Get(0));
    EXPECT_FALSE(Shader_SelectionChanged());
}

TEST_F(UserShaderTest, AShaderDrawsWithItsUniformAndMakesEachLayoutOnce)
{
    LoadGood();
    ASSERT_TRUE(GR_D3D_StartFrame());
    Use();
    // Opaque green differs from the white passed to DrawRect, so the pixel read back proves that
    // the uniform reached the pixel shader.
    ASSERT_TRUE(GR_Shader_SetUniformF(kTint, 4, 0.0f, 1.0f, 0.0f, 1.0f));
    DrawRect(-1, -1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(ScreenPixel(kWidth / 2, kHeight / 2), 0xFF00FF00u);
    DrawRect(-1, -1, 0, 0, 0xFFFFFFFF);
    // The flush submits the second rectangle before the layouts are counted. Both draws share one
    // vertex format, so the count stays at 1.
    VertexBuilder_Flush();
    EXPECT_EQ(GR_Shader_InputLayoutCount(Shader_Get(0)->program), 1);
    // A stride the shader's inputs do not fit has no layout; the pair is remembered.
    EXPECT_EQ(GR_Shader_GetInputLayout(Shader_Get(0)->program, 20), nullptr);
    EXPECT_EQ(GR_Shader_GetInputLayout(Shader_Get(0)->program, 20), nullptr);
    // One layout comes from the draws and one entry from stride 20. The repeated request finds the
    // remembered failure, otherwise this would be 3.
    EXPECT_EQ(GR_Shader_InputLayoutCount(Shader_Get(0)->program), 2);
}

TEST_F(UserShaderTest, ValuesSurviveADeviceRebuild)
{
    LoadGood();
    ASSERT_TRUE(GR_D3D_StartFrame());
    Use();
    GR_Shader_SetUniformF(kTint, 4, 1.0f, 0.0f, 0.0f, 1.0f);
    // The uniform is not set again after the resources are recreated, so its value has to be
    // restored from the CPU copy. Red sits in the lowest byte of the expected pixel.
    GR_Shader_ReleaseAll();
    GR_Shader_RecreateAll();
    DrawRect(-1, -1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(ScreenPixel(1, 1), 0xFF0000FFu);
}

TEST_F(UserShaderTest, AMissingBlobKeepsTheCompilerTextAndRaisesItWhenApplied)
{
    const std::string message = "error X3000: syntax error";
    // The vertex data is plain text with its terminating zero in place of a blob, and the pixel
    // data is empty. Loading still yields a shader object, which carries the text as its error.
    Load({{"sh_broken", 1, std::vector<uint8_t>(message.c_str(), message.c_str() + message.size() + 1), {}, {}}});
    const CShader* shader = Shader_Get(0);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->errorText, nullptr);
    // Finding the message at position 0 means the text starts with it, so anything appended after
    // it is accepted.
    EXPECT_EQ(std::string(shader->errorText).rfind(message, 0), 0u);
    ScriptErrorCapture errors;
    Use();
    EXPECT_EQ(errors.LastError().rfind(message, 0), 0u);
}

TEST_F(UserShaderTest, HostileEntriesEndAsInvalidShaders)
{
    const std::vector<uint8_t> good = ShaderTest_Blob(VertexBlob());
    // The blob is taken by value, so each case damages its own copy at a single 32-bit word and
    // the good one stays intact for the next.
    auto withWord = [](std::vector<uint8_t> blob, size_t word, uint32_t value) {
        std::memcpy(blob.data() + word * 4, &value, 4);
        return blob;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> vertex;
    };
    const Case cases[] = {
        {"uniform table outside", withWord(good, 8, 0x7FFFFFF0)},
        {"huge uniform count", withWord(good, 2, 0x10000000)},
        {"byte code past the image", withWord(good, 6, 0x7FFFFFFF)},
        {"no byte code", withWord(good, 12, 0)},
        {"buffer name outside", [&] {
             std::vector<uint8_t> blob = good;
             uint32_t table;
             // The word at byte 28 is the offset of the buffer table, and the first word of a
             // table entry is the offset of its name. The value is close to 2^32, so adding 0x100
             // to it in 32 bits would wrap round to 0.
             std::memcpy(&table, blob.data() + 28, 4);
             uint32_t outsideOffset = 0xFFFFFF00;
             std::memcpy(blob.data() + table, &outsideOffset, 4);
             return blob;
         }()},
    };
    for (const Case& c : cases) {
        // The pixel half is valid in each case, so a failure can come only from the damaged vertex
        // half.
        Load({{"sh_hostile", 1, c.vertex, ShaderTest_Blob(PixelBlob()), {}}});
        const CShader* shader = Shader_Get(0);
        ASSERT_NE(shader, nullptr) << c.what;
        ASSERT_NE(shader->errorText, nullptr) << c.what;
        EXPECT_STREQ(shader->errorText, "Invalid shader") << c.what;
        EXPECT_EQ(shader->program, -1) << c.what;
    }
    // A chunk whose count passes its payload is refused; an entry outside the image is an invalid shader.
    std::vector<uint8_t> image(16, 0);
    // The payload starts at the second word: a count of 1000 followed by 8 bytes, which is room
    // for two entry offsets.
    const uint32_t words[] = {0, 1000, 0, 0};
    std::memcpy(image.data(), words, sizeof words);
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_FALSE(SHDR_Load(image.data() + 4, 12, image.data()));
    const uint32_t outside[] = {0, 1, 0xFFFFF000u, 0};
    std::memcpy(image.data(), outside, sizeof outside);
    // The 8 bytes hold a count of 1 and one offset far past the 16-byte image. The chunk itself is
    // well formed, so loading succeeds and only the entry is marked invalid.
    ASSERT_TRUE(SHDR_Load(image.data() + 4, 8, image.data()));
    ASSERT_NE(Shader_Get(0), nullptr);
    EXPECT_STREQ(Shader_Get(0)->errorText, "Invalid shader");
}

TEST_F(UserShaderTest, TheBuiltinsSelectAndWriteThroughTheCurrentShader)
{
    LoadGood();
    // The static initialiser registers the functions once per process, even if the test is run
    // repeatedly.
    static const bool registered = [] {
        Shader_RegisterFunctions();
        return true;
    }();
    (void)registered;
    ScriptErrorCapture errors;
    // Shader_Apply is not called in this test, so the built-ins alone have to carry the writes
    // through to the program's buffers.
    GraphicsTest_CallBuiltin("shader_set", {RValue_MakeReal(0)});
    EXPECT_EQ(Shader_GetCurrent(), Shader_Get(0));
    RValue current = GraphicsTest_CallBuiltin("shader_current", {});
    EXPECT_EQ(current.Kind(), KIND_REF);
    // Five values write four.
    GraphicsTest_CallBuiltin("shader_set_uniform_f", {RValue_MakeReal(kTint), RValue_MakeReal(1), RValue_MakeReal(2),
                                               RValue_MakeReal(3), RValue_MakeReal(4), RValue_MakeReal(5)});
    uint32_t size = 0;
    // Stage 1 is the pixel stage, whose buffer holds just the float4 tint. A fifth value would not
    // fit in its 16 bytes.
    const uint8_t* pixel = GR_Shader_ConstantBufferBytes(Shader_Get(0)->program, 1, &size);
    ASSERT_EQ(size, 16u);
    float tint[4];
    std::memcpy(tint, pixel, 16);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 2, 3, 4}));
    // A 16-byte buffer holds four floats; a fifth is outside it.
    const int32_t buffer = Buffer_Create(16, 0, 1);
    GraphicsTest_CallBuiltin("shader_set_uniform_f_buffer",
                      {RValue_MakeReal(kTint), RValue_MakeRef(kRefBuffer, buffer), RValue_MakeReal(0), RValue_MakeReal(4)});
    // Four floats from offset 0 end exactly at byte 16, the buffer's size, which is still allowed.
    EXPECT_TRUE(errors.Errors().empty());
    GraphicsTest_CallBuiltin("shader_set_uniform_f_buffer",
                      {RValue_MakeReal(kTint), RValue_MakeRef(kRefBuffer, buffer), RValue_MakeReal(0), RValue_MakeReal(5)});
    EXPECT_EQ(errors.LastError(), "Illegal Buffer Count 5. Trying to read outside of the buffer.");
    Buffer_Delete(buffer);
    // Only entry 0 was loaded, so 7 is out of range.
    GraphicsTest_CallBuiltin("shader_set", {RValue_MakeReal(7)});
    EXPECT_EQ(errors.LastError(), "Illegal shader handle");
    GraphicsTest_CallBuiltin("shader_reset", {});
    EXPECT_EQ(Shader_GetCurrent(), nullptr);
    RValue none = GraphicsTest_CallBuiltin("shader_current", {});
    EXPECT_EQ(RValue_ToReal(&none), -1.0);
    // The shader is looked up by its handle, so this works although none is current after the
    // reset.
    RValue compiled = GraphicsTest_CallBuiltin("shader_is_compiled", {RValue_MakeReal(0)});
    EXPECT_EQ(RValue_ToReal(&compiled), 1.0);
}

}  // namespace
