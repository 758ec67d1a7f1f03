// Paths drawn as line strips (vertex counts, fractions, offsets, depth and colour, strips split past one batch request) and motion-planning grids drawn as cells, read back from a real device.
#include "Graphics/DrawingTestSupport.h"
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Path/PathDraw.h"
#include "Files/Builtins/DrawBuiltins.h"
#include "Files/Builtins/MPGridBuiltins.h"
#include "Harness/ScriptErrorCapture.h"
#include "Files/Motion/MPGrid.h"

#include <limits>
#include <vector>

namespace {

// Each test builds a CPath or a motion-planning grid and checks either the vertices the drawing
// call submits or the pixels it leaves on the screen. Drawing_Capture runs a draw and returns what
// it wrote: the vertex total, the number of requests, the primitive type and the coloured
// vertices. ScreenPixels reads the frame back instead, so the tests using it clear the screen to a
// known colour first. The fixture opens a frame before each test and finishes it afterwards, and
// the draw calls depend on that frame and on the global draw colour and depth.
constexpr uint32_t kBlack = 0xFF000000;

class PathDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_ClearAlpha(0, 1.0);
    }
    void TearDown() override
    {
        // The depth is global draw state and one test sets it to 0.25, so it goes back to 0 before
        // the next test draws.
        GR_SetDrawDepth(0.0f);
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
};

// A straight path along x from 0 to length.
void Line(CPath& path, float length, bool closed)
{
    path.SetClosed(closed);
    path.AddPoint(0, 0, 100);
    path.AddPoint(length, 0, 100);
}

TEST_F(PathDrawTest, VertexCountsRoundLengthOverFourHalfToEven)
{
    // The count is length / 4 rounded half to even: 10 gives 2.5 and so 2, 14 gives 3.5 and so 4.
    // A closed path that draws at all gets one more vertex to join its end to its start: 3 apart
    // is 6 long, 1.5 rounds to 2, and the total is 3.
    struct Case {
        float length;
        bool closed;
        int32_t vertices;
    };
    // A closed line is twice as long as its two points apart.
    const Case cases[] = {{1, false, 0}, {2, false, 0}, {3, false, 1}, {10, false, 2}, {14, false, 4},
                          {1, true, 0},  {3, true, 3},  {40, false, 10}, {40, true, 21}};
    for (const Case& c : cases) {
        CPath path;
        Line(path, c.length, c.closed);
        const WrittenVertices written = Drawing_Capture([&] { Path_Draw(path, 0, 0, true); });
        EXPECT_EQ(written.total, c.vertices) << c.length << (c.closed ? " closed" : " open");
        if (c.vertices > 0) {
            EXPECT_EQ(written.primType, kPrimLineStrip);
        }
    }
    // A path without points has no length and no first point to offset from, and must still be
    // accepted.
    CPath empty;
    EXPECT_EQ(Drawing_Capture([&] { Path_Draw(empty, 5, 5, false); }).total, 0);
}

TEST_F(PathDrawTest, VerticesSitAtEqualFractionsWithOffsetDepthAndColour)
{
    GR_Draw_SetColour(0x00123456);
    GR_SetDrawDepth(0.25f);
    // The path is 40 long, so it gets 10 vertices at fractions 0/10 to 9/10. Relative drawing
    // moves its first point from (10, 20) to (0, 5), which puts the last vertex at 0 + 0.9 * 40 =
    // 36.
    CPath path;
    path.SetClosed(false);
    path.AddPoint(10, 20, 100);
    path.AddPoint(50, 20, 100);
    // Relative: the path starts at (x, y); ten vertices, the last at 9/10 of the way.
    const WrittenVertices relative = Drawing_Capture([&] { Path_Draw(path, 0, 5, false); });
    ASSERT_EQ(relative.coloured.size(), 10u);
    EXPECT_EQ(relative.coloured[0].x, 0.0f);
    EXPECT_EQ(relative.coloured[0].y, 5.0f);
    EXPECT_NEAR(relative.coloured[9].x, 36.0f, 1e-4f);
    EXPECT_EQ(relative.coloured[3].z, 0.25f);
    EXPECT_EQ(relative.coloured[3].colour, GR_Draw_GetColour());
    // Absolute: offset by (x, y).
    const WrittenVertices absolute = Drawing_Capture([&] { Path_Draw(path, 1, 2, true); });
    ASSERT_EQ(absolute.coloured.size(), 10u);
    EXPECT_EQ(absolute.coloured[0].x, 11.0f);
    EXPECT_EQ(absolute.coloured[0].y, 22.0f);
}

TEST_F(PathDrawTest, StripsLongerThanOneRequestShareTheirEndVertex)
{
    CPath path;
    // At one vertex per 4 units this length needs exactly 100 vertices more than a single request
    // can hold.
    Line(path, 4.0f * (kMaxVertsPerRequest + 100), false);
    const WrittenVertices written = Drawing_Capture([&] { Path_Draw(path, 0, 0, true); });
    EXPECT_EQ(written.requests, 2);
    EXPECT_EQ(written.total, kMaxVertsPerRequest + 101) << "the second strip starts at the first one's last vertex";
    // The captured coloured vertices are those of the second request: the repeated end vertex plus
    // the 100 that did not fit in the first.
    ASSERT_EQ(written.coloured.size(), 101u);
    // The fraction is summed in single precision, so far along the path it drifts by a few units.
    EXPECT_NEAR(written.coloured[0].x, 4.0f * (kMaxVertsPerRequest - 1), 16.0f);
    // Neighbouring vertices must stay 4 apart even where the accumulated position has drifted,
    // hence the much tighter tolerance here.
    EXPECT_NEAR(written.coloured[1].x - written.coloured[0].x, 4.0f, 0.01f);
    // An infinite length draws nothing instead of converting out of range.
    CPath huge;
    Line(huge, std::numeric_limits<float>::infinity(), false);
    EXPECT_EQ(Drawing_Capture([&] { Path_Draw(huge, 0, 0, true); }).total, 0);
}

TEST_F(PathDrawTest, AHugePathIsDrawnWithAMillionVerticesAtMost)
{
    // 1e18 units would be 2^31 - 1 vertices (32 GB of batch) at one per 4 units.
    constexpr int32_t kMost = 1 << 20;
    for (bool closed : {false, true}) {
        CPath path;
        Line(path, 1e18f, closed);
        const WrittenVertices written = Drawing_Capture([&] { Path_Draw(path, 0, 0, true); });
        // Each request after the first repeats the vertex the one before ended with.
        EXPECT_EQ(written.total - (written.requests - 1), closed ? kMost + 1 : kMost) << (closed ? "closed" : "open");
    }
}

TEST_F(PathDrawTest, TheStripLightsThePixelsAlongThePath)
{
    GR_Draw_SetColour(0x0000FF00);
    GR_Draw_Clear(kBlack);
    CPath path;
    path.SetClosed(false);
    // Half-pixel coordinates run the line through the centres of pixel row 10. The ten vertices
    // lie 4 apart, from x = 4.5 to 40.5.
    path.AddPoint(4.5f, 10.5f, 100);
    path.AddPoint(44.5f, 10.5f, 100);
    Path_Draw(path, 0, 0, true);
    const std::vector<uint32_t> pixels = ScreenPixels();
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    EXPECT_EQ(at(6, 10), 0xFF00FF00u);
    EXPECT_EQ(at(30, 10), 0xFF00FF00u);
    EXPECT_EQ(at(30, 14), kBlack);
    EXPECT_EQ(at(48, 10), kBlack) << "the last vertex lies at 9/10 of the path";
}

TEST_F(PathDrawTest, GridCellsAreRedWhenBlockedAndGreenWhenFree)
{
    // Three columns by two rows of 16-pixel cells cover 48 x 32 pixels from the screen's corner.
    // The points sampled below are cell centres: (24, 8) is cell (1, 0) and (40, 24) is cell (2,
    // 1).
    const int32_t id = MPGrid_Create(0, 0, 3, 2, 16, 16);
    MPGrid_AddCell(id, 1, 0);
    MPGrid_AddCell(id, 2, 1);
    GR_Draw_Clear(kBlack);
    MPGrid_Draw(id);
    const std::vector<uint32_t> pixels = ScreenPixels();
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    // Read-back pixels hold red in the lowest byte, so 0xFF0000FF is opaque red.
    constexpr uint32_t kGreen = 0xFF008000, kRed = 0xFF0000FF;
    EXPECT_EQ(at(8, 8), kGreen);
    EXPECT_EQ(at(24, 8), kRed);
    EXPECT_EQ(at(40, 8), kGreen);
    EXPECT_EQ(at(40, 24), kRed);
    EXPECT_EQ(at(8, 40), kBlack) << "nothing below the grid";
    EXPECT_EQ(at(56, 8), kBlack) << "nothing right of it";
    MPGrid_DestroyAll();
}

TEST_F(PathDrawTest, DrawPathReadsXAndYOnlyForARelativePath)
{
    Path_Init();
    const int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    path->SetClosed(false);
    path->AddPoint(10, 10, 100);
    path->AddPoint(30, 10, 100);
    // Calls the built-in as a script would, with the arguments path index, x, y and the absolute
    // flag.
    const auto draw = [&](std::vector<RValue> args) {
        return Drawing_Capture([&] {
            RValue result = RValue_MakeUndefined();
            F_DrawPath(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        });
    };
    const WrittenVertices relative = draw({RValue_MakeReal(index), RValue_MakeReal(3), RValue_MakeReal(4), RValue_MakeReal(0)});
    ASSERT_EQ(relative.coloured.size(), 5u);
    EXPECT_EQ(relative.coloured[0].x, 3.0f);
    EXPECT_EQ(relative.coloured[0].y, 4.0f);
    // With the flag set the path stays at its own x = 10 and the 3 is not added, whereas Path_Draw
    // itself offsets an absolute path by the position it is given.
    const WrittenVertices absolute = draw({RValue_MakeReal(index), RValue_MakeReal(3), RValue_MakeReal(4), RValue_MakeReal(1)});
    ASSERT_EQ(absolute.coloured.size(), 5u);
    EXPECT_EQ(absolute.coloured[0].x, 10.0f);
    ScriptErrorCapture errors;
    // Only one path was added after Path_Init, so the next index names none. The built-in must
    // report the error and draw nothing.
    EXPECT_EQ(draw({RValue_MakeReal(index + 1), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0)}).total, 0);
    EXPECT_EQ(errors.LastError(), "Trying to drawn non-existing path.");
    Path_Free();
}

}  // namespace
