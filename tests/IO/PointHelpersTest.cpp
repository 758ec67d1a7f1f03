// Tests of the point helpers: window to GUI through the kept inverse, and points through the view matrix onto the back buffer.
#include "Files/IO/PointHelpers.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/GUIViewMatrices.h"

#include <gtest/gtest.h>

namespace {

class PointHelpersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        GUI_ResetViewMatricesForTest();
        GR_Matrix_ResetForTest();
        GR_D3D_ResetDeviceRecordForTest();
    }
};

TEST_F(PointHelpersTest, WindowToGUIUsesTheKeptInverse)
{
    float gx = -1, gy = -1;
    GUI_WindowToGUI(37, 21, &gx, &gy);  // GUI the window's size, no offset
    EXPECT_FLOAT_EQ(gx, 37);
    EXPECT_FLOAT_EQ(gy, 21);

    // Half scale, a shear term in each direction and an offset: every element used lands in its place.
    const float inverse[16] = {0.5f, 0.25f, 0, 0, 0.125f, 2, 0, 0, 0, 0, 1, 0, -10, 6, 0, 1};
    GUI_SetInverseViewMatrix(inverse);
    const struct {
        float x, y, gx, gy;
    } cases[] = {{0, 0, -10, 6}, {100, 0, 40, 31}, {0, 8, -9, 22}, {-4, 16, -10, 37}};
    for (const auto& c : cases) {
        GUI_WindowToGUI(c.x, c.y, &gx, &gy);
        EXPECT_FLOAT_EQ(gx, c.gx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(gy, c.gy) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(GUI_WindowToGUIX(c.x, c.y), c.gx);
        EXPECT_FLOAT_EQ(GUI_WindowToGUIY(c.x, c.y), c.gy);
    }
}

TEST_F(PointHelpersTest, PointFromViewAddsIntegerHalvesOfTheBackBuffer)
{
    Matrix4 view = Matrix_Identity();
    view.m[0] = 2;
    view.m[5] = 3;
    view.m[4] = 1;  // y feeds x
    view.m[12] = -100;
    view.m[13] = 50;
    // Placed straight into the current view matrix: setting it the usual way needs a device.
    *const_cast<Matrix4*>(GR_Matrix_GetPtr(kMatrixView)) = view;
    GraphicsDevice& device = GR_D3D_Device();
    device.backBufferWidth = 641;  // odd sizes: the halves are 320 and 240, not 320.5 and 240.5
    device.backBufferHeight = 481;
    EXPECT_FLOAT_EQ(Window_PointFromViewX(10, 20), 2 * 10 + 20 - 100 + 320);
    EXPECT_FLOAT_EQ(Window_PointFromViewY(10, 20), 3 * 20 + 50 + 240);
}

}  // namespace
