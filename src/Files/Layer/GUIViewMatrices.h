// GUIViewMatrices: the inverse of the GUI view matrix that the GUI matrix builder keeps for window-to-GUI positions.
#pragma once

// 16 floats, row-major; identity until the GUI matrices are first built.
const float* GUI_GetInverseViewMatrix();
// The GUI matrix builder keeps its latest inverse here.
void GUI_SetInverseViewMatrix(const float* matrix);
// Back to identity (tests).
void GUI_ResetViewMatricesForTest();
