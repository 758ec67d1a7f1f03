// The device state cache, its one saved copy and the dirty groups its fields belong to.
#include "Files/Graphics/Device/DeviceStateCache.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <cstring>

namespace {

// Holds the wanted device state in one global struct. The setters write a value into its field and
// raise the dirty bit of the group it belongs to, so whoever applies the state can tell which
// groups to renew. Save and Restore copy the whole struct to and from a single second one, and
// Reset puts a few fields back to fixed values.
DeviceStateCache g_Cache = {};
// One level only: a second save overwrites the first. Until something is saved it is all zeros,
// and a restore would load those.
DeviceStateCache g_Saved = {};
// The functions here only add bits; clearing them is left to callers of StateManager_DirtyGroups.
uint32_t g_DirtyGroups = 0;

// Float states arrive as the bit pattern in a 32-bit word, so they are reinterpreted, not
// converted: 0x3F800000 is 1.0.
float BitsToFloat(uint32_t bits)
{
    return __builtin_bit_cast(float, bits);
}

// Where a render state lands and which group it dirties; false for ids the device never sees.
bool StoreRenderState(int id, uint32_t v, uint32_t* group)
{
    DeviceStateCache& c = g_Cache;
    // On/off states are stored as 0 or 1 whatever nonzero value comes in; the others keep the
    // value as given.
    const uint8_t flag = v != 0 ? 1 : 0;
    switch (id) {
    case RS_SrcBlend: c.srcBlend = v; *group = kGroupBlend; return true;
    case RS_DestBlend: c.destBlend = v; *group = kGroupBlend; return true;
    case RS_BlendEnable: c.blendEnable = flag; *group = kGroupBlend; return true;
    case RS_ColourWriteMask: c.colourWriteMask = v; *group = kGroupBlend; return true;
    case RS_SrcBlendAlpha: c.srcBlendAlpha = v; *group = kGroupBlend; return true;
    case RS_DestBlendAlpha: c.destBlendAlpha = v; *group = kGroupBlend; return true;
    case RS_BlendOp: c.blendOp = v; *group = kGroupBlend; return true;
    case RS_BlendOpAlpha: c.blendOpAlpha = v; *group = kGroupBlend; return true;
    case RS_DepthTest: c.depthEnable = flag; *group = kGroupDepthStencil; return true;
    case RS_DepthWrite: c.depthWrite = flag; *group = kGroupDepthStencil; return true;
    case RS_DepthFunc: c.depthFunc = v; *group = kGroupDepthStencil; return true;
    case RS_StencilEnable: c.stencilEnable = flag; *group = kGroupDepthStencil; return true;
    case RS_StencilFail: c.stencilFail = v; *group = kGroupDepthStencil; return true;
    case RS_StencilDepthFail: c.stencilDepthFail = v; *group = kGroupDepthStencil; return true;
    case RS_StencilPass: c.stencilPass = v; *group = kGroupDepthStencil; return true;
    case RS_StencilFunc: c.stencilFunc = v; *group = kGroupDepthStencil; return true;
    case RS_StencilRef: c.stencilRef = v; *group = kGroupDepthStencil; return true;
    case RS_StencilReadMask: c.stencilReadMask = v; *group = kGroupDepthStencil; return true;
    case RS_StencilWriteMask: c.stencilWriteMask = v; *group = kGroupDepthStencil; return true;
    case RS_FillMode: c.fillMode = v; *group = kGroupRaster; return true;
    case RS_CullMode: c.cullMode = v; *group = kGroupRaster; return true;
    case RS_AlphaTest: c.alphaTestEnable = flag; *group = kGroupAlphaTest; return true;
    case RS_AlphaRef: c.alphaRef = v; *group = kGroupAlphaTest; return true;
    case RS_FogColour: c.fogColour = v; *group = kGroupAlphaTest; return true;
    // The one state that belongs to two groups, so both bits are raised.
    case RS_FogEnable: c.fogEnable = flag; *group = kGroupAlphaTest | kGroupFog; return true;
    case RS_FogStart: c.fogStart = BitsToFloat(v); *group = kGroupFog; return true;
    case RS_FogEnd: c.fogEnd = BitsToFloat(v); *group = kGroupFog; return true;
    case RS_Lighting: c.lightingEnable = flag; *group = kGroupFog; return true;
    default: return false;
    }
}

// Returns the field's array over the stages, or null for an unknown field. The caller must check
// the stage before indexing it.
uint32_t* SamplerFieldValues(int field)
{
    DeviceStateCache& c = g_Cache;
    switch (field) {
    case SF_MagFilter: return c.magFilter;
    case SF_MinFilter: return c.minFilter;
    case SF_ClampU: return c.clampU;
    case SF_ClampV: return c.clampV;
    case SF_MipFilter: return c.mipFilter;
    case SF_MinLod: return c.minLod;
    case SF_MaxLod: return c.maxLod;
    case SF_MipBias: return c.mipBias;
    case SF_MaxAniso: return c.maxAniso;
    default: return nullptr;
    }
}

}  // namespace

// This is the live cache, not a copy: a write through the reference raises no dirty bit by itself.
DeviceStateCache& DeviceStateCache_Get()
{
    return g_Cache;
}

uint32_t& StateManager_DirtyGroups()
{
    return g_DirtyGroups;
}

void DeviceStateCache_SetRenderState(int id, uint32_t value)
{
    uint32_t group = 0;
    // Ids out of range or without a field change nothing. A known id raises its bit even when the
    // value is the same as before.
    if (id >= 1 && id < kRenderStateCount && StoreRenderState(id, value, &group)) g_DirtyGroups |= group;
}

void DeviceStateCache_SetSamplerState(int stage, int field, uint32_t value)
{
    if (stage < 0 || stage >= kSamplerStages) return;
    uint32_t* values = SamplerFieldValues(field);
    if (values == nullptr) return;
    values[stage] = value;
    // The value is stored either way, but the bit is raised only for a stage with a texture bound.
    // Each stage has its own bit, counted up from kGroupSampler0: stage 3 shifts it by three.
    if (GR_D3D_GetStageTexture(stage) != nullptr) g_DirtyGroups |= kGroupSampler0 << stage;
}

// Only the fields listed here change; sampler, stencil and fog values, among others, stay as they
// were.
void DeviceStateCache_Reset()
{
    g_DirtyGroups |= kGroupsResetMask;
    g_Cache.srcBlend = g_Cache.srcBlendAlpha = 2;
    g_Cache.destBlend = g_Cache.destBlendAlpha = 1;
    g_Cache.cullMode = 0;
    g_Cache.blendEnable = 0;
    g_Cache.depthEnable = 1;
    g_Cache.lightingEnable = 1;
    g_Cache.fillMode = 3;
}

void DeviceStateCache_Save()
{
    g_Saved = g_Cache;
}

void DeviceStateCache_Restore()
{
    g_Cache = g_Saved;
    // The copy doesn't compare old and new fields, so the same mask as for a reset is raised. The
    // dirty bits themselves are not part of what is saved.
    g_DirtyGroups |= kGroupsResetMask;
}
