// Vertex formats: ids, layouts, the one-entry cache and the built-ins' errors.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>
#include <vector>

namespace {

// Formats live in a global table, and the tests expect literal ids from 0x1000000 up. The reset on
// both sides of each test makes the count start there whatever ran before.
class VertexFormatTest : public testing::Test {
protected:
    void SetUp() override { VertexFormat_ResetForTest(); }
    void TearDown() override { VertexFormat_ResetForTest(); }

    static RValue Call(const char* name, std::vector<RValue> args = {})
    {
        // The comma expression runs the registration and yields true, so the static makes it
        // happen once however often Call is used.
        static const bool registered = (VertexFormat_RegisterBuiltins(), true);
        (void)registered;
        int32_t id = -1;
        BuiltinFunction function = nullptr;
        const char* found = nullptr;
        int32_t count = 0;
        RValue result = RValue_MakeUndefined();
        // Goes from name to id to function pointer, then calls it directly. An unknown name fails
        // the test and returns undefined, so no null function is called.
        if (!Function_Find(name, &id) || !Function_Get(id, &found, &function, &count)) {
            ADD_FAILURE() << name << " is not registered";
            return result;
        }
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }

    static VertexFormat* Build(std::vector<std::pair<uint32_t, uint32_t>> elements)
    {
        auto* f = new VertexFormat();
        uint32_t bit = 1;
        for (auto [type, usage] : elements) {
            VertexFormat_AddElement(f, type, usage, bit);
            bit <<= 1;
        }
        // Insert stores the pointer and sets its id. The table owns the format from here on, so a
        // returned pointer is good only until VertexFormat_Delete or the reset.
        VertexFormat_Insert(f);
        return f;
    }
};

TEST_F(VertexFormatTest, IdsCountFromTheBaseAndLayoutsHaveNoPadding)
{
    VertexFormat* a = Build({{2, kUsagePosition}, {5, kUsageColour}, {2, kUsageTexcoord}});
    VertexFormat* b = Build({{3, kUsagePosition}, {3, kUsageNormal}, {5, kUsageColour}, {2, kUsageTexcoord}, {2, kUsageTexcoord}});
    EXPECT_EQ(a->id, 0x1000000u);
    EXPECT_EQ(b->id, 0x1000001u);
    // Elements are packed in order: position takes bytes 0 to 7, colour 8 to 11, the texture
    // coordinate 12 to 19, which gives the stride of 20.
    EXPECT_EQ(a->elements[1].offset, 8u);
    EXPECT_EQ(a->elements[2].offset, 12u);
    EXPECT_EQ(a->stride, 20u);
    // One bit per element, 1 + 2 + 4 = 7, while usageMask has one bit per usage: 0x16 is bits 1, 2
    // and 4.
    EXPECT_EQ(a->elementBits, 7u);
    EXPECT_EQ(a->usageMask, 0x16u);
    // 12 + 12 + 4 + 8 + 8.
    EXPECT_EQ(b->stride, 44u);
    // The second texture coordinate is semantic index 1.
    EXPECT_EQ(b->inputElements[4].semanticIndex, 1u);
    EXPECT_EQ(b->inputElements[2].format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_FALSE(VertexFormat_Compare(a, b));
    // With a cache of one entry, looking up two ids in turn makes the second lookup miss and go to
    // the table.
    EXPECT_EQ(VertexFormat_Find(a->id), a);
    EXPECT_EQ(VertexFormat_Find(b->id), b);
}

TEST_F(VertexFormatTest, ADeletedFormatIsNotFoundThroughTheCacheAndBucketsHoldCollisions)
{
    std::vector<VertexFormat*> formats;
    // 129 formats: the first and the last share bucket 0.
    for (int i = 0; i < 129; ++i) formats.push_back(Build({{1, kUsagePosition}}));
    EXPECT_EQ(VertexFormat_Find(0x1000080), formats[128]);
    // This lookup leaves the first format in the cache just before it is deleted. The delete must
    // empty the cache too, or the next find would return freed memory.
    EXPECT_EQ(VertexFormat_Find(0x1000000), formats[0]);
    VertexFormat_Delete(0x1000000);
    EXPECT_EQ(VertexFormat_Find(0x1000000), nullptr);
    // Removing one format must keep the rest of its bucket's chain: 0x1000080 is 128 past the base
    // and so falls in the same bucket as 0x1000000.
    EXPECT_EQ(VertexFormat_Find(0x1000080), formats[128]);
    VertexFormat_Delete(0x1000000);  // unknown now: nothing happens
    EXPECT_EQ(VertexFormat_Find(0x2000000), nullptr);
}

TEST_F(VertexFormatTest, BuiltinsBuildAFormatAndReportMisuse)
{
    ScriptErrorCapture errors;
    RValue none = Call("vertex_format_end");
    EXPECT_EQ(errors.LastError(), "vertex_format_end(): Can't end format, you haven't started one yet.");
    RValue_Free(&none);
    Call("vertex_format_add_position");
    EXPECT_EQ(errors.LastError(), "vertex_format_add_position(): haven't started a new format.");
    // Without an open format the custom adder reports instead of writing through a null format.
    Call("vertex_format_add_custom", {RValue_MakeReal(4), RValue_MakeReal(6)});
    EXPECT_EQ(errors.LastError(), "vertex_format_add_custom(): haven't started a new format.");

    Call("vertex_format_begin");
    // The refused second begin leaves the first format open, and the adds below go into it.
    Call("vertex_format_begin");
    EXPECT_EQ(errors.LastError(), "vertex_format_begin(): Can't start a new format, still creating another one.");
    Call("vertex_format_add_custom", {RValue_MakeReal(7), RValue_MakeReal(1)});
    EXPECT_EQ(errors.LastError(), "vertex_format_add_custom(): illegal types");
    // Type 4 is accepted here, so the usage, 15, is what gets refused. Neither refused add may
    // count as an element.
    Call("vertex_format_add_custom", {RValue_MakeReal(4), RValue_MakeReal(15)});
    EXPECT_EQ(errors.LastError(), "vertex_format_add_custom(): illegal usage");
    Call("vertex_format_add_custom", {RValue_MakeReal(4), RValue_MakeReal(6)});
    // One custom element and 31 normals fill the limit of 32, so the next add of either kind is
    // turned away.
    for (int i = 1; i < 32; ++i) Call("vertex_format_add_normal");
    errors.Clear();
    Call("vertex_format_add_normal");
    EXPECT_EQ(errors.LastError(), "vertex_format_add_normal(): Too many elements");
    Call("vertex_format_add_custom", {RValue_MakeReal(1), RValue_MakeReal(1)});
    EXPECT_EQ(errors.LastError(), "vertex_format_add_custom(): Too many elements");
    RValue ref = Call("vertex_format_end");
    // The failed vertex_format_end at the start used up no id, so this format still gets the first
    // one.
    const VertexFormat* f = VertexFormat_Find(0x1000000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elementCount, 32);
    // The script's usage number 6 is translated to kUsageTexcoord, not stored as it is.
    EXPECT_EQ(f->elements[0].usage, kUsageTexcoord);
    RValue exists = Call("vertex_format_exists", {ref});
    EXPECT_EQ(exists.real, 1.0);
    Call("vertex_format_delete", {ref});
    // The reference is only an id and can still be passed after the delete; the lookup then simply
    // finds nothing.
    RValue gone = Call("vertex_format_exists", {ref});
    EXPECT_EQ(gone.real, 0.0);
}

}  // namespace
