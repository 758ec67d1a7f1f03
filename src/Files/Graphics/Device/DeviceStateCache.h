// The device state cache: applied render and sampler states grouped the way Direct3D 11 state objects need them.
#pragma once

#include <cstdint>

// Dirty groups of the state manager's word.
constexpr uint32_t kGroupMatrices = 0x1;
constexpr uint32_t kGroupBlend = 0x2;
constexpr uint32_t kGroupDepthStencil = 0x4;
constexpr uint32_t kGroupRaster = 0x8;
constexpr uint32_t kGroupSampler0 = 0x10;  // << stage
constexpr uint32_t kGroupSamplers = 0xFF0;
constexpr uint32_t kGroupAlphaTest = 0x1000;
constexpr uint32_t kGroupFog = 0x2000;
constexpr uint32_t kGroupLights = 0x4000;
// The constant-buffer groups of the built-in shaders.
constexpr uint32_t kGroupBuiltinConstants = kGroupMatrices | kGroupAlphaTest | kGroupFog | kGroupLights;
// Groups 1..13: everything a reset or restore must rebuild.
constexpr uint32_t kGroupsResetMask = 0x3FFE;

struct DeviceStateCache {
    uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    uint32_t blendOp, blendOpAlpha;
    uint32_t colourWriteMask;
    uint8_t blendEnable, depthEnable;
    uint32_t depthFunc;
    uint8_t depthWrite, lightingEnable;
    uint32_t cullMode, fillMode;
    uint32_t magFilter[8], minFilter[8], mipFilter[8], clampU[8], clampV[8];
    uint32_t minLod[8], maxLod[8], mipBias[8], maxAniso[8];
    uint8_t alphaTestEnable;
    uint32_t alphaRef;
    uint8_t fogEnable;
    uint32_t fogColour;
    float fogStart, fogEnd;
    uint8_t stencilEnable;
    uint32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc;
    uint32_t stencilFail, stencilDepthFail, stencilPass;
};

// The one cache (main thread only).
DeviceStateCache& DeviceStateCache_Get();

void DeviceStateCache_SetRenderState(int id, uint32_t value);
void DeviceStateCache_SetSamplerState(int stage, int field, uint32_t value);
void DeviceStateCache_Reset();
void DeviceStateCache_Save();
void DeviceStateCache_Restore();

// The state manager's dirty-group word.
uint32_t& StateManager_DirtyGroups();
