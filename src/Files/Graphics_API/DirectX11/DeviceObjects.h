// The device-dependent objects of every renderer part, made, released and reset together.
#pragma once

#include "Files/Buffer/VertexBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/RenderStateManager.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

// Own textures, built-in shaders, user shaders; every state group dirty.
void GR_D3D_CreateDeviceObjects();
// Surfaces, own textures, dynamic buffers, shaders, every device texture, state objects.
void GR_D3D_ReleaseDeviceObjects();
// Initialisation after the device: world matrix, texture table, render states, stage 0, clear,
// default white engine texture.
void GR_D3D_InitDrawingState();
// Shutdown before the device goes: the default white texture, surfaces, user vertex buffers.
void GR_D3D_ShutdownDrawingState();
