// The render-state manager, its GPU state stack and the device state cache's groups, without a device.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <cstring>

namespace {

// Checks the render-state manager's bookkeeping without a device: which values count as dirty
// against the applied ones, what its fixed-size stack saves and restores, and which device state
// cache groups an apply marks. SetUp brings the shared global manager to a known point by setting
// the defaults, applying them and then zeroing the group mask, in that order, because applying can
// itself mark groups. After that, a dirty bit or group comes from the test's own change. The reset
// on both sides keeps states and stack entries from reaching the next test.
class RenderStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        Graphics_ResetForTests();
        m.SetDefaults();
        m.ApplyAllStates();
        StateManager_DirtyGroups() = 0;
    }
    void TearDown() override { Graphics_ResetForTests(); }

    RenderStateManager& m = g_RenderStateManager;
};

// Dirtiness is a comparison with the applied value, not a record of calls. The applied source
// blend is 5, so writing 2 sets its bit and writing 5 again clears it with no apply in between.
TEST_F(RenderStateTest, AValueSetBackToTheAppliedOneClearsItsBit)
{
    ASSERT_FALSE(m.AnythingDirty());
    m.SetRenderState(RS_SrcBlend, 2);
    EXPECT_EQ(m.RenderDirtyMask(), 1ull << RS_SrcBlend);
    m.SetRenderState(RS_SrcBlend, 5);
    EXPECT_EQ(m.RenderDirtyMask(), 0u);
    EXPECT_FALSE(m.AnythingDirty());
    // Floats compare as bits: -0.0 differs from 0.0.
    m.SetRenderState(RS_FogStart, __builtin_bit_cast(uint32_t, -0.0f));
    EXPECT_TRUE(m.AnythingDirty());
    // Only samplers dirty still counts.
    m.SetRenderState(RS_FogStart, 0);
    // The fog start is back at its applied bits, so the render mask is empty and the sampler
    // change alone has to keep AnythingDirty true.
    m.SetSamplerState(3, SF_MipBias, __builtin_bit_cast(uint32_t, 1.5f));
    EXPECT_EQ(m.RenderDirtyMask(), 0u);
    EXPECT_TRUE(m.AnythingDirty());
}

TEST_F(RenderStateTest, OutOfRangeIdsStagesAndFieldsAreIgnoredAndReadAsZero)
{
    // A count is itself the first index past the end, the tightest case for an upper check; the
    // stage of -1 tests the lower one.
    m.SetRenderState(kRenderStateCount, 9);
    m.SetSamplerState(0, kSamplerFields, 9);
    m.SetSamplerState(kSamplerStages, 0, 9);
    m.SetSamplerState(-1, 0, 9);
    EXPECT_FALSE(m.AnythingDirty());
    EXPECT_EQ(m.GetRenderState(38), 0u);
    EXPECT_EQ(m.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(m.GetAppliedSamplerState(0, 10), 0u);
    // An id in range still reads its default of 16, so the zeros above come from the range checks
    // and not from empty tables.
    EXPECT_EQ(m.GetSamplerState(0, SF_MaxAniso), 16u);
}

TEST_F(RenderStateTest, DefaultsKeepTheAppliedBlendEquationsAndDropUnappliedOnes)
{
    // Equation 3 is applied and so survives SetDefaults. The alpha equation 4 is still pending and
    // falls back to its applied 0, while the pending source blend 9 gives way to the default 5.
    m.SetRenderState(RS_BlendOp, 3);
    m.ApplyDirtyStates();
    m.SetRenderState(RS_BlendOpAlpha, 4);  // not applied
    m.SetRenderState(RS_SrcBlend, 9);
    m.SetDefaults();
    EXPECT_EQ(m.GetRenderState(RS_BlendOp), 3u);
    EXPECT_EQ(m.GetRenderState(RS_BlendOpAlpha), 0u);
    EXPECT_EQ(m.GetRenderState(RS_SrcBlend), 5u);
    EXPECT_EQ(m.GetRenderState(RS_StencilReadMask), 0xFFFFFFFFu);
    EXPECT_EQ(m.GetRenderState(RS_FogEnd), __builtin_bit_cast(uint32_t, 1.0f));
    EXPECT_EQ(m.GetSamplerState(7, SF_MaxLod), __builtin_bit_cast(uint32_t, 16.0f));
}

TEST_F(RenderStateTest, TheStackHoldsThirtyOneEntriesAndBothEndsReportAndKeepState)
{
    GraphicsConsoleCapture console;
    // Entry i saves alpha reference i, so the values 0 to 30 fill the 31 entries and a pop can be
    // matched to its push.
    for (uint32_t i = 0; i < 31; ++i) {
        m.SetRenderState(RS_AlphaRef, i);
        m.PushState();
    }
    EXPECT_EQ(m.StackDepth(), 31);
    EXPECT_FALSE(console.Contains("run out of space"));
    m.SetRenderState(RS_AlphaRef, 99);
    m.PushState();
    EXPECT_TRUE(console.Contains("GPU state stack has run out of space\n"));
    EXPECT_EQ(m.StackDepth(), 31);
    // The refused push must not overwrite the top entry: it still holds 30, not 99.
    EXPECT_EQ(m.PeekPrevState(RS_AlphaRef), 30u);
    for (uint32_t i = 31; i-- > 0;) {
        m.PopState(false);
        ASSERT_EQ(m.GetRenderState(RS_AlphaRef), i);
    }
    console.Clear();
    // An underflowing pop reports and changes nothing (it used to install never-saved zeros).
    m.SetRenderState(RS_ColourWriteMask, 15);
    // The loop above emptied the stack. Zeros installed by this pop would show in the colour write
    // mask, which must stay 15.
    m.PopState(true);
    EXPECT_TRUE(console.Contains("Attempting to drop below bottom of GPU state stack\n"));
    EXPECT_EQ(m.GetRenderState(RS_ColourWriteMask), 15u);
    EXPECT_EQ(m.GetRenderState(RS_AlphaRef), 0u);
    EXPECT_EQ(m.StackDepth(), 0);
    EXPECT_EQ(m.PeekPrevState(RS_AlphaRef), 0u);
    EXPECT_TRUE(console.Contains("PeekPrevState() - state stack is empty"));
}

TEST_F(RenderStateTest, AFreedTextureIsForgottenInEverySavedEntry)
{
    D3DTexture* t = GR_D3D_CreateTexture(4, 4, 0, 0, kFormatRGBA8);
    m.SetTexture(2, t);
    m.PushState();
    m.PushState();
    m.PopState(false);  // entry 1 still holds t above the depth
    m.ForgetTexture(t);
    EXPECT_EQ(m.GetTexture(2), nullptr);
    // The live state is set to the texture again on purpose, so a null after the next pop can come
    // from the saved entry alone.
    m.SetTexture(2, t);
    m.PopState(true);
    EXPECT_EQ(m.GetTexture(2), nullptr);
    GR_D3D_FreeTexture(t);
}

TEST_F(RenderStateTest, AppliedStatesDirtyTheirDeviceGroups)
{
    struct Case {
        int id;
        uint32_t value;
        uint32_t groups;
    };
    const Case cases[] = {
        {RS_SrcBlend, 2, kGroupBlend},        {RS_BlendOp, 1, kGroupBlend},
        {RS_ColourWriteMask, 7, kGroupBlend}, {RS_DepthFunc, 8, kGroupDepthStencil},
        {RS_StencilRef, 3, kGroupDepthStencil}, {RS_CullMode, 1, kGroupRaster},
        {RS_AlphaRef, 1, kGroupAlphaTest},    {RS_FogEnable, 1, kGroupAlphaTest | kGroupFog},
        {RS_FogEnd, 5, kGroupFog},            {RS_Lighting, 1, kGroupFog},
        {3, 7, 0},                            {RS_SeparateAlpha, 1, 0},
        {RS_AlphaFunc, 2, 0},
    };
    // States pile up from case to case, so the mask is zeroed before a change and holds the groups
    // of that one apply.
    for (const Case& c : cases) {
        StateManager_DirtyGroups() = 0;
        m.SetRenderState(c.id, c.value);
        m.ApplyDirtyStates();
        EXPECT_EQ(StateManager_DirtyGroups(), c.groups) << "id " << c.id;
    }
    EXPECT_EQ(DeviceStateCache_Get().fogEnable, 1);
    // Sampler fields dirty their stage only while a texture is bound there.
    StateManager_DirtyGroups() = 0;
    m.SetSamplerState(1, SF_ClampU, 0);
    m.ApplyDirtyStates();
    EXPECT_EQ(StateManager_DirtyGroups(), 0u);
    DeviceStateCache_Reset();
    EXPECT_EQ(StateManager_DirtyGroups(), kGroupsResetMask);
}

TEST_F(RenderStateTest, BlendModesInterpolationAndWrittenStates)
{
    struct Case {
        int mode;
        uint32_t source, dest;
    };
    // A mode sets the alpha factors to the same pair as the colour factors. Mode 7 ends with the
    // pair of mode 0, 5 and 6.
    for (const Case& c : {Case{0, 5, 6}, Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{7, 5, 6}}) {
        GR_SetBlendMode(c.mode);
        EXPECT_EQ(m.GetRenderState(RS_SrcBlend), c.source);
        EXPECT_EQ(m.GetRenderState(RS_SrcBlendAlpha), c.source);
        EXPECT_EQ(m.GetRenderState(RS_DestBlend), c.dest);
        EXPECT_EQ(m.GetRenderState(RS_DestBlendAlpha), c.dest);
    }
    GR_Texture_SetInterpolation(false);
    EXPECT_FALSE(GR_Texture_GetInterpolation());
    // The getter follows the sampler state itself: writing stage 0's magnification filter directly
    // is enough to turn its answer to true.
    m.SetSamplerState(0, SF_MagFilter, 1);
    EXPECT_TRUE(GR_Texture_GetInterpolation());

    IBuffer buffer;
    // The 37 words take 148 bytes and start at state id 1, so id n is found at words[n - 1].
    EXPECT_EQ(GR_State_WriteToBuffer(&m, &buffer), 37);
    ASSERT_GE(buffer.usedSize, 37u * 4);
    uint32_t words[37];
    memcpy(words, buffer.data, sizeof(words));
    EXPECT_EQ(words[0], m.GetRenderState(1));
    EXPECT_EQ(words[RS_ColourWriteMask - 1], 15u);
}

}  // namespace
