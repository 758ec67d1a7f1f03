// The device-dependent objects of all renderer parts: creation with the device, release at loss and shutdown.
#include "Files/Graphics_API/DirectX11/DeviceObjects.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

namespace {

DeviceListener g_Listener = nullptr;

void Tell(DeviceEvent event)
{
    if (g_Listener != nullptr) {
        g_Listener(event);
    }
}

}  // namespace

void GR_D3D_SetDeviceListener(DeviceListener listener)
{
    g_Listener = listener;
}

void GR_D3D_CreateDeviceObjects()
{
    GR_D3D_CreateOwnTextures();
    // A new context has nothing bound: the stages start over with the white texture, and the
    // viewport and scissor are set again.
    GR_D3D_ForgetDeviceBindings();
    GR_D3D_ResetStageTextures();
    VertexBuilder_CreateDeviceObjects();
    GR_Shader_CreateDeviceObjects();
    StateManager_DirtyGroups() = ~0u;
}

void GR_D3D_ReleaseDeviceObjects()
{
    Tell(kDeviceObjectsReleased);
    GR_D3D_FreeOwnTextures();
    VertexBuilder_ReleaseDeviceObjects();
    GR_Shader_ReleaseDeviceObjects();
    GR_D3D_ReleaseAllDeviceTextures();
    StateManager_Release();
    GR_D3D_Device().deviceReady = 0;
}

void GR_D3D_InitDrawingState()
{
    Tell(kDeviceDrawingStart);
}

void GR_D3D_ShutdownDrawingState()
{
    Tell(kDeviceDrawingEnd);
}
