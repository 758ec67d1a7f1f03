// The state manager: the device state cache turned into Direct3D 11 state objects and built-in constant buffers before each draw.
#pragma once

#include <d3d11.h>

#include <cstdint>

void StateManager_Apply(bool withBuiltinConstants);
int StateManager_ApplySamplers();
void StateManager_Release();
// A user shader bound its own constant buffers: the built-in ones are bound again at their next apply.
void StateManager_ForgetConstantBindings();

D3D11_BLEND StateManager_MapBlend(uint32_t factor);
D3D11_BLEND StateManager_MapBlendAlpha(uint32_t factor);
D3D11_BLEND_OP StateManager_MapBlendOp(uint32_t equation);
D3D11_COMPARISON_FUNC StateManager_MapCompare(uint32_t compare);
D3D11_STENCIL_OP StateManager_MapStencilOp(uint32_t op);
// The sampler description of a stage as the device gets it (clamped to what Direct3D accepts).
D3D11_SAMPLER_DESC StateManager_SamplerDesc(int stage);
