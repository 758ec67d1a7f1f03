// The renderer's one report of failed Direct3D and DXGI calls.
#pragma once

#include <windows.h>

// Reports a failed call (negative hr) with its text, source unit and line; silent once a device loss
// was recorded, until the device is created again. The program carries on after a report.
void GR_D3D_CheckHResult(HRESULT hr, const char* callText, const char* sourceFile, int line);

// Shows a renderer report in the runner's message box (on the error console when no one may be
// asked: headless, dialogs off, tests).
void GR_D3D_Report(const char* text);

// Source units named in reports.
inline constexpr const char* kUnitDisplay = "Files/Graphics_API/DirectX11/Graphics_DisplayM";
inline constexpr const char* kUnitTextures = "Files/Graphics_API/DirectX11/TexturesM";
inline constexpr const char* kUnitVertexBuilder = "Files/Graphics_API/DirectX11/VertexBuilderM";
inline constexpr const char* kUnitStateManager = "Files/Graphics_API/DirectX11/StateManagerM";
