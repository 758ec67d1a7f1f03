// The render-state manager: every drawing state as 32-bit words, dirty bits against the applied values, and the GPU state stack.
#pragma once

#include <cstdint>

class IBuffer;
struct D3DTexture;

constexpr int kRenderStateCount = 38;
constexpr int kSamplerStages = 8;
constexpr int kSamplerFields = 10;
// Entries of the GPU state stack; at most kStateStackSize - 1 are restorable.
constexpr int kStateStackSize = 32;

// Render-state ids the renderer itself reads.
enum RenderStateId : int {
    RS_DepthTest = 1,
    RS_FillMode = 2,
    RS_DepthWrite = 4,
    RS_AlphaTest = 5,
    RS_SrcBlend = 6,
    RS_DestBlend = 7,
    RS_CullMode = 8,
    RS_DepthFunc = 9,
    RS_AlphaRef = 10,
    RS_AlphaFunc = 11,
    RS_BlendEnable = 12,
    RS_FogEnable = 13,
    RS_FogColour = 15,
    RS_FogStart = 17,
    RS_FogEnd = 18,
    RS_Lighting = 21,
    RS_ColourWriteMask = 24,
    RS_StencilEnable = 25,
    RS_StencilFail = 26,
    RS_StencilDepthFail = 27,
    RS_StencilPass = 28,
    RS_StencilFunc = 29,
    RS_StencilRef = 30,
    RS_StencilReadMask = 31,
    RS_StencilWriteMask = 32,
    RS_SeparateAlpha = 33,
    RS_SrcBlendAlpha = 34,
    RS_DestBlendAlpha = 35,
    RS_BlendOp = 36,
    RS_BlendOpAlpha = 37,
};

// Sampler fields per stage.
enum SamplerField : int {
    SF_MagFilter = 0,
    SF_MinFilter = 1,
    SF_ClampU = 2,
    SF_ClampV = 3,
    SF_MipFilter = 4,
    SF_MinLod = 5,
    SF_MaxLod = 6,
    SF_MipBias = 7,
    SF_MaxAniso = 8,
    SF_MipMode = 9,
};

// Blend factor codes (Direct3D 11 numbering) the blend modes are made of.
enum BlendFactor : uint32_t {
    BF_Zero = 1,
    BF_One = 2,
    BF_InvSrcColour = 4,
    BF_SrcAlpha = 5,
    BF_InvSrcAlpha = 6,
};

// The manager's blend operation codes.
enum BlendOperation : uint32_t {
    BO_Add = 0,
    BO_DestMinusSrc = 1,
    BO_SrcMinusDest = 2,
    BO_Min = 3,
    BO_Max = 4,
};

struct GPUStateStackEntry {
    uint32_t renderStates[kRenderStateCount];
    uint32_t samplerStates[kSamplerStages][kSamplerFields];
    D3DTexture* textures[kSamplerStages];
};

class RenderStateManager {
public:
    void SetRenderState(int id, uint32_t value);
    uint32_t GetRenderState(int id) const;
    void SetSamplerState(int stage, int field, uint32_t value);
    uint32_t GetSamplerState(int stage, int field) const;
    uint32_t GetAppliedSamplerState(int stage, int field) const;
    void SetTexture(int stage, D3DTexture* texture);
    D3DTexture* GetTexture(int stage) const;
    void ForgetTexture(D3DTexture* texture);
    void SetDefaults();
    void ApplyDirtyStates();
    void ApplyAllStates();
    void PushState();
    void PopState(bool restoreTextures);
    uint32_t PeekPrevState(int id) const;
    int WriteStates(IBuffer* buffer) const;

    bool AnythingDirty() const { return m_anythingDirty != 0; }
    uint64_t RenderDirtyMask() const { return m_renderDirty; }
    int StackDepth() const { return m_stackDepth; }
    // Every value, mask and stack entry back to the program's start image (tests).
    void ResetForTest();

private:
    void StoreRender(int id, uint32_t value);
    void StoreSampler(int index, uint32_t value);
    void UpdateAnythingDirty();
    void ApplyMasks();

    uint64_t m_renderDirty = 0;
    uint64_t m_samplerDirty[2] = {~0ull, ~0ull};
    uint32_t m_appliedRender[kRenderStateCount] = {};
    uint32_t m_appliedSampler[kSamplerStages * kSamplerFields] = {};
    D3DTexture* m_textures[kSamplerStages] = {};
    uint32_t m_render[kRenderStateCount] = {};
    uint32_t m_sampler[kSamplerStages * kSamplerFields] = {};
    uint64_t m_anythingDirty = 0;
    GPUStateStackEntry m_stack[kStateStackSize] = {};
    int m_stackDepth = 0;
};

// The one manager of the program (main thread only).
extern RenderStateManager g_RenderStateManager;

// The run's steps on the one manager: each frame applies every state anew (a script's changes and the
// device's are both pushed again); a game start restores the state saved when the game was prepared
// (and saves it again, for the next restart); a game end puts every state back to its default.
void RenderState_ApplyAll();
void RenderState_RestoreGameStart();
void RenderState_SetDefaults();

// The callers' name for WriteStates.
int GR_State_WriteToBuffer(RenderStateManager* manager, IBuffer* buffer);

// Writes the seven blend states of mode 0..5 (factors, operations, no separate alpha); others act as 0.
void GR_SetBlendMode(int mode);
void GR_SetLightingEnable(bool on);
void GR_Texture_SetInterpolation(bool on);
bool GR_Texture_GetInterpolation();
