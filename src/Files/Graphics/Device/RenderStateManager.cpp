// The render-state manager and the GPU state stack: values recorded here reach the device cache at each flush.
#include "Files/Graphics/Device/RenderStateManager.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/Console.h"

#include <cstring>

// Holds each render and sampler state as a 32-bit word in two copies, the requested value and the
// one last handed to the device cache, with a dirty bit per value that still has to be sent.
// Setters touch only the requested copy; ApplyMasks later sends the dirty values and brings the
// two copies level. Push and pop save and restore requested values, so a popped state also waits
// for the next apply. The free functions at the end work on this one global manager.
RenderStateManager g_RenderStateManager;

namespace {

constexpr int kSamplerValues = kSamplerStages * kSamplerFields;
// Number of render states the game-state writer receives (ids 1..37).
constexpr int kWrittenStates = 37;

// Keeps the bit pattern rather than converting the number, so 1.0f is stored as 0x3F800000; being
// constexpr, it can fill the default tables below.
constexpr uint32_t FloatBits(float f)
{
    return __builtin_bit_cast(uint32_t, f);
}

// Defaults of ids 1..35; 0, 36 and 37 keep their values.
constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 0, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6, 0, 0};

// One stage's worth in SamplerField order; SetDefaults repeats it for all eight stages.
constexpr uint32_t kSamplerDefaults[kSamplerFields] = {1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f),
                                                       FloatBits(0.0f), 16, 2};

bool TestBit(const uint64_t* words, int index)
{
    // The upper part of the index picks the 64-bit word and the low six bits the position: sampler
    // index 79 (stage 7, field 9) is bit 15 of word 1.
    return (words[index >> 6] >> (index & 63)) & 1u;
}

// Clears as well as sets, so a state put back to its applied value before a flush is no longer
// dirty.
void PutBit(uint64_t* words, int index, bool on)
{
    const uint64_t bit = 1ull << (index & 63);
    words[index >> 6] = on ? (words[index >> 6] | bit) : (words[index >> 6] & ~bit);
}

}  // namespace

// Must run after changes to the dirty masks, because AnythingDirty reads only this summary. Just
// zero or non-zero matters; the bits do not identify states once the sampler masks are folded in.
void RenderStateManager::UpdateAnythingDirty()
{
    m_anythingDirty = m_renderDirty;
    if (m_samplerDirty[0] != 0 || m_samplerDirty[1] != 0) m_anythingDirty |= 1;
}

// Expects a checked id and leaves the summary stale, so that PopState can store many values and
// refresh it once.
void RenderStateManager::StoreRender(int id, uint32_t value)
{
    m_render[id] = value;
    PutBit(&m_renderDirty, id, value != m_appliedRender[id]);
}

void RenderStateManager::StoreSampler(int index, uint32_t value)
{
    m_sampler[index] = value;
    PutBit(m_samplerDirty, index, value != m_appliedSampler[index]);
}

void RenderStateManager::SetRenderState(int id, uint32_t value)
{
    // An unchanged request needs no work: its dirty bit already reflects an earlier store or a
    // forced resend.
    if (id < 0 || id >= kRenderStateCount || m_render[id] == value) return;
    StoreRender(id, value);
    UpdateAnythingDirty();
}

// Returns the requested value, which the device cache may not have received yet; an id out of
// range reads as 0.
uint32_t RenderStateManager::GetRenderState(int id) const
{
    return (id >= 0 && id < kRenderStateCount) ? m_render[id] : 0;
}

void RenderStateManager::SetSamplerState(int stage, int field, uint32_t value)
{
    if (stage < 0 || stage >= kSamplerStages || field < 0 || field >= kSamplerFields) return;
    const int index = stage * kSamplerFields + field;
    if (m_sampler[index] == value) return;
    StoreSampler(index, value);
    UpdateAnythingDirty();
}

uint32_t RenderStateManager::GetSamplerState(int stage, int field) const
{
    if (stage < 0 || stage >= kSamplerStages || field < 0 || field >= kSamplerFields) return 0;
    return m_sampler[stage * kSamplerFields + field];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int stage, int field) const
{
    if (stage < 0 || stage >= kSamplerStages || field < 0 || field >= kSamplerFields) return 0;
    return m_appliedSampler[stage * kSamplerFields + field];
}

void RenderStateManager::SetTexture(int stage, D3DTexture* texture)
{
    if (stage >= 0 && stage < kSamplerStages) m_textures[stage] = texture;
}

D3DTexture* RenderStateManager::GetTexture(int stage) const
{
    return (stage >= 0 && stage < kSamplerStages) ? m_textures[stage] : nullptr;
}

// Compares pointers only and never dereferences the texture. Saved entries are cleaned too, so a
// later PopState cannot rebind the forgotten pointer.
void RenderStateManager::ForgetTexture(D3DTexture* texture)
{
    if (texture == nullptr) return;
    for (D3DTexture*& t : m_textures) {
        if (t == texture) t = nullptr;
    }
    // Every entry, not only those below the depth: an underflowing pop reads entry 0 as it last stood.
    for (GPUStateStackEntry& entry : m_stack) {
        for (D3DTexture*& t : entry.textures) {
            if (t == texture) t = nullptr;
        }
    }
}

void RenderStateManager::SetDefaults()
{
    // Both copies are about to become equal, which would normally mean clean; setting all bits
    // makes the next apply send the defaults anyway.
    m_renderDirty = ~0ull;
    m_samplerDirty[0] = m_samplerDirty[1] = ~0ull;
    for (int id = 1; id <= RS_DestBlendAlpha; ++id) {
        m_appliedRender[id] = m_render[id] = kRenderDefaults[id];
    }
    // States without a default fall back to their last applied value, dropping a request that was
    // never flushed.
    m_render[0] = m_appliedRender[0];
    m_render[RS_BlendOp] = m_appliedRender[RS_BlendOp];
    m_render[RS_BlendOpAlpha] = m_appliedRender[RS_BlendOpAlpha];
    for (int i = 0; i < kSamplerValues; ++i) {
        m_appliedSampler[i] = m_sampler[i] = kSamplerDefaults[i % kSamplerFields];
    }
    memset(m_textures, 0, sizeof(m_textures));
    UpdateAnythingDirty();
}

// Sends dirty values in index order and copies each to the applied array, so later comparisons run
// against what the cache was given. The masks are cleared whole, including bits beyond the last
// state that a forced ~0 mask sets.
void RenderStateManager::ApplyMasks()
{
    if (m_renderDirty != 0) {
        for (int id = 0; id < kRenderStateCount; ++id) {
            if (TestBit(&m_renderDirty, id)) {
                DeviceStateCache_SetRenderState(id, m_render[id]);
                m_appliedRender[id] = m_render[id];
            }
        }
        m_renderDirty = 0;
    }
    if (m_samplerDirty[0] != 0 || m_samplerDirty[1] != 0) {
        for (int i = 0; i < kSamplerValues; ++i) {
            if (TestBit(m_samplerDirty, i)) {
                // Undoes the flat index: 23 is stage 2, field 3.
                DeviceStateCache_SetSamplerState(i / kSamplerFields, i % kSamplerFields, m_sampler[i]);
                m_appliedSampler[i] = m_sampler[i];
            }
        }
        m_samplerDirty[0] = m_samplerDirty[1] = 0;
    }
    m_anythingDirty = 0;
}

void RenderStateManager::ApplyDirtyStates()
{
    ApplyMasks();
}

// Forces a full resend even where requested and applied agree, which covers a device cache that
// was changed without going through this manager.
void RenderStateManager::ApplyAllStates()
{
    m_renderDirty = ~0ull;
    m_samplerDirty[0] = m_samplerDirty[1] = ~0ull;
    m_anythingDirty = ~0ull;
    ApplyMasks();
}

// Copies the requested values and textures without flushing or altering dirty bits.
void RenderStateManager::PushState()
{
    GPUStateStackEntry& entry = m_stack[m_stackDepth];
    memcpy(entry.renderStates, m_render, sizeof(m_render));
    memcpy(entry.samplerStates, m_sampler, sizeof(m_sampler));
    memcpy(entry.textures, m_textures, sizeof(m_textures));
    // The last entry is written but the depth stays at 31, so this snapshot is not restorable: the
    // next pop reads entry 30.
    if (m_stackDepth == kStateStackSize - 1) {
        ErrorConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    ++m_stackDepth;
}

void RenderStateManager::PopState(bool restoreTextures)
{
    if (m_stackDepth < 1) {
        // Nothing was saved: restoring entry 0 would install states nobody pushed.
        ErrorConsole->Output("Attempting to drop below bottom of GPU state stack\n");
        return;
    }
    --m_stackDepth;
    const GPUStateStackEntry& entry = m_stack[m_stackDepth];
    for (int id = 0; id < kRenderStateCount; ++id) {
        // Dirty bits are recomputed against the applied values, not the values being replaced, so
        // popping back to what the device cache already holds leaves nothing to send.
        if (entry.renderStates[id] != m_render[id]) StoreRender(id, entry.renderStates[id]);
    }
    const uint32_t* saved = &entry.samplerStates[0][0];
    for (int i = 0; i < kSamplerValues; ++i) {
        if (saved[i] != m_sampler[i]) StoreSampler(i, saved[i]);
    }
    UpdateAnythingDirty();
    // Without this flag the current textures stay bound. With it, the batch is flushed before the
    // bindings change.
    if (restoreTextures) {
        VertexBuilder_Flush();
        for (int stage = 0; stage < kSamplerStages; ++stage) GR_D3D_SetTexture(stage, entry.textures[stage]);
    }
}

// Reads the top snapshot without popping it. The 0 returned for an empty stack or a bad id looks
// the same as a stored 0.
uint32_t RenderStateManager::PeekPrevState(int id) const
{
    if (m_stackDepth < 1) {
        ErrorConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return (id >= 0 && id < kRenderStateCount) ? m_stack[m_stackDepth - 1].renderStates[id] : 0;
}

int RenderStateManager::WriteStates(IBuffer* buffer) const
{
    // Starts at id 1, leaving out id 0, and writes 37 * 4 = 148 bytes; the return value counts
    // states, not bytes.
    buffer->WriteArray(1, reinterpret_cast<const uint8_t*>(&m_render[1]), kWrittenStates * 4);
    return kWrittenStates;
}

void RenderStateManager::ResetForTest()
{
    *this = RenderStateManager();
}

void RenderState_ApplyAll()
{
    g_RenderStateManager.ApplyAllStates();
}

void RenderState_RestoreGameStart()
{
    // Popping and pushing again leaves the depth as it was and the snapshot ready for another
    // restart. Textures are not restored, so the new snapshot holds those bound now. On an empty
    // stack the pop only reports an error and the push saves the current states.
    g_RenderStateManager.PopState(false);
    g_RenderStateManager.PushState();
}

void RenderState_SetDefaults()
{
    g_RenderStateManager.SetDefaults();
}

int GR_State_WriteToBuffer(RenderStateManager* manager, IBuffer* buffer)
{
    return manager->WriteStates(buffer);
}

void GR_SetBlendMode(int mode)
{
    struct BlendMode {
        uint32_t source, dest, operation;
    };
    // Modes 0..5 (blend factors and the manager's operation codes); any other mode draws as mode 0.
    constexpr BlendMode kModes[] = {{BF_SrcAlpha, BF_InvSrcAlpha, BO_Add},   {BF_SrcAlpha, BF_One, BO_Add},
                                    {BF_SrcAlpha, BF_InvSrcColour, BO_Add}, {BF_Zero, BF_InvSrcColour, BO_Add},
                                    {BF_One, BF_One, BO_Min},               {BF_SrcAlpha, BF_One, BO_SrcMinusDest}};
    constexpr int kModeCount = static_cast<int>(sizeof kModes / sizeof kModes[0]);
    const BlendMode& m = kModes[(mode >= 0 && mode < kModeCount) ? mode : 0];
    g_RenderStateManager.SetRenderState(RS_SrcBlend, m.source);
    g_RenderStateManager.SetRenderState(RS_DestBlend, m.dest);
    g_RenderStateManager.SetRenderState(RS_BlendOp, m.operation);
    // Alpha gets the same factors and operation as colour; mode 2, for instance, records 5, 4 and
    // 0 for both.
    g_RenderStateManager.SetRenderState(RS_SrcBlendAlpha, m.source);
    g_RenderStateManager.SetRenderState(RS_DestBlendAlpha, m.dest);
    g_RenderStateManager.SetRenderState(RS_BlendOpAlpha, m.operation);
    g_RenderStateManager.SetRenderState(RS_SeparateAlpha, 0);
}

void GR_SetLightingEnable(bool on)
{
    g_RenderStateManager.SetRenderState(RS_Lighting, on ? 1 : 0);
}

void GR_Texture_SetInterpolation(bool on)
{
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        g_RenderStateManager.SetSamplerState(stage, SF_MagFilter, on ? 1 : 0);
        g_RenderStateManager.SetSamplerState(stage, SF_MinFilter, on ? 1 : 0);
    }
}

bool GR_Texture_GetInterpolation()
{
    // Stage 0 stands for all stages, which holds as long as the filters are set through
    // GR_Texture_SetInterpolation.
    return g_RenderStateManager.GetSamplerState(0, SF_MagFilter) == 1;
}
