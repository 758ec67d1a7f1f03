// The device-dependent objects of all renderer parts: creation with the device, release at loss and shutdown.
#include "Files/Graphics_API/DirectX11/DeviceObjects.h"

#include "Files/Graphics/DeviceStateCache.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

namespace {
// Id of the default white engine texture; -1 when there is none.
int32_t g_DefaultWhite = -1;
}

void GR_D3D_CreateDeviceObjects()
{
    GR_D3D_CreateOwnTextures();
    // A new context has nothing bound: the stages start over with the white texture.
    GR_D3D_ResetStageTextures();
    VertexBuilder_CreateDeviceObjects();
    GR_Shader_CreateDeviceObjects();
    StateManager_DirtyGroups() = ~0u;
}

void GR_D3D_ReleaseDeviceObjects()
{
    GR_Surface_FreeAll();
    GR_D3D_FreeOwnTextures();
    VertexBuilder_ReleaseDeviceObjects();
    GR_Shader_ReleaseDeviceObjects();
    GR_D3D_ReleaseAllDeviceTextures();
    StateManager_Release();
    GR_D3D_Device().deviceReady = 0;
}

void GR_D3D_InitDrawingState()
{
    GR_Matrix_Set(kMatrixWorld, Matrix_Identity());
    GR_Texture_ClearTable();
    g_RenderStateManager.SetDefaults();
    if (GR_D3D_Device().device != nullptr) {
        GR_D3D_SetTexture(0, nullptr);
        DeviceStateCache_Reset();
        GR_Texture_SetInterpolation(GR_D3D_Device().interpolate != 0);
        VertexBuilder_Flush();
        g_RenderStateManager.ApplyAllStates();
    }
    GR_D3D_Clear(0, 1.0f, 0, kClearAll);
    if (g_DefaultWhite < 0) g_DefaultWhite = GR_Texture_CreateDefaultWhite();
}

void GR_D3D_ShutdownDrawingState()
{
    if (g_DefaultWhite >= 0) GR_Texture_FreeDefaultWhite(g_DefaultWhite);
    g_DefaultWhite = -1;
    GR_Surface_FreeAll();
    VertexBuffer_ReleaseAllGPUBuffers();
}
