// The 3D family on a real device: matrices placing drawing, blending, masks, stencil, depth and scissor in read-back pixels, culling across surfaces, texture flushes and lights in shaders.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Builtins/Graphics3DFamily.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/ScriptLights.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/GameData.h"
#include "Harness/ShaderBlobWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The background is opaque grey and the source about half transparent with three different colour
// channels, so a swapped channel or a wrong factor shows in the result. The tolerance allows for
// the device rounding differently from the float arithmetic in Blend.
constexpr uint32_t kBackground = 0xFF404040;  // 0xAABBGGRR
constexpr uint32_t kSource = 0x80C08020;
constexpr int kTolerance = 2;

// Element i of the script array is m[i], so tests can use the same index on both sides, such as 12
// for the x translation.
RValue Array16(const Matrix4& m)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetNewArray(&v, nullptr);
    for (int i = 0; i < 16; ++i) {
        const RValue e = RValue_MakeReal(m.m[i]);
        RValue_SetIndexed(&v, &e, nullptr, i);
    }
    return v;
}

// Covers the builtins that take only numbers. The result is released here, so a test that needs
// the return value calls GraphicsTest_CallBuiltin itself.
void Call(const char* name, std::vector<double> numbers)
{
    std::vector<RValue> args;
    for (double d : numbers) args.push_back(RValue_MakeReal(d));
    RValue result = GraphicsTest_CallBuiltin(name, args);
    RValue_Free(&result);
}

// Channel 0 is red and 3 is alpha, following 0xAABBGGRR. The result lies in 0 to 1.
float Channel(uint32_t colour, int i)
{
    return static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

// A blend factor's value for one channel (i = 3 is alpha, where colour factors read alpha).
float Factor(uint32_t code, uint32_t src, uint32_t dest, int i)
{
    // Codes 3, 4, 9 and 10 read the channel being blended; the others read alpha for every
    // channel.
    const int c = code == 3 || code == 4 || code == 9 || code == 10 ? (i == 3 ? 3 : i) : 3;
    // From 3 to 10 the codes come in pairs, a value and then one minus it. For kSource, code 5
    // gives 128 / 255, about 0.502, and code 6 about 0.498.
    switch (code) {
    case 1: return 0;
    case 2: return 1;
    case 3: case 5: return Channel(src, c);
    case 4: case 6: return 1 - Channel(src, c);
    case 7: case 9: return Channel(dest, c);
    case 8: case 10: return 1 - Channel(dest, c);
    default: return 0;
    }
}

// What the device should write for source over destination with the factors and operation.
uint32_t Blend(uint32_t src, uint32_t dest, uint32_t srcFactor, uint32_t destFactor, uint32_t op)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const float s = Channel(src, i);
        const float d = Channel(dest, i);
        const float fs = s * Factor(srcFactor, src, dest, i);
        const float fd = d * Factor(destFactor, src, dest, i);
        float v = 0;
        // Operations 3 and 4 compare the plain colours and leave the factors out, as Direct3D does
        // for minimum and maximum. Operation 1 is destination minus source, 2 is source minus
        // destination, and all other values add.
        switch (op) {
        case 1: v = fd - fs; break;
        case 2: v = fs - fd; break;
        case 3: v = std::min(s, d); break;
        case 4: v = std::max(s, d); break;
        default: v = fs + fd; break;
        }
        // Clamping matches a target that stores 0 to 1, so additive results saturate and
        // subtractive ones stop at 0. For normal blending, red is 32 * 0.502 + 64 * 0.498, about
        // 47.9, stored as 48.
        out |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)) << (8 * i);
    }
    return out;
}

// Adds the 3D builtins to the device fixture. Lights and the culling flag are global, so they are
// reset on both sides of each test and no test depends on what ran before it.
class ThreeDBuiltinsDeviceTest : public DeviceTest {
protected:
    // The device comes up first. The function table is then emptied before the 3D family is
    // registered, so the tests call a freshly registered set.
    void SetUp() override
    {
        DeviceTest::SetUp();
        Function_FreeAll();
        Function_3D_Init();
        ScriptLights_ResetForTest();
        g_SpriteCulling = 0;
    }
    // Runs in the reverse direction: the functions and the global state go first, the device last.
    void TearDown() override
    {
        Function_FreeAll();
        ScriptLights_ResetForTest();
        g_SpriteCulling = 0;
        DeviceTest::TearDown();
    }

    // Starts a frame and fills it with kBackground, whose alpha is passed apart as 1.0. The caller
    // ends the frame with GR_D3D_FinishFrame. A failed ASSERT leaves only this helper, not the
    // calling test.
    void Frame()
    {
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
    }
};

TEST_F(ThreeDBuiltinsDeviceTest, AScriptWorldMatrixPlacesTheRectangleWhereItsTransformSays)
{
    Frame();
    Matrix4 world = Matrix_Identity();
    // Element 0 scales x while 12 and 13 move x and y, so x becomes 2x + 16 and y becomes y + 8.
    world.m[0] = 2;
    world.m[12] = 16;
    world.m[13] = 8;
    GraphicsTest_CallBuiltin("matrix_set", {RValue_MakeReal(kMatrixWorld), Array16(world)});
    DrawRect(0, 0, 8, 8, 0xFF0000FF);
    // (0, 0) .. (8, 8) lands on (16, 8) .. (32, 16).
    EXPECT_EQ(ScreenPixel(17, 9), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(31, 15), 0xFF0000FFu);
    // (4, 4) would be red if the world matrix were ignored; (33, 12) lies just past the right edge
    // at 32.
    EXPECT_EQ(ScreenPixel(4, 4), kBackground);
    EXPECT_EQ(ScreenPixel(33, 12), kBackground);
    // A view moved 8 pixels right shifts everything left; the view area follows it.
    Matrix4 view = *GR_Matrix_GetPtr(kMatrixView);
    view.m[12] -= 8;
    GraphicsTest_CallBuiltin("matrix_set", {RValue_MakeReal(kMatrixView), Array16(view)});
    // The red rectangle is cleared away so that only drawing under the new view is left to check.
    GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
    DrawRect(0, 0, 8, 8, 0xFF00FF00);
    // The rectangle now covers x from 8 to 24. (26, 12) was inside it under the old view and must
    // be background.
    EXPECT_EQ(ScreenPixel(9, 9), 0xFF00FF00u);
    EXPECT_EQ(ScreenPixel(26, 12), kBackground);
    EXPECT_NEAR(GR_D3D_Device().viewArea[0], 8.0f, 0.01f);
    RValue got = GraphicsTest_CallBuiltin("matrix_get", {RValue_MakeReal(kMatrixWorld)});
    ASSERT_EQ(got.Kind(), KIND_ARRAY);
    // Setting the view must leave the world matrix alone, so the scale 2 and the offset 16 are
    // still there.
    EXPECT_EQ(RValue_ToReal(&got.arr->elements[0]), 2.0);
    EXPECT_EQ(RValue_ToReal(&got.arr->elements[12]), 16.0);
    RValue_Free(&got);
    GR_D3D_FinishFrame(false);
}

TEST_F(ThreeDBuiltinsDeviceTest, BlendModesAndEquationsWriteTheColoursTheFactorsGive)
{
    struct Case {
        const char* what;
        const char* setter;
        std::vector<double> args;
        uint32_t srcFactor, destFactor, op;
    };
    // The last three columns are the factors and operation each call should lead to, in the codes
    // Factor and Blend use. The equation cases keep factors 5 and 6 of the normal mode; modes 4
    // and 5 change the operation as well.
    const Case cases[] = {
        {"normal", "gpu_set_blendmode", {0}, 5, 6, 0},
        {"add", "gpu_set_blendmode", {1}, 5, 2, 0},
        {"max", "gpu_set_blendmode", {2}, 5, 4, 0},
        {"subtract", "gpu_set_blendmode", {3}, 1, 4, 0},
        {"min/max mode 4", "gpu_set_blendmode", {4}, 2, 2, 3},
        {"mode 5", "gpu_set_blendmode", {5}, 5, 2, 2},
        {"reverse subtract", "gpu_set_blendequation", {3}, 5, 6, 1},
        {"maximum", "gpu_set_blendequation", {2}, 5, 6, 4},
        {"dest colour", "gpu_set_blendmode_ext", {9, 1}, 9, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame();
        // Mode and equation are put back first, because an earlier case's setting would otherwise
        // mix into this one. Equation 1 is the plain addition that the table calls operation 0.
        Call("gpu_set_blendmode", {0});
        Call("gpu_set_blendequation", {1});
        Call(c.setter, c.args);
        DrawRect(0, 0, 16, 16, kSource);
        EXPECT_TRUE(ColoursNear(ScreenPixel(8, 8), Blend(kSource, kBackground, c.srcFactor, c.destFactor, c.op), kTolerance))
            << std::hex << ScreenPixel(8, 8) << " vs " << Blend(kSource, kBackground, c.srcFactor, c.destFactor, c.op);
        GR_D3D_FinishFrame(false);
    }
}

TEST_F(ThreeDBuiltinsDeviceTest, WriteMasksAndScissorKeepPixels)
{
    Frame();
    // Without blending the source reaches the target unchanged, so the exact comparisons below
    // hold.
    Call("gpu_set_blendenable", {0});
    // The flags are red, green, blue and alpha. White then changes only red, and the 0x40 of green
    // and blue and the 0xFF of alpha remain from the background.
    Call("gpu_set_colourwriteenable", {1, 0, 0, 0});
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFF4040FFu);  // only red written
    Call("gpu_set_colourwriteenable", {1, 1, 1, 1});
    // Scissor: only its rectangle is drawn.
    Call("gpu_set_scissor", {48, 32, 8, 8});
    // The rectangle covers the whole screen, yet only x 48 to 56 and y 32 to 40 may change. (40,
    // 34) is on the same rows but left of the scissor.
    DrawRect(0, 0, kWidth, kHeight, 0xFFFF00FF);
    EXPECT_EQ(ScreenPixel(50, 34), 0xFFFF00FFu);
    EXPECT_EQ(ScreenPixel(40, 34), kBackground);
    EXPECT_EQ(ScreenPixel(4, 4), 0xFF4040FFu);
    EXPECT_EQ(GR_D3D_Device().scissorRect[2], 8);
    // Alpha test: only alpha above the reference is drawn.
    Call("gpu_set_scissor", {0, 0, kWidth, kHeight});
    Call("gpu_set_alphatestenable", {1});
    Call("gpu_set_alphatestref", {128});
    // Alpha 0x40 is 64, under the reference of 128, and is dropped. 0xC0 is 192 and is written
    // with its own alpha, since blending is off.
    DrawRect(0, 16, 8, 24, 0x40FFFFFF);
    DrawRect(8, 16, 16, 24, 0xC0FFFFFF);
    EXPECT_EQ(ScreenPixel(4, 20), kBackground);
    EXPECT_EQ(ScreenPixel(12, 20), 0xC0FFFFFFu);
    GR_D3D_FinishFrame(false);
}

TEST_F(ThreeDBuiltinsDeviceTest, TheBuiltinLitShaderLightsFromTheRenderersRecord)
{
    struct Case {
        const char* what;
        double dz;
        double ambient;
        uint32_t expected;
    };
    // Faces look towards -z: a light shining along +z lights them fully; one along -z leaves the ambient.
    const Case cases[] = {{"facing the light", 1, 0x000000, 0xFF0000FF},
                          {"behind the light", -1, 0x000040, 0xFF000040},
                          {"switched off", 1, 0x000040, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame();
        Call("draw_light_define_direction", {0, 0, 0, c.dz, 0x0000FF});
        Call("draw_light_enable", {0, 1});
        Call("draw_light_define_ambient", {c.ambient});
        // The expected white doubles as the switch: it is the one case that runs with lighting
        // off.
        Call("draw_set_lighting", {c.expected != 0xFFFFFFFF ? 1.0 : 0.0});
        // The builder hands out room for six vertices, which the loop fills in place: two
        // triangles over a 16 x 16 square, with normals of (0, 0, -1) and no texture.
        auto* v = static_cast<VertexNormal*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideNormal, 6));
        ASSERT_NE(v, nullptr);
        const float corners[6][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}};
        for (int i = 0; i < 6; ++i) v[i] = {corners[i][0], corners[i][1], 0, 0, 0, -1, 0xFFFFFFFF, 0, 0};
        EXPECT_TRUE(ColoursNear(ScreenPixel(8, 8), c.expected, kTolerance)) << std::hex << ScreenPixel(8, 8);
        GR_D3D_FinishFrame(false);
    }
}

TEST_F(ThreeDBuiltinsDeviceTest, StencilAndDepthKeepPixelsOfASurfaceWithDepth)
{
    const int32_t surface = GR_Surface_Create(kWidth, kHeight, -1, kFormatRGBA8);
    ASSERT_GE(surface, 0);
    // Both halves of the test need a surface that comes with a depth texture, so it stops here
    // without one.
    ASSERT_GE(GR_Surface_Get(surface)->depthTexture, 0);
    ASSERT_TRUE(GR_D3D_StartFrame());
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    GR_Draw_ClearAlpha(kBackground & 0xFFFFFF, 1.0);
    Call("gpu_set_blendenable", {0});
    // Stencil: an 8 x 8 mark, then a full-surface draw that passes only where it is.
    Call("gpu_set_stencil_enable", {1});
    Call("gpu_set_stencil_func", {8});
    Call("gpu_set_stencil_ref", {1});
    Call("gpu_set_stencil_pass", {3});
    Call("gpu_set_colourwriteenable", {0, 0, 0, 0});
    DrawRect(16, 16, 24, 24, 0xFFFFFFFF);
    Call("gpu_set_colourwriteenable", {1, 1, 1, 1});
    // Function 3 now passes only where the stencil equals the reference, still 1, and pass
    // operation 1 keeps the stored value. The green therefore lands only on x and y from 16 to 24.
    Call("gpu_set_stencil_func", {3});
    Call("gpu_set_stencil_pass", {1});
    DrawRect(0, 0, kWidth, kHeight, 0xFF00FF00);
    // Stencil goes off before the depth part, whose rectangles lie outside the mark and would be
    // rejected.
    Call("gpu_set_stencil_enable", {0});
    // Depth: the nearer rectangle wins though it is drawn first.
    Call("gpu_set_ztestenable", {1});
    Call("gpu_set_zwriteenable", {1});
    Call("gpu_set_zfunc", {4});
    // Red at depth 10 is drawn before blue at depth 20. With depth writing on and function 4 the
    // later, farther blue fails the test, so red stays.
    DrawRect(32, 0, 48, 16, 0xFF0000FF, 10);
    DrawRect(32, 0, 48, 16, 0xFFFF0000, 20);
    Call("gpu_set_ztestenable", {0});
    // Pending drawing has to go out while the surface is still the target, before its texture is
    // read below.
    VertexBuilder_Flush();
    ASSERT_TRUE(GR_Surface_ResetTarget());
    D3DTexture* colour = GR_Texture_GetHandle(GR_Surface_Get(surface)->colourTexture);
    ASSERT_NE(colour->device, nullptr);
    const std::vector<uint32_t> px = GraphicsTest_ReadTexture(colour->device->texture, 0, nullptr, nullptr);
    ASSERT_EQ(px.size(), static_cast<size_t>(kWidth * kHeight));
    // Rows are kWidth pixels long, so the index is y * kWidth + x: (20, 20) is inside the mark,
    // (30, 30) outside it and (40, 8) in the depth rectangles.
    EXPECT_EQ(px[20 * kWidth + 20], 0xFF00FF00u);
    EXPECT_EQ(px[30 * kWidth + 30], kBackground);
    EXPECT_EQ(px[8 * kWidth + 40], 0xFF0000FFu);
    GR_D3D_FinishFrame(false);
    GR_Surface_Free(surface, true);
}

TEST_F(ThreeDBuiltinsDeviceTest, AStructScissorNeedsAllFourMembers)
{
    Frame();
    // A known scissor comes first, so that a refused struct can be told from one that was partly
    // applied.
    Call("gpu_set_scissor", {1, 2, 30, 40});
    KVObjectBase* partial = nullptr;
    RValue holder = RValue_MakeUndefined();
    // holder owns the struct and partial only points into it, so members can still be added
    // between the calls. Each call gets its own copy of the value.
    partial = Script_ReturnNewStruct(holder);
    partial->AddInt("x", 5);
    partial->AddInt("y", 6);
    partial->AddInt("w", 7);
    RValue copy;
    RValue_CopyInit(&copy, &holder);
    RValue r = GraphicsTest_CallBuiltin("gpu_set_scissor", {copy});
    RValue_Free(&r);
    // With h missing nothing is taken over, not even x, y and w.
    EXPECT_EQ((std::vector<int32_t>(GR_D3D_Device().scissorRect, GR_D3D_Device().scissorRect + 4)),
              (std::vector<int32_t>{1, 2, 30, 40}));
    // The same struct is accepted once h is there, and the getter returns the new values in a
    // struct.
    partial->AddInt("h", 8);
    RValue_CopyInit(&copy, &holder);
    r = GraphicsTest_CallBuiltin("gpu_set_scissor", {copy});
    RValue_Free(&r);
    RValue got = GraphicsTest_CallBuiltin("gpu_get_scissor", {});
    ASSERT_EQ(got.Kind(), KIND_OBJECT);
    EXPECT_EQ(RValue_ToReal(got.obj->FindVarByName("h")), 8);
    EXPECT_EQ(RValue_ToReal(got.obj->FindVarByName("x")), 5);
    RValue_Free(&got);
    RValue_Free(&holder);
    GR_D3D_FinishFrame(false);
}

// Setting a target saves the culling flag and resetting it restores the flag. A change made while
// the surface is the target therefore ends with it.
TEST_F(ThreeDBuiltinsDeviceTest, CullingIsKeptAcrossASurfaceTarget)
{
    const int32_t surface = GR_Surface_Create(16, 16, -1, kFormatRGBA8);
    ASSERT_GE(surface, 0);
    Call("gpu_set_sprite_cull", {0});
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    Call("gpu_set_sprite_cull", {1});
    EXPECT_TRUE(GR_SpriteCulling_IsOn());
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_FALSE(GR_SpriteCulling_IsOn());
    GR_Surface_Free(surface, true);
}

TEST_F(ThreeDBuiltinsDeviceTest, ATextureFlushKeepsSurfacePixelsAndReleasesWhatItCanRebuild)
{
    const int32_t surface = GR_Surface_Create(8, 8, -1, kFormatRGBA8);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    GR_Draw_ClearAlpha(0x00FF00, 1.0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The plain texture has source pixels to be rebuilt from, while the surface's green was only
    // ever drawn. That difference decides what the flush may release.
    const std::vector<uint32_t> pixels(4, 0xFF0000FF);
    const int32_t plain = GR_Texture_Create(2, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 16, kFormatRGBA8, 0);
    D3DTexture* plainDevice = GR_Texture_GetHandle(plain);
    // The device texture is made now, so that the flush has something to release.
    GR_D3D_EnsureTexture(plainDevice, false, 0);
    ASSERT_NE(plainDevice->device, nullptr);

    Call("draw_texture_flush", {});
    // Only the device part goes; the record itself stays valid and is still readable here.
    EXPECT_EQ(plainDevice->device, nullptr);
    D3DTexture* colour = GR_Texture_GetHandle(GR_Surface_Get(surface)->colourTexture);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->device, nullptr);
    const std::vector<uint32_t> kept = GraphicsTest_ReadTexture(colour->device->texture, 0, nullptr, nullptr);
    ASSERT_EQ(kept.size(), 64u);
    // Index 27 is column 3 of row 3 in the 8 x 8 surface.
    EXPECT_EQ(kept[27], 0xFF00FF00u);
    GR_Surface_Free(surface, true);
}

// The vertex shader uses x and y as clip coordinates and applies no matrix. The pixel shader maps
// the direction from -1..1 to 0..1 so it can be read back as a colour. Each array takes 8 * 16 =
// 128 bytes, and the offsets in Load must match this layout.
const char kLightSource[] = R"(
cbuffer Pixel : register(b0) {
    float4 td_Lights_Direction[8];
    float4 td_Lights_PosRange[8];
    float4 td_Lights_Colour[8];
    float4 td_AmbientColour;
};
struct VIn { float3 pos : POSITION; float4 col : COLOR; };
struct VOut { float4 pos : SV_POSITION; float4 col : COLOR; };
VOut vmain(VIn i) { VOut o; o.pos = float4(i.pos.xy, 0, 1); o.col = i.col; return o; }
float4 pmain(VOut i) : SV_TARGET
{
    return float4(td_Lights_Direction[0].xyz * 0.5 + 0.5, td_AmbientColour.a);
}
)";

// Loads one shader from an in-memory data image, then checks the lights twice: in the constant
// buffer bytes and in a drawn pixel.
class LightShaderTest : public ThreeDBuiltinsDeviceTest {
protected:
    // Shaders are freed while the device still exists, and the image pointer is withdrawn before
    // m_image is destroyed with the fixture.
    void TearDown() override
    {
        Shader_FreeAll();
        GR_Shader_FreeAll();
        GameData_SetImage(nullptr, 0);
        ThreeDBuiltinsDeviceTest::TearDown();
    }

    // Call it once at the start of a test; the shader then has index 0. A failed ASSERT returns
    // only from here.
    void Load()
    {
        TestShaderBlob vertex;
        vertex.buffers = {};
        vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
        vertex.byteCode = ShaderTest_Compile(kLightSource, "vmain", "vs_4_0");
        TestShaderBlob pixel;
        // Three arrays of 128 bytes and one 16-byte ambient colour make 400. The uniforms below
        // repeat the same offsets: 0, 128, 256 and 384.
        pixel.buffers = {{"Pixel", 0, 400}};
        pixel.uniforms = {{"td_Lights_Direction", 0, 0, 128, 5, 4, 1, 8},
                          {"td_Lights_PosRange", 0, 128, 128, 5, 4, 1, 8},
                          {"td_Lights_Colour", 0, 256, 128, 5, 4, 1, 8},
                          {"td_AmbientColour", 0, 384, 16, 5, 4, 1, 1}};
        pixel.byteCode = ShaderTest_Compile(kLightSource, "pmain", "ps_4_0");
        uint32_t payload = 0;
        uint32_t length = 0;
        // ShaderTest_Image also reports where the shader data begins in the image and how long it
        // is, which SHDR_Load needs along with the image's base.
        m_image = ShaderTest_Image({{"sh_lights", 1, ShaderTest_Blob(vertex), ShaderTest_Blob(pixel), {"in_Position"}}},
                                   &payload, &length);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        ASSERT_TRUE(SHDR_Load(m_image.data() + payload, length, m_image.data()));
        ASSERT_NE(Shader_Get(0), nullptr);
        ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    }

    // Returns a copy of pixel constant buffer 0. A float's index is its byte offset divided by 4:
    // directions start at 0, positions at 32, colours at 64 and the ambient at 96.
    std::vector<float> PixelFloats()
    {
        uint32_t size = 0;
        const uint8_t* bytes = GR_Shader_ConstantBufferBytes(Shader_Get(0)->program, 0, &size);
        std::vector<float> floats(size / 4);
        if (bytes != nullptr) std::memcpy(floats.data(), bytes, size);
        return floats;
    }

    // A member rather than a local of Load, because the registered image must outlive that call.
    std::vector<uint8_t> m_image;
};

TEST_F(LightShaderTest, ShadersReceiveTheDirectionTowardsTheLightAndTheAmbientAsGiven)
{
    Load();
    // The length 10 is deliberate: the shader must get (0, 0, -1), normalised and reversed, with w
    // = 1 for enabled.
    Call("draw_light_define_direction", {0, 0, 0, 10, 0x0000FF});
    Call("draw_light_enable", {0, 1});
    // Light 2 is defined but not enabled, so its w must be 0 and not the range 100.
    Call("draw_light_define_point", {2, 1, 2, 3, 100, 0xFF0000});
    Call("draw_light_define_ambient", {16777215});
    Frame();
    Call("gpu_set_blendenable", {0});
    Shader_Select(Shader_Get(0));
    // The buffer is read after Shader_Apply, the call that brings the selected shader and its
    // constants into effect.
    Shader_Apply();
    const std::vector<float> f = PixelFloats();
    ASSERT_GE(f.size(), 100u);
    // Light 0: towards the light, enabled; light 2: a disabled point light reaches w = 0.
    EXPECT_EQ((std::vector<float>(f.begin(), f.begin() + 4)), (std::vector<float>{0, 0, -1, 1}));
    // Light 2 begins at 32 + 2 * 4 = 40 in the position array.
    EXPECT_EQ((std::vector<float>(f.begin() + 32 + 8, f.begin() + 32 + 12)), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ((std::vector<float>(f.begin() + 64, f.begin() + 68)), (std::vector<float>{1, 0, 0, 1}));
    // 16777215 is 0xFFFFFF, whose top byte is 0. The alpha stays 0 and is not filled in as 1.
    EXPECT_EQ((std::vector<float>(f.begin() + 96, f.begin() + 100)), (std::vector<float>{1, 1, 1, 0}));
    // In clip coordinates -1 to 1 covers the whole target. Red and green come out as 0.5, about
    // 0x80, and blue as 0. Blending is off, or the alpha of 0 would hide the result.
    DrawRect(-1, -1, 1, 1, 0xFFFFFFFF);
    // Direction (0, 0, -1) as 0.5 + d / 2, and the ambient's alpha 0.
    EXPECT_TRUE(ColoursNear(ScreenPixel(kWidth / 2, kHeight / 2), 0x00008080u, kTolerance))
        << std::hex << ScreenPixel(kWidth / 2, kHeight / 2);
    // The shader is deselected before the frame ends, so teardown does not free one that is still
    // in use.
    Shader_Select(nullptr);
    Shader_Apply();
    GR_D3D_FinishFrame(false);
}

}  // namespace
