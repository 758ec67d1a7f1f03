// The user-shader seam: no user shader exists yet, so every draw takes the built-in shaders.
#include "Files/Graphics_API/DirectX11/ShaderM.h"

bool GR_Shader_ApplyCurrent(uint32_t, ID3D11InputLayout**)
{
    return false;
}

int GR_Shader_BaseTextureStage()
{
    return 0;
}

bool GR_Shader_IsSet()
{
    return false;
}

void GR_Shader_CreateDeviceObjects() {}

void GR_Shader_ReleaseDeviceObjects() {}
