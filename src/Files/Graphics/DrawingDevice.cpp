// DrawingDevice: the drawing parts' state set up with the device, their objects freed at device loss and shutdown.
#include "Files/Graphics/DrawingDevice.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics_API/DirectX11/DeviceObjects.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Id of the default white engine texture; -1 when there is none.
int32_t g_DefaultWhite = -1;

// World matrix, texture table, render states, stage 0, clear, default white engine texture.
void StartDrawing()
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

// The default white texture, surfaces, user vertex buffers.
void EndDrawing()
{
    if (g_DefaultWhite >= 0) GR_Texture_FreeDefaultWhite(g_DefaultWhite);
    g_DefaultWhite = -1;
    GR_Surface_FreeAll();
    VertexBuffer_ReleaseAllGPUBuffers();
}

DeviceObjectsReleaseListener g_ReleaseListener = nullptr;

void TellRelease()
{
    if (g_ReleaseListener != nullptr) {
        g_ReleaseListener();
    }
}

void OnDeviceEvent(DeviceEvent event)
{
    switch (event) {
    case kDeviceDrawingStart:
        StartDrawing();
        break;
    case kDeviceObjectsReleased:
        GR_Surface_FreeAll();
        TellRelease();
        break;
    case kDeviceDrawingEnd:
        TellRelease();
        EndDrawing();
        break;
    }
}

}  // namespace

void GR_Draw_ListenForDeviceRelease(DeviceObjectsReleaseListener listener)
{
    g_ReleaseListener = listener;
}

bool GR_Draw_Init(HWND window, int32_t width, int32_t height, uint32_t screenFlags)
{
    GR_D3D_SetDeviceListener(&OnDeviceEvent);
    return GR_D3D_Init(window, width, height, screenFlags);
}

bool GR_Draw_ResetDisplay()
{
    GR_Surface_FreeAll();
    return GR_D3D_ResetDisplay();
}
