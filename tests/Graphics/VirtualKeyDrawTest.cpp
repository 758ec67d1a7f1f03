// Shown virtual keys drawn over the frame on a real device: pixels read back, letterbox and GUI size, and the state put back.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Layer/GUIViewMatrices.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Pixels are compared as whole 32-bit values, so the alpha byte has to match too. The clear uses
// colour 0 with alpha 1.0, which reads back as 0xFF000000.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A rectangle in back-buffer pixels, right and bottom exclusive.
struct PixelRect {
    int32_t left, top, right, bottom;
    bool Holds(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
};

class VirtualKeyDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Copied by value before a test resizes the surface or switches its use, because TearDown
        // puts the size and both flags back from this copy.
        m_surface = *GR_ApplicationSurface_Get();
        VirtualKey_ClearAll();
        // The frame stays open for the whole test and TearDown finishes it, so the draws and
        // read-backs of one test share a single frame.
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_ClearAlpha(0, 1.0);
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        VirtualKey_ClearAll();
        GUI_ResetSettings();
        GR_ApplicationSurface_SetSize(m_surface.width, m_surface.height);
        GR_ApplicationSurface_SetInUse(m_surface.enabled, m_surface.inUse);
        GR_D3D_Device().keepAspect = 0;
        DeviceTest::TearDown();
    }

    static void Key(int32_t index, uint16_t flags, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        VirtualKeyRecord& r = VirtualKey_GetTable().records[index];
        // The right-hand side reads r.index before the assignment overwrites the record, so the
        // slot keeps its own index. Width and height come from the edges: left 16 and right 32
        // give a width of 16.
        r = VirtualKeyRecord{flags, r.index, left, top, right, bottom, right - left, bottom - top, 65, 0};
    }

    // The pixels that differ from white inside the rectangle and black outside it, described.
    std::string Mismatches(const PixelRect& white)
    {
        // An empty result means that every pixel matched. The size check comes first because the
        // loops index by kWidth and kHeight and would run past a shorter read-back.
        const std::vector<uint32_t> pixels = ScreenPixels();
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) return "no read-back";
        std::ostringstream out;
        int32_t count = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t expected = white.Holds(x, y) ? kWhite : kBlack;
                const uint32_t got = pixels[static_cast<size_t>(y) * kWidth + x];
                // The counter moves only on a mismatch, because && skips it otherwise. The first
                // four are spelled out and the total still counts all of them.
                if (got != expected && count++ < 4) out << "(" << x << "," << y << ")=" << std::hex << got << std::dec << " ";
            }
        }
        if (count > 0) out << count << " pixels differ";
        return out.str();
    }

    ApplicationSurface m_surface;
};

TEST_F(VirtualKeyDrawTest, ShownKeysCoverTheirGUIRectangleOnTheSurfacesPlace)
{
    struct Case {
        const char* what;
        bool letterbox;  // a 32 x 32 surface kept square in the 64 x 48 back buffer: bars 8 pixels wide
        int32_t guiWidth, guiHeight;
        int32_t keyRect[4];  // GUI units, shown
        PixelRect white;
    };
    // The square surface fills 48 x 48 pixels starting at x = 8. A GUI of 32 x 24 therefore scales
    // by 1.5 across and 2 down: the key 0..16 by 0..12 lands on 8..32 by 0..24. With a GUI of 128
    // x 96 and no letterbox, two units make one pixel.
    const Case cases[] = {
        {"letterboxed, GUI 32 x 24", true, 32, 24, {0, 0, 16, 12}, {8, 0, 32, 24}},
        {"letterboxed, right and bottom edges", true, 32, 24, {16, 12, 32, 24}, {32, 24, 56, 48}},
        {"GUI size unset: back-buffer pixels", false, -1, -1, {60, 40, 64, 48}, {60, 40, 64, 48}},
        {"GUI twice the back buffer", false, 128, 96, {0, 0, 2, 2}, {0, 0, 1, 1}},
        {"no GUI width: nothing", false, 0, 24, {0, 0, 16, 12}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases draw into the same open frame, so the white of the case before has to be
        // cleared first.
        GR_Draw_ClearAlpha(0, 1.0);
        GR_D3D_Device().keepAspect = c.letterbox ? 1 : 0;
        GR_ApplicationSurface_SetSize(32, 32);
        GR_ApplicationSurface_SetInUse(true, c.letterbox);
        GUISettings gui;
        gui.guiWidth = c.guiWidth;
        gui.guiHeight = c.guiHeight;
        GUI_SetSettings(gui);
        VirtualKey_ClearAll();
        Key(3, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN, c.keyRect[0], c.keyRect[1], c.keyRect[2], c.keyRect[3]);
        // In use but not shown: drawn nowhere.
        Key(4, VIRTUAL_KEY_IN_USE, 0, 0, 64, 48);
        VirtualKey_Draw();
        EXPECT_EQ(Mismatches(c.white), "");
    }
}

TEST_F(VirtualKeyDrawTest, EveryShownKeyDrawsInOneGoAndNothingShownDrawsNothing)
{
    Key(0, VIRTUAL_KEY_IN_USE, 0, 0, 64, 48);
    // The counter runs for the whole frame, so the test compares against this starting value and
    // not against zero.
    const uint32_t verticesBefore = VertexBuilder_Stats().verticesThisFrame;
    VirtualKey_Draw();
    EXPECT_EQ(VertexBuilder_Stats().verticesThisFrame, verticesBefore);
    // An empty rectangle holds no pixel, since x < 0 fails for every column. The whole screen is
    // therefore expected to be black.
    EXPECT_EQ(Mismatches({0, 0, 0, 0}), "");

    // A record beyond the hit-tested 32 still shows, and so does one shown without being in use.
    Key(40, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN, 0, 0, 10, 48);
    Key(127, VIRTUAL_KEY_SHOWN, 10, 0, 20, 48);
    VirtualKey_Draw();
    // Two keys add twelve vertices, six for each rectangle.
    EXPECT_EQ(VertexBuilder_Stats().verticesThisFrame, verticesBefore + 12);
    // The keys meet at x = 10, so together they must fill columns 0 to 19 without a black seam
    // between them.
    EXPECT_EQ(Mismatches({0, 0, 20, 48}), "");
}

TEST_F(VirtualKeyDrawTest, TheFramesStatesAndMatricesComeBack)
{
    // These states and the shifted view are set before the draw, so anything the draw changes and
    // does not put back shows up in the comparisons below.
    g_RenderStateManager.SetRenderState(RS_DepthTest, 1);
    g_RenderStateManager.SetRenderState(RS_CullMode, 2);
    g_RenderStateManager.SetRenderState(RS_FogEnable, 1);
    Matrix4 view = Matrix_Identity();
    view.m[12] = 5.0f;
    GR_Matrix_Set(kMatrixView, view);
    // The projection is read and not set: whatever the frame uses at this point is what must come
    // back.
    Matrix4 projection{};
    GR_Matrix_Get(kMatrixProjection, &projection);
    const int depth = g_RenderStateManager.StackDepth();
    Key(0, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN, 0, 0, 8, 8);

    VirtualKey_Draw();

    EXPECT_FALSE(DebugView_InDraw2D());
    EXPECT_EQ(g_RenderStateManager.StackDepth(), depth);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DepthTest), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), 2u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FogEnable), 1u);
    Matrix4 after{};
    GR_Matrix_Get(kMatrixView, &after);
    // Compared byte for byte, so the matrix has to be put back exactly and not recomputed to
    // something close.
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
    GR_Matrix_Get(kMatrixProjection, &after);
    EXPECT_EQ(std::memcmp(&after, &projection, sizeof projection), 0);
    // Proves that the key was really drawn, as the checks above would also pass if nothing
    // happened. It also shows that the view was not applied: a shift of 5 either way would move
    // the 8-pixel key off column 4.
    EXPECT_EQ(ScreenPixel(4, 4), kWhite);
}

}  // namespace
