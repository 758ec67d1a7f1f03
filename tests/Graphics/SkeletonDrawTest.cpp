// Skeleton drawing on a real device: blend modes and premultiplied pages as pixels, the override, clipping, colours, runs and bounds lines.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonDraw.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Shader/CShader.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Support/GameData.h"
#include "Harness/ShaderBlobWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Readbacks are masked with 0xFFFFFF before they are compared, so the background counts as
// 0xFF0000 there. It has no red and the texel has only red, which keeps the source's and the
// destination's share of a blended pixel apart.
constexpr uint32_t kBackground = 0xFFFF0000;  // blue (0xAABBGGRR)
constexpr uint32_t kTexel = 0x800000C8;       // red 200, alpha 128
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kCentreX = 32.0f;
constexpr float kCentreY = 24.0f;
constexpr float kFramesPerSecond = 30.0f;

// One 4 x 4 page holding the square region; pma as asked.
std::string Atlas(bool premultiplied)
{
    // The one region covers the whole page, and the page has a single colour, so any texture
    // coordinate inside it samples the same texel. The attachments find it by the name "sq",
    // either as their own name or through a "path".
    return std::string("\np.png\nsize: 4, 4\npma: ") + (premultiplied ? "true" : "false") +
           "\nsq\n  bounds: 0, 0, 4, 4\n";
}

// One bone; the slot "a" shows a 16 x 16 square centred on the bone with the blend mode given.
std::string Skeleton(const char* blend, const std::string& extraSlots = "", const std::string& extraAttachments = "")
{
    // The extra slots go in front of "a" and so draw before it; their text must end with a comma.
    // The extra attachments follow those of "a" and must begin with one. The "idle" animation has
    // no timelines, so it leaves the setup pose as it is.
    return std::string(R"({"bones": [{"name": "root"}], "slots": [)") + extraSlots +
           R"({"name": "a", "bone": "root", "attachment": "sq", "blend": ")" + blend +
           R"("}], "skins": [{"name": "default", "attachments": {"a": {"sq": {"width": 16, "height": 16}})" +
           extraAttachments + R"(}}], "animations": {"idle": {}}})";
}

// Channels 0..1 of a colour word (0xAABBGGRR).
struct Rgba {
    double r, g, b, a;
};
Rgba Channels(uint32_t word)
{
    // Red is the low byte and alpha the high one: 0x800000C8 gives r = 200 / 255 = 0.784 and a =
    // 128 / 255 = 0.502.
    return {(word & 0xFF) / 255.0, ((word >> 8) & 0xFF) / 255.0, ((word >> 16) & 0xFF) / 255.0, (word >> 24) / 255.0};
}

// The blend of source s over destination d with the render-state manager's factor codes.
double Factor(uint32_t code, const Rgba& s, const Rgba& d, double channelOfSource, int channel)
{
    const double dc = channel == 0 ? d.r : channel == 1 ? d.g : d.b;
    switch (code) {
    case BF_One: return 1.0;
    // This factor differs for each channel, which is why the caller passes the source channel
    // being blended; the two alpha factors are the same for all three.
    case BF_InvSrcColour: return 1.0 - channelOfSource;
    case BF_SrcAlpha: return s.a;
    case BF_InvSrcAlpha: return 1.0 - s.a;
    // Multiplies by the destination's own channel, as the multiply cases expect.
    case 9: return dc;
    // A code not listed above counts as zero and drops its term without a failure, so a new factor
    // in the case table needs its own line here.
    default: return 0.0;
    }
}
// Computes on the CPU the pixel the device should give. With source (0.784, 0, 0, 0.251) over the
// background and the factors SrcAlpha and InvSrcAlpha, red is 0.784 x 0.251 = 50 / 255 and blue is
// 1 - 0.251 = 191 / 255, so the word is 0xBF0032. The alpha byte stays zero, which matches the
// masked readback.
uint32_t Blend(const Rgba& s, const Rgba& d, uint32_t source, uint32_t destination)
{
    const double sc[3] = {s.r, s.g, s.b};
    const double dc[3] = {d.r, d.g, d.b};
    uint32_t word = 0;
    for (int i = 0; i < 3; ++i) {
        // The sum is clamped before rounding because additive factors can take it above one, where
        // the shift would spill into the next channel.
        const double v = sc[i] * Factor(source, s, d, sc[i], i) + dc[i] * Factor(destination, s, d, sc[i], i);
        word |= static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)) << (8 * i);
    }
    return word;
}

// Opens a frame on the device for each test and offers a 4 x 4 texture, records bound to it, and a
// way to draw and read back one pixel. Switches, game speed and the tint cache are reset around
// the tests, so that what one test sets does not reach the next.
class SkeletonDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(GR_D3D_StartFrame());
        GameSpeed_SetFPS(&g_GameSpeed, kFramesPerSecond);
        GR_Draw_ResetSwitches();
        Skeleton_ResetTintCache();
        GR_Texture_SetInterpolation(false);
        // Sixteen texels of four bytes are the 64 bytes passed to the texture below.
        std::vector<uint32_t> pixels(16, kTexel);
        m_page = GR_Texture_Create(4, 4, reinterpret_cast<const uint8_t*>(pixels.data()), 64, 6, 0);
        ASSERT_GE(m_page, 0);
        // The entry spans the whole texture and carries its index, so it can only be filled once
        // the texture exists.
        m_entry = TPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(m_page)};
    }
    void TearDown() override
    {
        // The blend mode test changes a switch; resetting here undoes that even when an assertion
        // ended the test early.
        GR_Draw_ResetSwitches();
        GameSpeed_Reset(&g_GameSpeed);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // A record as the loaders leave it, its page bound to the test's texture.
    CSkeletonSprite* Record(const std::string& json, bool premultiplied)
    {
        // The binding is a local, so it is installed only while the atlas and skeleton are read
        // and taken off before this function returns. The entry it points to is a member and lasts
        // as long as the test.
        const SkeletonPageBinding page{4, 4, 0, &m_entry};
        SkeletonPages_SetBindings(&page, 1);
        // The caller owns the record and ends it with Release, unless it hands it to a sprite.
        auto* record = new CSkeletonSprite();
        const std::string atlas = Atlas(premultiplied);
        record->atlas = spAtlas_create(atlas.c_str(), static_cast<int>(atlas.size()), "", nullptr);
        // The JSON reader looks up attachment regions in the atlas, so the atlas has to be made
        // first.
        record->json = spSkeletonJson_create(record->atlas);
        record->skeletonData = spSkeletonJson_readSkeletonData(record->json, json.c_str());
        SkeletonPages_SetBindings(nullptr, 0);
        // A parse error leaves the data null and its reason in the reader. The check reports it
        // without stopping, and the record is still returned.
        EXPECT_NE(record->skeletonData, nullptr) << (record->json->error != nullptr ? record->json->error : "");
        return record;
    }

    // Clears, draws the record's first animation at the centre, and reads the centre back.
    uint32_t DrawnCentre(CSkeletonSprite* record, float alpha, float dx = 0.0f)
    {
        GR_Draw_Clear(kBackground);
        record->DrawWithAnimation(nullptr, nullptr, 0.0f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, kWhite, alpha, nullptr,
                                  nullptr);
        // The target's alpha is masked off because the expected words carry none.
        return ScreenPixel(static_cast<int32_t>(kCentreX + dx), static_cast<int32_t>(kCentreY)) & 0xFFFFFF;
    }

    // Sets the colour and alpha factors as pairs, so a test starts from a known blend and can tell
    // afterwards whether the draw put it back.
    void SetBlendStates(uint32_t source, uint32_t destination)
    {
        g_RenderStateManager.SetRenderState(RS_SrcBlend, source);
        g_RenderStateManager.SetRenderState(RS_SrcBlendAlpha, source);
        g_RenderStateManager.SetRenderState(RS_DestBlend, destination);
        g_RenderStateManager.SetRenderState(RS_DestBlendAlpha, destination);
    }

    int32_t m_page = -1;
    TPageEntry m_entry{};
};

TEST_F(SkeletonDrawTest, BlendModesAndPremultipliedPagesGiveTheirFactorsAndRestoreTheStates)
{
    // One row of the table: what the skeleton and page ask for, and the factors that should
    // result.
    struct Case {
        const char* blend;
        bool premultiplied;
        bool blendModes;  // per-slot modes, else the override
        uint32_t source, destination;
    };
    // The two multiply rows expect the same pixel, 0xBF0000: the source's red meets a background
    // without red and vanishes, and only the destination term is left. The screen rows differ,
    // 0xFF00C8 against 0xFF0064, because premultiplied vertex colours are halved by the alpha.
    const Case cases[] = {
        {"normal", false, true, BF_SrcAlpha, BF_InvSrcAlpha},
        {"normal", true, true, BF_One, BF_InvSrcAlpha},
        {"additive", false, true, BF_SrcAlpha, BF_One},
        {"additive", true, true, BF_One, BF_One},
        {"multiply", false, true, 9, BF_InvSrcAlpha},
        {"multiply", true, true, 9, BF_InvSrcAlpha},
        {"screen", false, true, BF_One, BF_InvSrcColour},
        {"screen", true, true, BF_One, BF_InvSrcColour},
        // Modes off: the override switches to source factor one for premultiplied pages only.
        {"additive", false, false, BF_SrcAlpha, BF_InvSrcAlpha},
        {"additive", true, false, BF_One, BF_InvSrcAlpha},
    };
    // An alpha below one is needed: at 1.0 the premultiplied vertex colours would equal the plain
    // ones, and a missing scale would go unnoticed.
    const float alpha = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blend) + (c.premultiplied ? " premultiplied" : "") +
                     (c.blendModes ? " with modes" : " with the override"));
        GR_Draw_Switches().skeletonBlendModes = c.blendModes;
        CSkeletonSprite* record = Record(Skeleton(c.blend), c.premultiplied);
        // Set anew for every case, since the checks after the draw compare against exactly this
        // blend.
        SetBlendStates(BF_SrcAlpha, BF_InvSrcAlpha);
        const uint32_t got = DrawnCentre(record, alpha);
        // The shader multiplies the texel by the vertex colour, whose channels carry the alpha when premultiplied.
        const Rgba texel = Channels(kTexel);
        // For the premultiplied additive row red becomes 200 x 0.5 = 100 and is added to the blue
        // background, giving 0xFF0064.
        const double vertexRgb = c.premultiplied ? alpha : 1.0;
        const Rgba source{texel.r * vertexRgb, texel.g * vertexRgb, texel.b * vertexRgb, texel.a * alpha};
        // A difference of 3 leaves room for rounding in the vertex colour, the shader and the
        // target.
        EXPECT_TRUE(ColoursNear(got, Blend(source, Channels(kBackground), c.source, c.destination), 3))
            << std::hex << got << " expected " << Blend(source, Channels(kBackground), c.source, c.destination);
        // One source factor and one destination factor are checked, one from the colour pair and
        // one from the alpha pair.
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SrcBlend), static_cast<uint32_t>(BF_SrcAlpha));
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DestBlendAlpha), static_cast<uint32_t>(BF_InvSrcAlpha));
        record->Release();
    }
}

TEST_F(SkeletonDrawTest, TheOverrideLeavesAnotherBlendInForceAlone)
{
    CSkeletonSprite* record = Record(Skeleton("normal"), true);
    // Not the SrcAlpha and InvSrcAlpha pair that the other test starts from, so the override must
    // not touch it even though the page is premultiplied.
    SetBlendStates(BF_One, BF_One);
    const uint32_t got = DrawnCentre(record, 0.5f);
    // Neither the factors nor the colours change: the texel itself is added.
    const Rgba texel = Channels(kTexel);
    // With both factors at one the source alpha has no part in the result. Red must come out as
    // the full 200, for 0xFF00C8; colours scaled by the alpha would give 100.
    const Rgba source{texel.r, texel.g, texel.b, texel.a * 0.5};
    EXPECT_TRUE(ColoursNear(got, Blend(source, Channels(kBackground), BF_One, BF_One), 3)) << std::hex << got;
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SrcBlend), static_cast<uint32_t>(BF_One));
    record->Release();
}

TEST_F(SkeletonDrawTest, AClippingAttachmentCutsTheRegionsAfterIt)
{
    // The clip covers the left half of the square.
    const std::string clip = R"({"name": "clip", "bone": "root", "attachment": "cut"},)";
    // The polygon runs from -8 to 0 across and from -8 to 8 down the bone, and its "end" names
    // slot "a", so the clip is still open while the square is drawn.
    const std::string cut = R"(, "clip": {"cut": {"type": "clipping", "end": "a", "vertexCount": 4,
                                           "vertices": [-8, -8, 0, -8, 0, 8, -8, 8]}})";
    CSkeletonSprite* record = Record(Skeleton("normal", clip, cut), false);
    GR_Draw_Clear(kBackground);
    record->DrawWithAnimation(nullptr, nullptr, 0.0f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, kWhite, 1.0f, nullptr,
                              nullptr);
    // The square spans x 24 to 40. The probes at 28 and 36 both lie inside it, so only the clip
    // can make the right one show the background.
    const uint32_t left = ScreenPixel(static_cast<int32_t>(kCentreX) - 4, static_cast<int32_t>(kCentreY)) & 0xFFFFFF;
    const uint32_t right = ScreenPixel(static_cast<int32_t>(kCentreX) + 4, static_cast<int32_t>(kCentreY)) & 0xFFFFFF;
    EXPECT_NE(left, kBackground & 0xFFFFFF);
    EXPECT_EQ(right, kBackground & 0xFFFFFF);
    ASSERT_NE(record->clipper, nullptr);
    // The clip must be closed when the draw ends, or it would carry over into the next skeleton
    // drawn with this clipper.
    EXPECT_FALSE(spSkeletonClipping_isClipping(record->clipper));
    record->Release();
}

// A user shader that shows the tint uniform: positions are taken as clip space.
const char kTintSource[] = R"(
cbuffer Pixel : register(b0) { float4 td_SpineTintBlackColour; };
struct VIn { float3 pos : POSITION; float4 col : COLOR; };
struct VOut { float4 pos : SV_POSITION; float4 col : COLOR; };
VOut vmain(VIn i) { VOut o; o.pos = float4(i.pos.xy, 0, 1); o.col = i.col; return o; }
float4 pmain(VOut i) : SV_TARGET { return float4(td_SpineTintBlackColour.rgb, 1); }
)";

TEST_F(SkeletonDrawTest, TheTintUniformTakesEachSlotsDarkColourAndFlushesOnChange)
{
    TestShaderBlob vertex;
    // The buffer and input descriptions have to agree with the shader source above: the pixel
    // buffer sits at register b0 and holds one four-float colour, 16 bytes.
    vertex.buffers = {{"Vertex", 1, 16}};
    vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    vertex.byteCode = ShaderTest_Compile(kTintSource, "vmain", "vs_4_0");
    TestShaderBlob pixel;
    pixel.buffers = {{"Pixel", 0, 16}};
    pixel.uniforms = {{SKELETON_TINT_UNIFORM, 0, 0, 16, 5, 4, 1, 1}};
    pixel.byteCode = ShaderTest_Compile(kTintSource, "pmain", "ps_4_0");
    uint32_t payload = 0, length = 0;
    std::vector<uint8_t> image = ShaderTest_Image(
        {{"sh_tint", 1, ShaderTest_Blob(vertex), ShaderTest_Blob(pixel), {"in_Position"}}}, &payload, &length);
    // The image is a local vector, so it has to stay registered only until the end of this test,
    // where it is set back to null.
    GameData_SetImage(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_TRUE(SHDR_Load(image.data() + payload, length, image.data()));
    ASSERT_NE(Shader_Get(0), nullptr);

    // The left half of the screen shows a slot with a dark colour, the right half one without
    // (the shader reads positions as clip space: the squares are 1 x 2).
    const std::string slots = R"({"name": "left", "bone": "root", "attachment": "l", "dark": "336699"},)";
    // Centred at -0.5 and one wide, the attachment covers x -1 to 0, and its height of 2 covers y
    // -1 to 1: the left half of clip space. Its "path" lets it share the region of slot "a".
    const std::string left = R"(, "left": {"l": {"path": "sq", "x": -0.5, "width": 1, "height": 2}})";
    std::string json = Skeleton("normal", slots, left);
    // Moves the square of slot "a" to the right half, x 0 to 1. The search text must match what
    // Skeleton writes character for character; otherwise find returns npos and replace throws.
    json.replace(json.find(R"("width": 16, "height": 16)"), std::strlen(R"("width": 16, "height": 16)"),
                 R"("x": 0.5, "width": 1, "height": 2)");
    CSkeletonSprite* record = Record(json, false);
    GR_Draw_Clear(kBackground);
    Shader_Select(Shader_Get(0));
    Shader_Apply();
    // A draw colour halves the dark colour's red.
    record->DrawWithAnimation(nullptr, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFF80, 1.0f, nullptr, nullptr);
    // The probes sit in the middle of each half, away from the shared edge.
    const uint32_t leftPixel = ScreenPixel(kWidth / 4, kHeight / 2) & 0xFFFFFF;
    const uint32_t rightPixel = ScreenPixel(kWidth * 3 / 4, kHeight / 2) & 0xFFFFFF;
    // The word is in blue, green, red order: red is 51 x 128 / 255 = 26, or 0x1A, while green and
    // blue keep 0x66 and 0x99.
    EXPECT_TRUE(ColoursNear(leftPixel, 0x99661A, 2)) << std::hex << leftPixel;  // (0x33 x 0.5, 0x66, 0x99)
    // Slot "a" draws after the tinted one, so a tint left over from it would show here, and one
    // batch for both slots would give the two halves the same colour.
    EXPECT_EQ(rightPixel, 0u);  // no dark colour: (0, 0, 0, alpha)
    // The shader is deselected before it is freed, so nothing freed stays current.
    Shader_Select(nullptr);
    Shader_Apply();
    record->Release();
    Shader_FreeAll();
    GR_Shader_FreeAll();
    GameData_SetImage(nullptr, 0);
}

TEST_F(SkeletonDrawTest, SpriteDrawingDrawsASkeletonSpriteScaledAtItsPosition)
{
    Sprite_Init();
    CSprite* sprite = Sprite_Get(Sprite_AddNew("spr_skeleton"));
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->frameCount = SPRITE_SKELETON_FRAME_COUNT;
    // The record goes to the sprite, so this test does not release it itself.
    sprite->skeleton = Record(Skeleton("normal"), false);
    GR_Draw_Clear(kBackground);
    // Twice as wide: the 16 x 16 square covers 32 x 16 about (20, 20).
    Sprite_Draw(*sprite, 0.0f, 20.0f, 20.0f, 2.0f, 1.0f, 0.0f, kWhite, 1.0f);
    // The square covers x 4 to 36 and y 12 to 28. Unscaled it would reach only from 12 to 28
    // across, so the hits at 6 and 34 prove the width doubled; the misses at x 38 and y 30 show
    // that it went no further and that the height did not change.
    EXPECT_NE(ScreenPixel(6, 20) & 0xFFFFFF, kBackground & 0xFFFFFF);
    EXPECT_NE(ScreenPixel(34, 20) & 0xFFFFFF, kBackground & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(38, 20) & 0xFFFFFF, kBackground & 0xFFFFFF);
    EXPECT_EQ(ScreenPixel(20, 30) & 0xFFFFFF, kBackground & 0xFFFFFF);
    Sprite_Init();
}

TEST_F(SkeletonDrawTest, AnInstanceCopyShowsWhatTheSourcesSlotsShow)
{
    CSkeletonSprite* record = Record(Skeleton("normal"), false);
    CSkeletonInstance source(record);
    // The slot shows a custom attachment 4 wide over the test page.
    CSkeletonInstance::CustomAttachment part;
    part.name = "part";
    part.pageName = "page";
    part.texture = m_page;
    part.width = 4;
    part.height = 4;
    part.uMax = part.vMax = 1.0f;
    // The attachment has to be added before SetAttachment can find it by name.
    source.AddCustomAttachment(part, false);
    source.SetAttachment("a", "part", true);
    const WrittenVertices shown = Drawing_Capture([&] {
        record->DrawInstanceCopy(&source, nullptr, nullptr, 0.0f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
    });
    // One quad as two triangles. The vertices are captured instead of pixels, so the width can be
    // measured exactly.
    ASSERT_EQ(shown.textured.size(), 6u);
    // Starting both limits at the centre works because the quad lies on both sides of it.
    float left = kCentreX, right = kCentreX;
    for (const VertexTextured& v : shown.textured) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
    }
    // The record's own attachment is 16 wide, so a width of 4 shows that the copy took the
    // source's slot and not the setup pose.
    EXPECT_FLOAT_EQ(right - left, 4.0f);
    // A cleared slot draws nothing in the copy.
    source.SetAttachment("a", nullptr, false);
    const WrittenVertices cleared = Drawing_Capture([&] {
        record->DrawInstanceCopy(&source, nullptr, nullptr, 0.0f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
    });
    EXPECT_EQ(cleared.total, 0);
    record->Release();
}

TEST_F(SkeletonDrawTest, VerticesTurnAboutTheDrawPointAndColoursClamp)
{
    CSkeletonSprite* record = Record(Skeleton("normal"), false);
    CSkeletonInstance state(record);
    // This is a setting of the whole runtime, not of one skeleton, and it takes effect when world
    // transforms are computed, so it comes before Update.
    spBone_setYDown(1);
    // DrawSkeleton is called directly here with a finished skeleton, so the pose has to be
    // computed first.
    state.Update(0.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr);
    const WrittenVertices straight =
        Drawing_Capture([&] { record->DrawSkeleton(state.skeleton, kCentreX, kCentreY, kWhite, 1.0f, 0.0f); });
    // An alpha above 1 is full, not its low byte (1.2 x 255 = 306, which wrapped to 50).
    const WrittenVertices turned =
        Drawing_Capture([&] { record->DrawSkeleton(state.skeleton, kCentreX, kCentreY, 0x0000FF, 1.2f, 90.0f); });
    ASSERT_EQ(straight.textured.size(), 6u);
    ASSERT_EQ(turned.textured.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const float vx = straight.textured[i].x - kCentreX;
        const float vy = straight.textured[i].y - kCentreY;
        // -90 degrees: (x, y) -> (y, -x) about the draw point.
        EXPECT_NEAR(turned.textured[i].x, kCentreX + vy, 1e-4) << i;
        EXPECT_NEAR(turned.textured[i].y, kCentreY - vx, 1e-4) << i;
        EXPECT_EQ(straight.textured[i].colour, 0xFFFFFFFFu);
        // The draw colour 0x0000FF is red in this byte order, and the clamped alpha fills the top
        // byte.
        EXPECT_EQ(turned.textured[i].colour, 0xFF0000FFu);
    }
    record->Release();
}

TEST_F(SkeletonDrawTest, LongTriangleListsGoInRunsOfWholeTriangles)
{
    // One mesh of 5462 triangles over three vertices: more indices than one request may hold.
    const int32_t triangles = VertexBuilder_GetMaxVerts() / 3 + 1;
    std::string list;
    for (int32_t i = 0; i < triangles; ++i)
        list += i == 0 ? "0, 1, 2" : ", 0, 1, 2";
    const std::string mesh = R"({"name": "m", "bone": "root", "attachment": "many"},)";
    // The mesh uses the same region as the square, so no change of texture can account for the
    // split.
    const std::string many = R"(, "m": {"many": {"type": "mesh", "path": "sq", "uvs": [0, 0, 1, 0, 1, 1], "hull": 3,
                                         "vertices": [0, 0, 8, 0, 8, 8], "triangles": [)" + list + "]}}";
    CSkeletonSprite* record = Record(Skeleton("normal", mesh, many), false);
    CSkeletonInstance state(record);
    state.Update(0.0f, 1.0f, 1.0f, 0.0f, nullptr, nullptr);
    const WrittenVertices w =
        Drawing_Capture([&] { record->DrawSkeleton(state.skeleton, 0.0f, 0.0f, kWhite, 1.0f, 0.0f); });
    // 5462 x 3 = 16386 vertices of the mesh and 6 of the square: none may be lost or drawn twice
    // where the list is cut.
    EXPECT_EQ(w.total, triangles * 3 + 6);
    EXPECT_EQ(w.requests, 3);  // two runs of the mesh, then the square
    record->Release();
}

TEST_F(SkeletonDrawTest, BoundsDrawTheBoxAndEachPolygonClosed)
{
    const std::string box = R"({"name": "hit", "bone": "root", "attachment": "hitbox"},)";
    // Three vertices without a repeated first point: the drawing itself has to add the line that
    // closes the polygon.
    const std::string hitbox = R"(, "hit": {"hitbox": {"type": "boundingbox", "vertexCount": 3,
                                           "vertices": [0, 0, 10, 0, 0, 10]}})";
    CSkeletonSprite* record = Record(Skeleton("normal", box, hitbox), false);
    const WrittenVertices w = Drawing_Capture(
        [&] { record->DrawCollision(nullptr, 0.0f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, 0, nullptr); });
    // Four lines of the box and three of the triangle, two vertices each.
    EXPECT_EQ(w.total, 14);
    EXPECT_EQ(w.primType, kPrimLineList);
    record->Release();
}

TEST_F(SkeletonDrawTest, EntriesWithoutAnimationOrDataDrawWhatTheyCan)
{
    // No animation: frame 0 at any time, not a division by the missing duration.
    CSkeletonSprite* still = Record(R"({"bones": [{"name": "root"}], "slots": [{"name": "a", "bone": "root",
        "attachment": "sq"}], "skins": [{"name": "default", "attachments": {"a": {"sq": {"width": 16, "height": 16}}}}]})",
                                    false);
    // The time of 0.5 matters: at zero a wrong use of the duration could pass unnoticed.
    const WrittenVertices atTime = Drawing_Capture(
        [&] { still->DrawAtTime(nullptr, nullptr, 0.5f, kCentreX, kCentreY, 1.0f, 1.0f, 0.0f, kWhite, 1.0f); });
    EXPECT_EQ(atTime.total, 6);
    // Posed in the setup pose: the 16 x 16 square about the draw point.
    float left = kCentreX, right = kCentreX;
    for (const VertexTextured& v : atTime.textured) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
    }
    EXPECT_FLOAT_EQ(left, kCentreX - 8.0f);
    EXPECT_FLOAT_EQ(right, kCentreX + 8.0f);
    still->Release();

    // A record with no atlas, reader or skeleton data. The three ways of drawing it run in one
    // capture, so a single vertex from any of them fails the check.
    auto* empty = new CSkeletonSprite();
    const WrittenVertices nothing = Drawing_Capture([&] {
        empty->DrawCollision(nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0, nullptr);
        empty->DrawWithAnimation(nullptr, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, kWhite, 1.0f, nullptr, nullptr);
        // An instance made without a record, so neither side of the copy has a skeleton to offer.
        CSkeletonInstance none(nullptr);
        empty->DrawInstanceCopy(&none, nullptr, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
    });
    EXPECT_EQ(nothing.total, 0);
    empty->Release();
}

}  // namespace
