// State objects: engine codes mapped to Direct3D values, sampler descriptions clamped to what Windows accepts.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

#include <cfloat>
#include <cmath>

namespace {

using StateObjectTest = DeviceTest;

// Sampler settings are handed over as 32-bit words, so a float has to travel by its bit pattern.
// An ordinary conversion would turn 0.5f into 0 and has no defined result for -40 or NaN.
uint32_t Bits(float f)
{
    return __builtin_bit_cast(uint32_t, f);
}

TEST_F(StateObjectTest, EngineCodesMapToDeviceValues)
{
    EXPECT_EQ(StateManager_MapBlend(12), D3D11_BLEND_ZERO);
    // Code 9 is a colour factor here but DEST_ALPHA in the alpha mapping below: Direct3D 11
    // refuses the _COLOR factors in a blend description's alpha slots, so the two mappings have to
    // stay separate.
    EXPECT_EQ(StateManager_MapBlend(9), D3D11_BLEND_DEST_COLOR);
    EXPECT_EQ(StateManager_MapBlendAlpha(3), D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(StateManager_MapBlendAlpha(4), D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(StateManager_MapBlendAlpha(9), D3D11_BLEND_DEST_ALPHA);
    EXPECT_EQ(StateManager_MapBlendAlpha(10), D3D11_BLEND_INV_DEST_ALPHA);
    EXPECT_EQ(StateManager_MapBlendAlpha(13), D3D11_BLEND_ZERO);
    // These codes are not Direct3D's own numbers: 1 is D3D11_BLEND_OP_ADD there but reverse
    // subtract here, so a plain cast would be wrong.
    EXPECT_EQ(StateManager_MapBlendOp(1), D3D11_BLEND_OP_REV_SUBTRACT);
    EXPECT_EQ(StateManager_MapBlendOp(2), D3D11_BLEND_OP_SUBTRACT);
    EXPECT_EQ(StateManager_MapBlendOp(9), D3D11_BLEND_OP_ADD);
    // Direct3D's comparison values start at 1, so a 0 passed straight through would make an
    // invalid description.
    EXPECT_EQ(StateManager_MapCompare(0), D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(StateManager_MapCompare(7), D3D11_COMPARISON_GREATER_EQUAL);
    // 9 is one past the last Direct3D stencil operation (DECR, 8) and falls back to KEEP.
    EXPECT_EQ(StateManager_MapStencilOp(9), D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(StateManager_MapStencilOp(8), D3D11_STENCIL_OP_DECR);
}

TEST_F(StateObjectTest, SamplerDescriptionsAreClampedToWhatWindowsAccepts)
{
    struct Case {
        const char* name;
        uint32_t aniso;
        float minLod, maxLod, bias;
        UINT wantAniso;
        float wantMin, wantMax, wantBias;
    };
    const float nan = std::nanf("");
    // The limits are 1 to 16 for anisotropy and -16 to 15.99 for bias. A highest level below the
    // lowest is raised to it (5 and 2 give 5 and 5), and a NaN ends at the lower limit.
    const Case cases[] = {
        {"in range", 8, 0, 16, 0.5f, 8, 0, 16, 0.5f},
        {"anisotropy 0 and bias too low", 0, 0, 16, -40, 1, 0, 16, -16},
        {"anisotropy too high and bias too high", 99, 0, 16, 20, 16, 0, 16, 15.99f},
        {"highest below lowest", 16, 5, 2, 0, 16, 5, 5, 0},
        {"not finite", 16, nan, INFINITY, nan, 16, -FLT_MAX, FLT_MAX, -16},
    };
    RenderStateManager& m = g_RenderStateManager;
    for (const Case& c : cases) {
        // Each case writes all four settings of stage 2, so nothing carries over from the case
        // before.
        m.SetSamplerState(2, SF_MaxAniso, c.aniso);
        m.SetSamplerState(2, SF_MinLod, Bits(c.minLod));
        m.SetSamplerState(2, SF_MaxLod, Bits(c.maxLod));
        m.SetSamplerState(2, SF_MipBias, Bits(c.bias));
        m.ApplyDirtyStates();
        const D3D11_SAMPLER_DESC d = StateManager_SamplerDesc(2);
        EXPECT_EQ(d.MaxAnisotropy, c.wantAniso) << c.name;
        EXPECT_EQ(d.MinLOD, c.wantMin) << c.name;
        EXPECT_EQ(d.MaxLOD, c.wantMax) << c.name;
        EXPECT_EQ(d.MipLODBias, c.wantBias) << c.name;
    }
}

TEST_F(StateObjectTest, OnlyDirtySamplerStagesAreRebuiltAndBoundUpToTheLast)
{
    // Plain assignment leaves stage 3 as the only dirty group. The result is a stage count, last
    // dirty stage plus one, hence 3 + 1 = 4.
    StateManager_DirtyGroups() = kGroupSampler0 << 3;
    EXPECT_EQ(StateManager_ApplySamplers(), 4);
    EXPECT_EQ(StateManager_DirtyGroups(), 0u);
    EXPECT_EQ(StateManager_ApplySamplers(), 0);
    // A user-shader draw keeps the built-in constant groups for the next built-in draw.
    StateManager_DirtyGroups() = kGroupBlend | kGroupMatrices | kGroupFog;
    StateManager_Apply(false);
    EXPECT_EQ(StateManager_DirtyGroups(), kGroupMatrices | kGroupFog);
    StateManager_Apply(true);
    EXPECT_EQ(StateManager_DirtyGroups(), 0u);
}

// The blend object the device holds now (the reference the query adds is dropped: the state
// manager keeps the object alive).
ID3D11BlendState* BoundBlend()
{
    ID3D11BlendState* state = nullptr;
    GR_D3D_Device().context->OMGetBlendState(&state, nullptr, nullptr);
    if (state != nullptr) state->Release();
    return state;
}

// Borrowed pointer, as in BoundBlend: the query's reference is given back at once, so calling this
// repeatedly inside the checks leaks nothing.
ID3D11SamplerState* BoundSampler(UINT stage)
{
    ID3D11SamplerState* state = nullptr;
    GR_D3D_Device().context->PSGetSamplers(stage, 1, &state);
    if (state != nullptr) state->Release();
    return state;
}

// States asked for again get their first object back, and a changed state reaches the device even
// when only it changed since the last apply.
TEST_F(StateObjectTest, ADescriptionAskedForAgainGetsItsObjectBack)
{
    RenderStateManager& m = g_RenderStateManager;
    const auto applyBlend = [&](uint32_t enabled) {
        m.SetRenderState(RS_BlendEnable, enabled);
        m.ApplyDirtyStates();
        // The bit is added with |= so that groups already marked dirty stay marked for the apply
        // that follows.
        StateManager_DirtyGroups() |= kGroupBlend;
        StateManager_Apply(true);
        return BoundBlend();
    };
    ID3D11BlendState* on = applyBlend(1);
    ID3D11BlendState* off = applyBlend(0);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_NE(on, off);
    EXPECT_EQ(applyBlend(1), on);
    EXPECT_EQ(applyBlend(1), on);
    EXPECT_EQ(applyBlend(0), off);
    D3D11_BLEND_DESC desc = {};
    // Pointer comparisons alone would also pass with the two objects swapped; the description
    // shows which one blends.
    on->GetDesc(&desc);
    EXPECT_TRUE(desc.RenderTarget[0].BlendEnable);

    // Two stages with one description share a sampler; a stage set apart gets its own.
    StateManager_DirtyGroups() = (kGroupSampler0 << 0) | (kGroupSampler0 << 1);
    StateManager_Apply(true);
    EXPECT_EQ(BoundSampler(0), BoundSampler(1));
    // Picks the opposite of stage 1's present addressing, so the call below is a real change
    // whichever mode the stage starts in.
    const uint32_t clamped = StateManager_SamplerDesc(1).AddressU == D3D11_TEXTURE_ADDRESS_CLAMP ? 0 : 1;
    m.SetSamplerState(1, SF_ClampU, clamped);
    m.ApplyDirtyStates();
    StateManager_DirtyGroups() |= kGroupSampler0 << 1;
    StateManager_Apply(true);
    EXPECT_NE(BoundSampler(0), BoundSampler(1));
    // The inequality above would also hold for an empty stage 1, so null is ruled out before
    // GetDesc.
    ASSERT_NE(BoundSampler(1), nullptr);
    D3D11_SAMPLER_DESC sampler = {};
    BoundSampler(1)->GetDesc(&sampler);
    EXPECT_EQ(sampler.AddressU, clamped != 0 ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP);
}

}  // namespace
