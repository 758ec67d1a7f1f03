// GUIViewMatrices: the GUI settings, the GUI projection built from them, the kept window-to-GUI inverse and the GUI view bounds.
#pragma once

#include <cstdint>

struct Matrix4;

// The offset value that marks a GUI offset as not set (bits 0x4F000000).
constexpr float kGUIOffsetNotSet = 2147483648.0f;

// What the display built-ins set: the GUI size (-1 = not set), maximise with its scale and offset.
struct GUISettings {
    int32_t guiWidth = -1;
    int32_t guiHeight = -1;
    bool maximise = false;
    float guiScaleX = 1.0f;
    float guiScaleY = 1.0f;
    float guiOffsetX = kGUIOffsetNotSet;
    float guiOffsetY = kGUIOffsetNotSet;
};

const GUISettings& GUI_GetSettings();
void GUI_SetSettings(const GUISettings& settings);
// Back to the start values (each room's initialisation).
void GUI_ResetSettings();

// The GUI view matrix M (GUI point to window pixel around the back buffer's centre), the
// window-to-GUI matrix N, the scale (window pixels per GUI unit) and the translation.
void GUI_ComputeProjection(Matrix4* m, Matrix4* n, float* sx, float* sy, float* tx, float* ty);
// The GUI rectangle the back buffer shows {left, top, right, bottom}, whole numbers; m and n (when
// given) receive the projection. A zero scale or a rectangle beyond 32-bit integers gives false and
// leaves out unchanged.
bool GUI_GetVisibleRect(float* out, Matrix4* m = nullptr, Matrix4* n = nullptr);

// After a GUI size change: the GUI view matrix becomes the renderer's view, its inverse is kept and
// the visible rectangle becomes the GUI view bounds. With an unusable scale nothing changes.
void GUI_UpdateViewBounds();
// Set once the view code has built the GUI view: from then on the GUI-size setters rebuild it at once.
bool GUI_IsReady();
// {left, top, right, bottom} in GUI units (zero until the first update).
const float* GUI_GetViewBounds();

// 16 floats, row-major; identity until the GUI matrices are first built.
const float* GUI_GetInverseViewMatrix();
// The GUI matrix builder keeps its latest inverse here.
void GUI_SetInverseViewMatrix(const float* matrix);
// Inverse back to identity, settings and bounds to their start values (tests).
void GUI_ResetViewMatricesForTest();
