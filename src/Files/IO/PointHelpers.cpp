// PointHelpers: the affine part of the kept GUI inverse and of the current view matrix applied to a point.
#include "Files/IO/PointHelpers.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/GUIViewMatrices.h"

namespace {

// Row-major 4 x 4: the 2-D affine part sits in elements 0, 1, 4, 5 and the translation in 12, 13.
constexpr int kXX = 0, kXY = 1, kYX = 4, kYY = 5, kTX = 12, kTY = 13;

float AffineX(const float* m, float x, float y)
{
    return x * m[kXX] + y * m[kYX] + m[kTX];
}

float AffineY(const float* m, float x, float y)
{
    return x * m[kXY] + y * m[kYY] + m[kTY];
}

}  // namespace

void GUI_WindowToGUI(float x, float y, float* guiX, float* guiY)
{
    const float* inverse = GUI_GetInverseViewMatrix();
    *guiX = AffineX(inverse, x, y);
    *guiY = AffineY(inverse, x, y);
}

float GUI_WindowToGUIX(float x, float y)
{
    return AffineX(GUI_GetInverseViewMatrix(), x, y);
}

float GUI_WindowToGUIY(float x, float y)
{
    return AffineY(GUI_GetInverseViewMatrix(), x, y);
}

float Window_PointFromViewX(float x, float y)
{
    const int32_t half = GR_D3D_Device().backBufferWidth / 2;
    return AffineX(GR_Matrix_GetPtr(kMatrixView)->m, x, y) + static_cast<float>(half);
}

float Window_PointFromViewY(float x, float y)
{
    const int32_t half = GR_D3D_Device().backBufferHeight / 2;
    return AffineY(GR_Matrix_GetPtr(kMatrixView)->m, x, y) + static_cast<float>(half);
}
