// The seam to user shaders: what the batcher asks of the current user shader (none until user shaders exist).
#pragma once

#include <d3d11.h>

#include <cstdint>

// With a current user shader whose program is valid: binds its shaders and constant buffers, gives its
// input layout for the format and returns true. Without one (always, until user shaders exist): false.
bool GR_Shader_ApplyCurrent(uint32_t format, ID3D11InputLayout** layout);
// The sampler stage of the current shader's base texture (0 without a shader).
int GR_Shader_BaseTextureStage();
// Whether a user shader is selected; the clear deselects it around its quad.
bool GR_Shader_IsSet();
// The user shaders' device objects, made and released with the device.
void GR_Shader_CreateDeviceObjects();
void GR_Shader_ReleaseDeviceObjects();
