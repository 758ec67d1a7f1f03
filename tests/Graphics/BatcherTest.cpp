// The vertex batcher on a real device: merging counted in draw calls, fans rewritten, refused requests.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Sends vertices through the batcher on a real device and judges the result by draw counts and by
// pixels read back. Each test runs inside an open frame on a black target. Requests gather in a
// pending batch that counts as a draw only once it is flushed, so the fixture flushes before it
// takes its baseline and again before it compares. The warm-up batch in SetUp must come before
// that baseline.
class BatcherTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as a frame can only be started once the device exists.
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Draw_Clear(0xFF000000);
        // A first large batch grows the staging block, so that later requests can merge.
        ASSERT_NE(VertexBuilder_Alloc(kPrimPointList, nullptr, kStrideColour, 1024), nullptr);
        // Hands back all 1024 reserved vertices, which were never written, before the flush.
        VertexBuilder_Unalloc(1024);
        VertexBuilder_Flush();
        m_draws = VertexBuilder_Stats().drawCalls;
    }
    void TearDown() override
    {
        // The frame is closed while the device is still there; the base fixture is torn down after
        // it.
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }
    uint32_t DrawsSinceSetUp()
    {
        // Without this flush the last batch would still be pending and missing from the count.
        VertexBuilder_Flush();
        return VertexBuilder_Stats().drawCalls - m_draws;
    }
    uint32_t m_draws = 0;
};

TEST_F(BatcherTest, LikeRequestsMergeAndStateChangesStripsAndFansSplit)
{
    struct Case {
        const char* name;
        int32_t first;
        int32_t second;
        bool changeState;
        uint32_t draws;
    };
    // Only lists of the same kind merge. Two strips laid end to end would grow extra triangles
    // across the gap, and two fans have different hubs, so each needs its own draw.
    const Case cases[] = {
        {"two lists", kPrimTriangleList, kPrimTriangleList, false, 1},
        {"a state change between", kPrimTriangleList, kPrimTriangleList, true, 2},
        {"two strips", kPrimTriangleStrip, kPrimTriangleStrip, false, 2},
        {"two fans", kPrimTriangleFan, kPrimTriangleFan, false, 2},
        {"two line strips", kPrimLineStrip, kPrimLineStrip, false, 2},
        {"list then points", kPrimTriangleList, kPrimPointList, false, 2},
    };
    for (const Case& c : cases) {
        m_draws = VertexBuilder_Stats().drawCalls;
        ASSERT_NE(VertexBuilder_Alloc(c.first, nullptr, kStrideColour, 6), nullptr);
        // Vertices already gathered belong to the old state, so the change has to end their batch:
        // two draws instead of one.
        if (c.changeState) g_RenderStateManager.SetRenderState(RS_CullMode, 1);
        ASSERT_NE(VertexBuilder_Alloc(c.second, nullptr, kStrideColour, 6), nullptr);
        EXPECT_EQ(DrawsSinceSetUp(), c.draws) << c.name;
        // Puts the state back for the next case. The batch has been flushed by then, so this
        // cannot alter the count.
        g_RenderStateManager.SetRenderState(RS_CullMode, 0);
    }
}

TEST_F(BatcherTest, AFanIsDrawnAsItsTrianglesAndAShortFanDrawsNothing)
{
    const uint32_t before = VertexBuilder_Stats().verticesThisFrame;
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleFan, nullptr, kStrideColour, 5));
    ASSERT_NE(v, nullptr);
    // A pentagon around (20, 20); every triangle (0, i, i + 1) covers part of it.
    const float points[5][2] = {{20, 10}, {30, 18}, {26, 30}, {14, 30}, {10, 18}};
    for (int i = 0; i < 5; ++i) v[i] = {points[i][0], points[i][1], 0, 0xFFFFFFFF};
    VertexBuilder_Flush();
    // Five fan vertices make 5 - 2 = 3 triangles, (0, 1, 2), (0, 2, 3) and (0, 3, 4), written out
    // as 9 list vertices.
    EXPECT_EQ(VertexBuilder_Stats().verticesThisFrame - before, 9u);
    EXPECT_EQ(ScreenPixel(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(ScreenPixel(13, 22), 0xFFFFFFFFu);  // inside the last triangle (0, 3, 4)
    EXPECT_EQ(ScreenPixel(40, 40), 0xFF000000u);

    const uint32_t draws = VertexBuilder_Stats().drawCalls;
    // Two vertices make no triangle. The request still gets memory to write to, but the flush adds
    // no draw.
    ASSERT_NE(VertexBuilder_Alloc(kPrimTriangleFan, nullptr, kStrideColour, 2), nullptr);
    VertexBuilder_Flush();
    EXPECT_EQ(VertexBuilder_Stats().drawCalls, draws);
}

TEST_F(BatcherTest, RequestsThatCannotBeWrittenWholeAreRefused)
{
    GraphicsConsoleCapture console;
    // An id that was never registered is refused with a message. The counts below, zero, negative
    // and one above the limit, are refused too.
    EXPECT_EQ(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexFormatIdBase | 0x77, 3), nullptr);
    EXPECT_TRUE(console.Contains("Invalid vertex format: 0x1000077\n"));
    EXPECT_EQ(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 0), nullptr);
    EXPECT_EQ(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, -3), nullptr);
    EXPECT_EQ(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, kMaxVertsPerRequest + 1), nullptr);
    // The largest request fits, also after a batch that leaves no room for it.
    ASSERT_NE(VertexBuilder_Alloc(kPrimPointList, nullptr, kStrideColour, 100), nullptr);
    // The 100 points are still pending, so the batcher must make room for the full size rather
    // than return a block that is too short.
    auto* big = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, kMaxVertsPerRequest));
    ASSERT_NE(big, nullptr);
    // Writes every vertex, so a block smaller than promised would be overrun here. All points
    // coincide, so nothing becomes visible.
    for (int32_t i = 0; i < kMaxVertsPerRequest; ++i) big[i] = {0, 0, 0, 0};
    VertexBuilder_Flush();
}

TEST_F(BatcherTest, AFormatIdDrawsWithItsBuiltinPair)
{
    auto* f = new VertexFormat();
    // The elements are added in the order in which VertexColour stores them, position before
    // colour, because the vertices below are written through that struct.
    VertexFormat_AddElement(f, 3, kUsagePosition, 1);
    VertexFormat_AddElement(f, 5, kUsageColour, 2);
    const uint32_t id = VertexFormat_Insert(f);
    // The format argument takes a registered id as well as a plain stride.
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, id, 4));
    ASSERT_NE(v, nullptr);
    v[0] = {30, 30, 0, 0xFF00FF00};
    v[1] = {40, 30, 0, 0xFF00FF00};
    v[2] = {30, 40, 0, 0xFF00FF00};
    v[3] = {40, 40, 0, 0xFF00FF00};
    EXPECT_EQ(ScreenPixel(35, 35), 0xFF00FF00u);
}

TEST_F(BatcherTest, ReleasedBuffersAreMadeAgainForTheNextBatch)
{
    ASSERT_GT(VertexBuilder_Stats().bufferCount, 0u);
    VertexBuilder_ReleaseBuffers();
    EXPECT_EQ(VertexBuilder_Stats().bufferCount, 0u);
    // A batch pending across the release still reaches the screen, through a new buffer.
    DrawRect(8, 8, 24, 24, 0xFF0000FF);
    VertexBuilder_ReleaseBuffers();
    DrawRect(30, 30, 40, 40, 0xFF00FF00);
    EXPECT_EQ(ScreenPixel(16, 16), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(35, 35), 0xFF00FF00u);
    // The second release dropped the buffer used for the first rectangle, so only the one made for
    // the second remains.
    EXPECT_EQ(VertexBuilder_Stats().bufferCount, 1u);
}

}  // namespace
