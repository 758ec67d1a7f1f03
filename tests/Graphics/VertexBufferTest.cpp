// User vertex buffers on a real device: checked writers, end and submit errors, chunked lists, frozen buffers across a rebuild, updates and the unchecked set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Element type codes. Type 2 takes 8 bytes and type 5 takes 4, so a format with one of each has a
// 12-byte vertex, the stride used in the offsets below.
constexpr uint32_t kTypeFloat2 = 2;
constexpr uint32_t kTypeColour = 5;

RValue Num(double value)
{
    return RValue_MakeReal(value);
}

// The tests drive the buffers through the script built-ins, as a script would, and look at the
// VertexBuffer behind a slot only to check the outcome. The usual path is create, begin with a
// format, write each element of each vertex, end, then submit or freeze.
class VertexBufferTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // SetUp runs for each test, but a function-local static is initialised once per process,
        // so the built-ins are registered a single time.
        static const bool registered = [] {
            VertexBuffer_RegisterBuiltins();
            return true;
        }();
        (void)registered;
        // Checking is a global switch that one test turns off. Setting it here and again in
        // TearDown keeps that choice from reaching other tests.
        VertexBuffer_SetChecked(true);
    }
    void TearDown() override
    {
        VertexBuffer_SetChecked(true);
        // Buffers go before the device, because a frozen one may still hold a device buffer.
        VertexBuffer_FreeAll();
        DeviceTest::TearDown();
    }

    // A format of the elements (type, usage) in order.
    static uint32_t Format(const std::vector<std::pair<uint32_t, uint32_t>>& elements)
    {
        // The format is handed to VertexFormat_Insert and is not deleted here; callers keep only
        // the id. Each element gets its own bit, 1, 2, 4 and so on in order, which is how a writer
        // can tell which elements of the current vertex are done.
        auto* f = new VertexFormat();
        uint32_t bit = 1;
        for (const auto& [type, usage] : elements) {
            VertexFormat_AddElement(f, type, usage, bit);
            bit <<= 1;
        }
        return VertexFormat_Insert(f);
    }

    static RValue Buffer(int32_t slot) { return RValue_MakeRef(kRefVertexBuffer, slot); }
    static RValue FormatRef(uint32_t id) { return RValue_MakeRef(kRefVertexFormat, static_cast<int32_t>(id)); }

    int32_t Create(int bytes)
    {
        RValue made = GraphicsTest_CallBuiltin("vertex_create_buffer_ext", {Num(bytes)});
        // The slot is the low 32 bits of the returned reference, so the upper half is cut off
        // before it is used as an index.
        return static_cast<int32_t>(static_cast<uint32_t>(made.i64));
    }

    // Writes a full-screen pair of triangles (position, colour) in clip-space coordinates under the
    // identity matrices the test sets.
    void WriteQuad(int32_t slot, uint32_t colour)
    {
        const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(c[0]), Num(c[1])});
            GraphicsTest_CallBuiltin("vertex_colour", {Buffer(slot), Num(colour), Num(1)});
        }
    }
};

TEST_F(VertexBufferTest, CheckedWritersPlaceElementsAndGrow)
{
    const uint32_t colourFirst = Format({{kTypeColour, kUsageColour}, {kTypeFloat2, kUsagePosition}});
    const int32_t slot = Create(10);
    // Ten bytes were asked for, but a buffer starts with no less than 256.
    EXPECT_EQ(VertexBuffer_Get(slot)->capacity, 256u);
    ConsoleCapture console(&ReleaseConsole);
    GraphicsTest_CallBuiltin("vertex_begin", {Buffer(slot), FormatRef(colourFirst)});
    for (int i = 0; i < 30; ++i) {
        GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(i), Num(2 * i)});
        // The format puts colour first, while this loop writes position first, which forces the
        // out-of-order path for each vertex. Alpha 0.5 becomes 0.5 * 255 = 127.5, cut down to 127
        // or 0x7F.
        GraphicsTest_CallBuiltin("vertex_colour", {Buffer(slot), Num(0x123456), Num(0.5)});
    }
    GraphicsTest_CallBuiltin("vertex_end", {Buffer(slot)});
    VertexBuffer* vb = VertexBuffer_Get(slot);
    EXPECT_EQ(vb->vertexCount, 30);
    // 30 vertices of 12 bytes need 360, more than the starting 256, so the buffer must have grown
    // while it was being filled.
    EXPECT_GE(vb->capacity, 30u * 12);
    // Colour at 0, position at 4, whatever the writing order; one warning per out-of-order write.
    uint32_t colour;
    float position[2];
    // Vertex 7 starts at byte 84. Its colour is there and its position follows at byte 88, holding
    // 7 and 2 * 7 = 14. A vertex from the middle shows that earlier data survives the growth.
    std::memcpy(&colour, vb->data + 12 * 7, 4);
    std::memcpy(position, vb->data + 12 * 7 + 4, 8);
    EXPECT_EQ(colour, 0x7F123456u);
    EXPECT_EQ(position[0], 7.0f);
    EXPECT_EQ(position[1], 14.0f);
    EXPECT_TRUE(console.Contains("warning - vertex_position - vertex buffer is being filled out of order"));
}

TEST_F(VertexBufferTest, WriterAndSubmitErrorsLeaveTheBufferAsItWas)
{
    const uint32_t format = Format({{kTypeFloat2, kUsagePosition}, {kTypeColour, kUsageColour}});
    const int32_t slot = Create(256);
    ScriptErrorCapture errors;
    GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(0), Num(0)});
    EXPECT_EQ(errors.LastError(), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    GraphicsTest_CallBuiltin("vertex_begin", {Buffer(slot), FormatRef(format)});
    GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(0), Num(0)});
    // The second position is refused and does not start a new vertex, so the colour of vertex 0 is
    // still missing. The vertex_end below depends on that.
    GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(0), Num(0)});
    EXPECT_EQ(errors.LastError(), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    GraphicsTest_CallBuiltin("vertex_texcoord", {Buffer(slot), Num(0), Num(0)});
    EXPECT_EQ(errors.LastError(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // The refused end leaves the buffer open, which is why the submit after it complains about
    // vertex_end() and not about the data.
    GraphicsTest_CallBuiltin("vertex_end", {Buffer(slot)});
    EXPECT_EQ(errors.LastError(), "Must finish writing vertex before end.");
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot), Num(4), Num(-1)});
    EXPECT_EQ(errors.LastError(), "vertex_submit: Must finish with vertex_end() before submitting.");
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot), Num(7), Num(-1)});
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot + 5), Num(4), Num(-1)});
    EXPECT_EQ(errors.LastError(), "vertex_submit: Illegal vertex buffer specified.");
    // The unchecked set still refuses an index that names no buffer (it would write anywhere).
    VertexBuffer_SetChecked(false);
    GraphicsTest_CallBuiltin("vertex_position", {Buffer(999), Num(0), Num(0)});
    EXPECT_EQ(errors.LastError(), "VERTEX BUILDER: Illegal vertex buffer specified.");
}

TEST_F(VertexBufferTest, LongListsDrawInChunksAndLongStripsAreRefused)
{
    const uint32_t coloured = Format({{kTypeFloat2, kUsagePosition}, {kTypeColour, kUsageColour}});
    const int32_t big = Create(256);
    GraphicsTest_CallBuiltin("vertex_begin", {Buffer(big), FormatRef(coloured)});
    // 20000 is above the 16383 vertices a single draw takes. 16383 is 3 * 5461, so a triangle list
    // can be cut there without splitting a triangle; the second chunk holds the other 3617.
    for (int i = 0; i < 20000; ++i) {
        GraphicsTest_CallBuiltin("vertex_position", {Buffer(big), Num(0), Num(0)});
        GraphicsTest_CallBuiltin("vertex_argb", {Buffer(big), Num(0xFFFFFFFF)});
    }
    GraphicsTest_CallBuiltin("vertex_end", {Buffer(big)});
    ASSERT_TRUE(GR_D3D_StartFrame());
    // Anything already batched is flushed before the counter is read, so that the difference
    // counts the allocations of this submit alone.
    VertexBuilder_Flush();
    const uint32_t before = VertexBuilder_Stats().allocCalls;
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(big), Num(4), Num(-1)});
    EXPECT_EQ(VertexBuilder_Stats().allocCalls - before, 2u);  // 16383 and the rest
    ConsoleCapture console(&ErrorConsole);
    // A strip shares vertices between neighbouring triangles and cannot simply be cut in two, so
    // it is refused. That message goes to the error console, not to the script error, hence the
    // different capture.
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(big), Num(5), Num(-1)});
    EXPECT_TRUE(console.Contains("vertex_submit()::size exceeds maximum allowable size\n"));
}

TEST_F(VertexBufferTest, AFrozenBufferDrawsBeforeAndAfterADeviceRebuild)
{
    // Type 3 is three floats, 12 bytes, which makes a vertex 16 bytes with its colour.
    const uint32_t format = Format({{3, kUsagePosition}, {kTypeColour, kUsageColour}});
    const int32_t slot = Create(256);
    GraphicsTest_CallBuiltin("vertex_begin", {Buffer(slot), FormatRef(format)});
    // Two triangles covering 64 x 48 pixels. The sampled pixel (10, 10) lies well inside the
    // first: 10/64 + 10/48 is about 0.36, below 1.
    const float corners[6][2] = {{0, 0}, {64, 0}, {0, 48}, {64, 0}, {64, 48}, {0, 48}};
    for (const auto& c : corners) {
        GraphicsTest_CallBuiltin("vertex_position_3d", {Buffer(slot), Num(c[0]), Num(c[1]), Num(0)});
        GraphicsTest_CallBuiltin("vertex_argb", {Buffer(slot), Num(0xFF00FF00)});
    }
    GraphicsTest_CallBuiltin("vertex_end", {Buffer(slot)});
    RValue frozen = GraphicsTest_CallBuiltin("vertex_freeze", {Buffer(slot)});
    ASSERT_EQ(RValue_ToReal(&frozen), 0.0);
    ScriptErrorCapture errors;
    // A frozen buffer still has its primitive type checked, and type 6 is refused.
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot), Num(6), Num(-1)});
    EXPECT_EQ(errors.LastError(), "vertex_submit: Primitive type error.");
    ASSERT_TRUE(GR_D3D_StartFrame());
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot), Num(4), Num(-1)});
    EXPECT_EQ(ScreenPixel(10, 10), 0xFF00FF00u);
    // The device buffer goes with the device; the kept bytes make it again.
    VertexBuffer_ReleaseAllGPUBuffers();
    // The clear wipes the green of the first draw, so green at the same pixel afterwards can only
    // come from the second submit and its remade device buffer.
    GR_Draw_Clear(0xFF000000);
    GraphicsTest_CallBuiltin("vertex_submit", {Buffer(slot), Num(4), Num(-1)});
    EXPECT_EQ(ScreenPixel(10, 10), 0xFF00FF00u);
    // An empty buffer cannot be frozen.
    const int32_t empty = Create(256);
    RValue refused = GraphicsTest_CallBuiltin("vertex_freeze", {Buffer(empty)});
    EXPECT_EQ(RValue_ToReal(&refused), -1.0);
}

TEST_F(VertexBufferTest, UpdatesFromBuffersKeepToElementBoundaries)
{
    const uint32_t format = Format({{kTypeFloat2, kUsagePosition}, {kTypeColour, kUsageColour}});  // 12 bytes
    const int32_t slot = Create(256);
    GraphicsTest_CallBuiltin("vertex_begin", {Buffer(slot), FormatRef(format)});
    GraphicsTest_CallBuiltin("vertex_position", {Buffer(slot), Num(1), Num(2)});
    GraphicsTest_CallBuiltin("vertex_argb", {Buffer(slot), Num(3)});
    GraphicsTest_CallBuiltin("vertex_end", {Buffer(slot)});
    const int32_t bytes = Buffer_Create(24, 0, 1);
    // Nothing has been written into this buffer, so its used size is set by hand to make all 24
    // bytes, two vertices, count as content.
    Buffer_Get(bytes)->usedSize = 24;
    ScriptErrorCapture errors;
    // Offset 2 falls inside the 8-byte position, so the copy is refused and the vertex count stays
    // at 1.
    GraphicsTest_CallBuiltin("vertex_update_buffer_from_buffer",
                             {Buffer(slot), Num(2), RValue_MakeRef(kRefBuffer, bytes)});
    EXPECT_EQ(errors.LastError(), "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
    EXPECT_EQ(VertexBuffer_Get(slot)->vertexCount, 1);
    errors.Clear();
    // Offset 12 is just past vertex 0, so the copy appends: 12 + 24 = 36 bytes, or 3 vertices. The
    // errors were cleared first so that only this call is judged.
    GraphicsTest_CallBuiltin("vertex_update_buffer_from_buffer",
                             {Buffer(slot), Num(12), RValue_MakeRef(kRefBuffer, bytes)});
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_EQ(VertexBuffer_Get(slot)->vertexCount, 3);
    Buffer_Delete(bytes);
}

}  // namespace
