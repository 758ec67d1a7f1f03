// The renderer's one report of failed Direct3D and DXGI calls.
#pragma once

#include <windows.h>

// Reports a failed call (negative hr) with its text, source unit and line; silent once a device loss
// was recorded, until the device is created again. The program carries on after a report.
void GR_D3D_CheckHResult(HRESULT hr, const char* callText, const char* sourceFile, int line);

// Where reports are shown: the shell installs its message box; without one they go to the error
// console. Tests leave it empty.
using GR_D3D_ReportHook = void (*)(const char* text);
void GR_D3D_SetReportHook(GR_D3D_ReportHook hook);
// Shows a renderer report the way failed calls are shown.
void GR_D3D_Report(const char* text);

// Source units named in reports.
inline constexpr const char* kUnitDisplay = "Files/Graphics_API/DirectX11/Graphics_DisplayM";
inline constexpr const char* kUnitTextures = "Files/Graphics_API/DirectX11/TexturesM";
inline constexpr const char* kUnitVertexBuilder = "Files/Graphics_API/DirectX11/VertexBuilderM";
inline constexpr const char* kUnitStateManager = "Files/Graphics_API/DirectX11/StateManagerM";
