// PointHelpers: window points to GUI space and through the current view matrix onto the back buffer.
#pragma once

// A window point in GUI coordinates, through the kept inverse of the GUI view matrix.
void GUI_WindowToGUI(float x, float y, float* guiX, float* guiY);
float GUI_WindowToGUIX(float x, float y);
float GUI_WindowToGUIY(float x, float y);

// A point through the renderer's current view matrix, plus half the back buffer (integer halves).
float Window_PointFromViewX(float x, float y);
float Window_PointFromViewY(float x, float y);
