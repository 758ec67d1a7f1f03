// Surfaces on a real device: ids, depth buffers, drawing into and back out of surfaces, the surface stack, cameras, grabs and region copies.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/ScopedHook.h"
#include "Platform/MemoryManager.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Surface colours are 0xAABBGGRR words with red in the lowest byte. Bitmaps swap red and blue,
// which is why kRed and kBlueBitmapWord are the same number.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
// Blue as a 32-bit bitmap word (0xAARRGGBB, bytes B, G, R, A).
constexpr uint32_t kBlueBitmapWord = 0xFF0000FF;
constexpr int kTolerance = 2;

// Global because the error handler is a plain function with no context argument. SetUp empties it,
// so a test starts without messages left by an earlier one.
std::vector<std::string> g_Errors;

// Copies the text, so a recorded message does not depend on how long the sender's buffer lives.
void RecordError(VMMessageKind, const char* text)
{
    g_Errors.emplace_back(text);
}

// Runs every test inside an open frame with the view area set to the whole kWidth by kHeight
// screen, and records runtime errors so that tests can check the message as well as the return
// value.
class SurfaceTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_Errors.clear();
        // A failed assertion in SetUp makes the test framework skip the test body, so no test
        // draws without a frame.
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_D3D_SetViewArea(0, 0, kWidth, kHeight, 0);
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        // The camera manager is global; a camera left in it would still be there for the next
        // test.
        g_CameraManager.Clear();
        DeviceTest::TearDown();
    }

    // The surface's pixels through the test's own staging copy.
    std::vector<uint32_t> SurfacePixels(int32_t surface)
    {
        // Quads still waiting in the vertex builder have to be drawn first, or the copy would miss
        // them.
        VertexBuilder_Flush();
        D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetTexture(surface));
        // An empty result stands for a missing texture or one without a device object, so callers
        // check the size before they index.
        if (texture == nullptr) return {};
        GR_D3D_EnsureTexture(texture, true, 0);
        if (texture->device == nullptr) return {};
        return GraphicsTest_ReadTexture(texture->device->texture, 0, nullptr, nullptr);
    }
    // Fills the surface with one colour through the stack.
    void Fill(int32_t surface, uint32_t colour)
    {
        // A failed assertion here leaves only Fill, not the calling test. On success the set and
        // reset form a pair, so the surface stack ends as it began.
        ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
        DrawRect(0, 0, static_cast<float>(GR_Surface_GetWidth(surface)), static_cast<float>(GR_Surface_GetHeight(surface)),
                 colour);
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    bool LastErrorHas(const std::string& part) const
    {
        // Looks only at the newest message, so call it directly after the operation that should
        // have failed.
        return !g_Errors.empty() && g_Errors.back().find(part) != std::string::npos;
    }

    // Surface errors are recorded for the fixture's whole life.
    ScopedHook<VMMessageHandler> m_errorScope{&VM_SetErrorHandler, &RecordError};
};

TEST_F(SurfaceTest, IdsComeFromACounterAndDepthBuffersFollowTheSwitch)
{
    const int32_t a = GR_Surface_Create(8, 8, -1, 6);
    const int32_t b = GR_Surface_Create(8, 8, -1, 6);
    const int32_t c = GR_Surface_Create(8, 8, -1, 6);
    // The exact ids rely on the counter standing at 0 when the test begins.
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{0, 1, 2}));
    GR_Surface_Free(b, false);
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_GetWidth(b), -1);
    // Id 1 is free by now but is not handed out again: the counter goes on to 3, so an old id
    // cannot come to mean a new surface.
    EXPECT_EQ(GR_Surface_Create(8, 8, -1, 6), 3);
    EXPECT_TRUE(GR_Surface_HasDepth(a));

    // The switch counts at the moment a surface is created. It is global, so it is turned on again
    // below for whatever runs next.
    GR_Surface_SetDepthEnabled(false);
    const int32_t flat = GR_Surface_Create(4, 4, -1, 6);
    EXPECT_EQ(GR_Surface_GetDepthTexture(flat), -1);
    EXPECT_FALSE(GR_Surface_HasDepth(flat));
    EXPECT_EQ(GR_Surface_GetFormat(flat), 6u);
    // Recreating an id that does not exist, or a size the device cannot make, gives -1.
    EXPECT_EQ(GR_Surface_Create(4, 4, 77, 6), -1);
    EXPECT_EQ(GR_Surface_Create(0, 4, -1, 6), -1);
    GR_Surface_SetDepthEnabled(true);
    EXPECT_STREQ(GR_Surface_FormatName(15), "surface_rgba32float");
    // A code without a name gives a fixed text rather than null, so the result can go straight
    // into a message.
    EXPECT_STREQ(GR_Surface_FormatName(7), "surface_unknown");
    EXPECT_FALSE(GR_Surface_FormatIsSupported(8));
}

TEST_F(SurfaceTest, DrawnIntoThenDrawnToTheScreen)
{
    const int32_t s = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    EXPECT_EQ(GR_Surface_GetTarget(), s);
    EXPECT_EQ(GR_Surface_GetTargetDepth(), s);
    // The surface's own view: room coordinates are its pixels.
    DrawRect(0, 0, 8, 8, kRed);
    // Covers the right half of the top four rows. Pixel (x, y) is at index y * 8 + x, so 7 is the
    // top right corner (green) and 63 the bottom right one (still red).
    DrawRect(4, 0, 8, 4, kGreen);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    const std::vector<uint32_t> inside = SurfacePixels(s);
    ASSERT_EQ(inside.size(), 64u);
    EXPECT_TRUE(ColoursNear(inside[0], kRed, kTolerance));
    EXPECT_TRUE(ColoursNear(inside[7], kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(inside[63], kRed, kTolerance));

    // Gives the screen a known black, so that the pixel just left of the surface can show that
    // nothing spilled over.
    GR_D3D_Clear(0xFF000000, 1.0f, 0, kClearAll);
    ASSERT_TRUE(GR_Surface_DrawSimple(s, 20, 10));
    EXPECT_TRUE(ColoursNear(ScreenPixel(20, 10), kRed, kTolerance));
    // Surface column 7 lands at 20 + 7 = 27.
    EXPECT_TRUE(ColoursNear(ScreenPixel(27, 10), kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(ScreenPixel(19, 10), 0xFF000000, kTolerance));
    // Stretched to twice the size.
    ASSERT_TRUE(GR_Surface_DrawStretched(s, 40, 20, 16, 16, 0xFFFFFF, 1.0));
    // At twice the size each surface pixel covers 2 by 2 screen pixels: 55 - 40 = 15 falls in
    // column 7 (green), and 35 - 20 = 15 on the next line falls in row 7 (red).
    EXPECT_TRUE(ColoursNear(ScreenPixel(55, 20), kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(ScreenPixel(40, 35), kRed, kTolerance));
    EXPECT_FALSE(GR_Surface_DrawStretched(s, 40, 20, 0, 16, 0xFFFFFF, 1.0));

    // The buffer side reads the same pixels.
    auto* read = static_cast<uint32_t*>(GR_Surface_ReadPixels(s));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[7], inside[7]);
    // The caller owns the buffer that GR_Surface_ReadPixels returns and frees it with MEMORY_FREE.
    MEMORY_FREE(read);

    EXPECT_FALSE(GR_Surface_DrawSimple(99, 0, 0));
    EXPECT_FALSE(GR_Surface_DrawPart(99, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1.0));
    EXPECT_TRUE(LastErrorHas("Trying to use non-existing surface."));
}

TEST_F(SurfaceTest, SettingTheSameSurfaceAgainPushesAnEntryButNoTarget)
{
    const int32_t s = GR_Surface_Create(8, 8, -1, 6);
    // Later checks are relative to this index, so they do not depend on how deep the target stack
    // is at the start.
    const int32_t base = GR_D3D_TargetStackIndex();
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    EXPECT_EQ(GR_Surface_StackCount(), 2);
    // Two surface entries but a single device target: setting the current surface again has
    // nothing to switch.
    EXPECT_EQ(GR_D3D_TargetStackIndex(), base + 1);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The first reset removes only the repeated entry, so the device target must stay. Popping it
    // here would leave the outer level drawing to the wrong place.
    EXPECT_EQ(GR_D3D_TargetStackIndex(), base + 1);
    EXPECT_EQ(GR_Surface_GetTarget(), s);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_D3D_TargetStackIndex(), base);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    // One reset more than there were sets is reported and refused rather than taking the stack
    // below empty.
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_TRUE(LastErrorHas("Unbalanced surface stack"));
}

TEST_F(SurfaceTest, SevenNestedTargetsAndTheEighthRefusedLeaveBothStacksBalanced)
{
    std::vector<int32_t> surfaces;
    for (int k = 0; k < 8; ++k) surfaces.push_back(GR_Surface_Create(4, 4, -1, 6));
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(GR_Surface_SetTarget(0, surfaces[k], -1)) << k;
    // The eighth set has to fail before it changes either stack; a half-done push would put every
    // later reset one level off.
    EXPECT_FALSE(GR_Surface_SetTarget(0, surfaces[7], -1));
    EXPECT_TRUE(LastErrorHas("surface stack is full"));
    EXPECT_EQ(GR_Surface_StackCount(), 7);
    EXPECT_EQ(GR_D3D_TargetStackIndex(), 7);
    EXPECT_EQ(GR_Surface_GetTarget(), surfaces[6]);
    // Every level still pairs with its reset: the outer surface is current again after six.
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(GR_Surface_ResetTarget());
    // Six resets from seven levels leave one, and that belongs to the first surface.
    EXPECT_EQ(GR_Surface_GetTarget(), surfaces[0]);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    EXPECT_EQ(GR_D3D_TargetStackIndex(), 0);
}

TEST_F(SurfaceTest, SurfacesInUseRefuseResizingAndFreeingAllClearsBothStacks)
{
    const int32_t outer = GR_Surface_Create(8, 8, -1, 6);
    const int32_t inner = GR_Surface_Create(8, 8, -1, 6);
    const int32_t idle = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(0, outer, -1));
    ASSERT_TRUE(GR_Surface_SetTarget(0, inner, -1));
    // Being the current target is not the only way to be in use: setting inner saved outer in a
    // stack entry, and a reset will need it again.
    EXPECT_TRUE(GR_Surface_IsInUse(outer));  // saved in an entry
    EXPECT_TRUE(GR_Surface_IsInUse(inner));  // current
    EXPECT_FALSE(GR_Surface_IsInUse(idle));
    EXPECT_FALSE(GR_Surface_Resize(outer, 16, 16));
    EXPECT_TRUE(LastErrorHas("can not be resized"));
    // A refused resize must leave the old size in place, not a half-changed surface.
    EXPECT_EQ(GR_Surface_GetWidth(outer), 8);
    EXPECT_TRUE(GR_Surface_Resize(idle, 16, 4));
    EXPECT_EQ(GR_Surface_GetWidth(idle), 16);
    EXPECT_EQ(GR_Surface_GetHeight(idle), 4);
    // 16 * 4 is 64, the same count as the old 8 * 8, so it is the width and height checks above
    // that prove the new shape.
    EXPECT_EQ(SurfacePixels(idle).size(), 64u);

    // The refused resize left a message; dropping it makes the check below speak for
    // GR_Surface_FreeAll alone.
    g_Errors.clear();
    // Called with two surfaces still set, so it has to unwind both stacks itself, and do so
    // without reporting an unbalanced stack.
    GR_Surface_FreeAll();
    EXPECT_TRUE(g_Errors.empty());
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    EXPECT_EQ(GR_D3D_TargetStackIndex(), 0);
    EXPECT_FALSE(GR_Surface_Exists(outer));
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_Surface_GetTargetExt(-1), -1);
    EXPECT_EQ(GR_Surface_GetTargetExt(4), -1);
}

TEST_F(SurfaceTest, ResettingRestoresASavedCameraOrTheViewAreaOfADestroyedOne)
{
    const int32_t s = GR_Surface_Create(8, 8, -1, 6);
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100);
    camera->SetViewY(50);
    camera->SetViewWidth(32);
    camera->SetViewHeight(24);
    camera->RebuildMatrices();
    const int32_t id = camera->GetID();
    g_CameraManager.SetActiveCamera(id);
    camera->Apply();
    // Kept from before the surface is set, so that the restored view can be compared element by
    // element.
    Matrix4 before;
    GR_Matrix_Get(kMatrixView, &before);

    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    // The surface gave the camera its own area.
    EXPECT_EQ(camera->GetViewWidth(), 8.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    Matrix4 after;
    GR_Matrix_Get(kMatrixView, &after);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(after.m[k], before.m[k]) << k;
    EXPECT_EQ(GR_D3D_Device().viewport[2], kWidth);

    // Destroyed while a surface is set: the reset falls back to the saved view area.
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    // The stack entry now refers to a camera that no longer exists, so only the numbers saved with
    // it can restore the view: x 100, y 50, width 32, height 24.
    g_CameraManager.DestroyCamera(id);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    const float* area = GR_D3D_Device().viewArea;
    EXPECT_EQ((std::vector<float>{area[0], area[1], area[2], area[3]}), (std::vector<float>{100, 50, 32, 24}));
}

TEST_F(SurfaceTest, GrabsOutsideTheSurfaceAreTransparentBlack)
{
    const int32_t s = GR_Surface_Create(8, 8, -1, 6);
    Fill(s, kBlue);
    GraphicsConsoleCapture console;
    // Eight columns from x = -5 cover -5 to 2: bitmap columns 0 to 4 lie outside the surface and 5
    // to 7 show its columns 0 to 2. The caller owns the bitmap, hence the unique_ptr.
    std::unique_ptr<TBitmap> bitmap(GR_Surface_Screenshot_Part(s, -5, 0, 8, 2));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(console.Contains("Trying to grab data from outside surface bounds: x = -5"));
    EXPECT_EQ(bitmap->GetWidth(), 8);
    for (int32_t row = 0; row < 2; ++row) {
        uint8_t* line = nullptr;
        int32_t stride = 0;
        // Asking for each row separately avoids assuming a row order or stride.
        bitmap->GetScanLine(row, &line, &stride);
        ASSERT_NE(line, nullptr);
        const auto* words = reinterpret_cast<const uint32_t*>(line);
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(words[x], 0u) << x;
        for (int32_t x = 5; x < 8; ++x) EXPECT_TRUE(ColoursNear(words[x], kBlueBitmapWord, kTolerance)) << x;
    }
    // An empty or negative size gives null instead of a bitmap with no pixels.
    EXPECT_EQ(GR_Surface_Screenshot_Part(s, 0, 0, 0, 4), nullptr);
    EXPECT_EQ(GR_Surface_Screenshot_Part(s, 0, 0, 4, -1), nullptr);

    const int32_t floats = GR_Surface_Create(4, 4, -1, 15);
    ASSERT_GE(floats, 0);
    // Format 15 is surface_rgba32float. Grabs accept surface_rgba8unorm only, so this returns null
    // although the surface itself is valid.
    EXPECT_EQ(GR_Surface_Screenshot_Part(floats, 0, 0, 4, 4), nullptr);
    EXPECT_TRUE(console.Contains("can't add surface with format surface_rgba32float, must be surface_rgba8unorm"));
}

TEST_F(SurfaceTest, TheApplicationSurfaceKeepsItsRecordedSizeAndNeedsForce)
{
    const int32_t app = GR_Surface_Create(8, 8, -1, 6);
    GR_ApplicationSurface_SetId(app);
    // Re-creating under an existing id keeps that id, and for the application surface it also
    // updates the recorded size.
    ASSERT_EQ(GR_Surface_Create(16, 12, app, 6), app);
    EXPECT_EQ(GR_ApplicationSurface_Get()->width, 16);
    // While its textures are re-created the recorded size answers.
    GR_ApplicationSurface_SetSize(20, 10);
    // Only the record was changed, the textures being still 16 by 12, so this shows that the
    // record wins over the surface's real size.
    EXPECT_EQ(GR_Surface_GetWidth(app), 20);
    EXPECT_EQ(GR_Surface_GetHeight(app), 10);
    // Without force the call leaves the application surface alone; the second call, with force,
    // removes it.
    GR_Surface_Free(app, false);
    EXPECT_TRUE(GR_Surface_Exists(app));
    GR_Surface_Free(app, true);
    EXPECT_FALSE(GR_Surface_Exists(app));
    GR_Surface_FreeAll();
    // The surface is already gone at this point, yet freeing all must still clear the recorded id,
    // or it would go on naming a dead surface.
    EXPECT_EQ(GR_ApplicationSurface_Get()->id, kNoApplicationSurface);
}

TEST_F(SurfaceTest, DepthRoundTripsThroughTheSurface)
{
    const int32_t s = GR_Surface_Create(4, 2, -1, 6);
    ASSERT_TRUE(GR_Surface_HasDepth(s));
    EXPECT_EQ(GR_Surface_GetDepthBytesPerPixel(s), 4u);
    // One value for each of the 4 * 2 pixels. 1.5 and -1 lie outside the depth range and come back
    // as 1 and 0.
    const std::vector<float> values = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, -1.0f, 0.75f, 0.125f};
    ASSERT_TRUE(GR_Surface_WriteDepth(s, values.data()));
    auto* depth = static_cast<float*>(GR_Surface_ReadDepth(s));
    ASSERT_NE(depth, nullptr);
    const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 1.0f, 1.0f, 0.0f, 0.75f, 0.125f};
    // The small tolerance leaves room for rounding in the stored depth.
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(depth[k], expected[k], 1e-6) << k;
    MEMORY_FREE(depth);
    GR_Surface_SetDepthEnabled(false);
    const int32_t flat = GR_Surface_Create(4, 2, -1, 6);
    // The switch is back on before the write, so the refusal comes from this surface having no
    // depth buffer, not from the switch.
    GR_Surface_SetDepthEnabled(true);
    EXPECT_FALSE(GR_Surface_WriteDepth(flat, values.data()));
    EXPECT_EQ(GR_Surface_ReadDepth(flat), nullptr);
}

TEST_F(SurfaceTest, DrawingIntoASurfaceIsDepthTestedAgainstItsOwnDepthBuffer)
{
    const int32_t s = GR_Surface_Create(4, 1, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    // Acts on the surface, since that is the current target. Depth 1 is the farthest value, so the
    // first quad is not rejected by old contents.
    GR_D3D_Clear(0xFF000000, 1.0f, 0, kClearAll);
    g_RenderStateManager.SetRenderState(RS_DepthTest, 1);
    g_RenderStateManager.SetRenderState(RS_DepthWrite, 1);
    // Nearer (smaller z) first on the left half, then a farther quad over everything.
    DrawRect(0, 0, 2, 1, kGreen, -100.0f);
    DrawRect(0, 0, 4, 1, kRed, 100.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Render states are global and outlive the surface; left on, depth testing would affect
    // whatever is drawn next.
    g_RenderStateManager.SetRenderState(RS_DepthTest, 0);
    g_RenderStateManager.SetRenderState(RS_DepthWrite, 0);
    const std::vector<uint32_t> pixels = SurfacePixels(s);
    ASSERT_EQ(pixels.size(), 4u);
    // Pixel 1 has green at z = -100, so the later red quad at z = 100 fails the test there. Pixel
    // 2 had only the cleared depth and takes the red.
    EXPECT_TRUE(ColoursNear(pixels[1], kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(pixels[2], kRed, kTolerance));
    // The depth read back keeps the order of what was drawn.
    auto* depth = static_cast<float*>(GR_Surface_ReadDepth(s));
    ASSERT_NE(depth, nullptr);
    EXPECT_LT(depth[1], depth[2]);
    MEMORY_FREE(depth);
}

TEST_F(SurfaceTest, RegionCopiesAreOneToOneAndPutTheMatricesBack)
{
    const int32_t source = GR_Surface_Create(8, 8, -1, 6);
    const int32_t destination = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(0, source, -1));
    DrawRect(0, 0, 8, 8, kRed);
    // The green block is exactly what the copy below should pick up; the red around it would show
    // a region that is too large or shifted.
    DrawRect(2, 2, 4, 4, kGreen);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    Fill(destination, kBlue);

    ASSERT_TRUE(GR_Surface_SetTarget(0, destination, -1));
    Matrix4 before;
    // The destination is the current target here, so the copy has to put back this projection or
    // later draws into the surface would be misplaced.
    GR_Matrix_Get(kMatrixProjection, &before);
    D3DTexture* to = GR_Texture_GetHandle(GR_Surface_GetTexture(destination));
    D3DTexture* from = GR_Texture_GetHandle(GR_Surface_GetTexture(source));
    // Moves the 2 by 2 block at (2, 2) to (5, 5), filling columns and rows 5 and 6.
    GR_Draw_CopyTextureRegion(to, 5, 5, from, 2, 2, 2, 2);
    Matrix4 after;
    GR_Matrix_Get(kMatrixProjection, &after);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(after.m[k], before.m[k]) << k;
    ASSERT_TRUE(GR_Surface_ResetTarget());

    const std::vector<uint32_t> pixels = SurfacePixels(destination);
    ASSERT_EQ(pixels.size(), 64u);
    // (5, 5) and (6, 6) are opposite corners of the copied block. (4, 4) and (7, 7) touch it
    // diagonally and must stay blue, so stretching or an offset of one pixel shows up.
    EXPECT_TRUE(ColoursNear(pixels[5 * 8 + 5], kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(pixels[6 * 8 + 6], kGreen, kTolerance));
    EXPECT_TRUE(ColoursNear(pixels[4 * 8 + 4], kBlue, kTolerance));
    EXPECT_TRUE(ColoursNear(pixels[7 * 8 + 7], kBlue, kTolerance));
}

}  // namespace
