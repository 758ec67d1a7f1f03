// The device-dependent objects of every renderer part, made, released and reset together.
#pragma once

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

// What the device tells the drawing parts above it (surfaces, the texture table, user vertex buffers),
// which register one listener as they start (GR_Draw_Init).
enum DeviceEvent : int32_t {
    kDeviceDrawingStart,     // the device is made: the drawing state is set up
    kDeviceObjectsReleased,  // the device objects go (device loss, recreation, release)
    kDeviceDrawingEnd,       // shutdown, before the device goes
};
using DeviceListener = void (*)(DeviceEvent event);
void GR_D3D_SetDeviceListener(DeviceListener listener);

// Own textures, built-in shaders, user shaders; every state group dirty.
void GR_D3D_CreateDeviceObjects();
// The listener's objects (surfaces), own textures, dynamic buffers, shaders, every device texture, state objects.
void GR_D3D_ReleaseDeviceObjects();
// Initialisation after the device and shutdown before it goes: told to the listener.
void GR_D3D_InitDrawingState();
void GR_D3D_ShutdownDrawingState();
