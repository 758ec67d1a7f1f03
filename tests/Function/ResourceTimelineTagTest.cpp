// The timeline built-ins over the timeline table, and the reverse tag queries over the tag store.
#include "ResourceTestSupport.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"
#include "Files/Tags/TagManager.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Runs the timeline and tag built-ins by name through Resource_Call and checks the references,
// numbers, texts and messages that come back. Both fixtures build on the shared resource set-up;
// the timeline one starts its own table after the base and frees it before the base goes down. In
// the timeline tests the reference returned by timeline_add is passed back into the later calls,
// and the table is also read directly to see the order of entries. The tag tests attach tags by
// asset name and then ask in the other direction, from tag to assets.
class TimeLineBuiltinsTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        TimeLine_Init();
    }
    void TearDown() override
    {
        TimeLine_Free();
        ResourceTest::TearDown();
    }
    // Reads the number field without looking at the kind, so it suits only built-ins that answer
    // with a number or a bool.
    static double Real(const char* name, const std::vector<Value>& args)
    {
        return Resource_Call(name, args).value.real;
    }
};

TEST_F(TimeLineBuiltinsTest, AddEditAndDeleteThroughReferences)
{
    FillScripts({"scr_a", "scr_b"});
    TimeLine_Add();  // slot 0 is taken: the next one is named after its own index
    const Value timeline = Resource_Call("timeline_add", {});
    EXPECT_EQ(Resource_RefParts(timeline), std::make_pair(int32_t{ASSET_TYPE_TIMELINE}, int32_t{1}));
    EXPECT_EQ(Resource_Call("timeline_get_name", {timeline}).Text(), "__newtimeline1");
    EXPECT_EQ(Real("timeline_exists", {timeline}), 1.0);
    EXPECT_EQ(Real("timeline_size", {timeline}), 0.0);
    EXPECT_EQ(Real("timeline_max_moment", {timeline}), 0.0) << "no moments: the step of none is 0";

    // Adding twice on one step keeps both scripts on one moment, in order.
    Resource_Call("timeline_moment_add_script", {timeline, Num(10), Num(100001)});
    Resource_Call("timeline_moment_add_script", {timeline, Num(10), Num(100000)});
    Resource_Call("timeline_moment_add_script", {timeline, Num(4), Num(100000)});
    const CTimeLine* table = TimeLine_Get(1);
    // Three scripts were added but on two steps, 10 and 4, so the size counts moments and not
    // scripts. Step 4 came last, yet the maximum stays 10.
    EXPECT_EQ(Real("timeline_size", {timeline}), 2.0);
    EXPECT_EQ(Real("timeline_max_moment", {timeline}), 10.0);
    // GetMomentEntries takes what FindMoment returns, not the step itself. The span has no
    // equality operator, so it is copied into a vector for the comparison; 100001 before 100000
    // shows the order of adding, not a sorted one.
    const std::span<const TimeLineEntry> entries = table->GetMomentEntries(table->FindMoment(10));
    EXPECT_EQ(std::vector<TimeLineEntry>(entries.begin(), entries.end()),
              (std::vector<TimeLineEntry>{TimeLine_ScriptEntry(100001), TimeLine_ScriptEntry(100000)}));

    Resource_Call("timeline_moment_clear", {timeline, Num(4)});
    Resource_Call("timeline_moment_clear", {timeline, Num(5)});  // no moment there: nothing
    EXPECT_EQ(Real("timeline_size", {timeline}), 1.0);
    // Clearing removes the moments but keeps the timeline: the size is then 0, and the delete
    // below still finds something to delete.
    Resource_Call("timeline_clear", {timeline});
    EXPECT_EQ(Real("timeline_size", {timeline}), 0.0);

    EXPECT_EQ(Real("timeline_delete", {timeline}), 1.0);
    EXPECT_EQ(Real("timeline_exists", {timeline}), 0.0);
    // A deleted timeline answers -1, which tells it from an existing one without moments, where
    // both calls gave 0.
    EXPECT_EQ(Real("timeline_size", {timeline}), -1.0);
    EXPECT_EQ(Real("timeline_max_moment", {timeline}), -1.0);
    EXPECT_EQ(Resource_Call("timeline_get_name", {timeline}).Text(), "<undefined>");
    // Capturing starts only here, so the message checked below comes from the second delete.
    ScriptErrorCapture errors;
    EXPECT_EQ(Real("timeline_delete", {timeline}), 0.0);
    EXPECT_EQ(errors.LastError(), "Trying to delete non-existing timeline.");
}

TEST_F(TimeLineBuiltinsTest, ReferencesOutsideTheTableRaiseButNameAndExistsAnswerQuietly)
{
    ScriptErrorCapture errors;
    EXPECT_EQ(Real("timeline_exists", {Num(5)}), 0.0);
    EXPECT_EQ(Real("timeline_exists", {Str("tl")}), 0.0);
    EXPECT_EQ(Resource_Call("timeline_get_name", {Num(5)}).Text(), "<undefined>");
    // Has to be checked before the timeline_size call, which is expected to add an error to this
    // same capture.
    EXPECT_TRUE(errors.Errors().empty());
    Resource_Call("timeline_size", {Num(5)});
    EXPECT_FALSE(errors.Errors().empty()) << "the reference reader's bound";
}

class TagQueryTest : public ResourceTest {
protected:
    // (type, index) of each reference of an array result, sorted.
    static std::vector<std::pair<int32_t, int32_t>> Refs(const Value& array)
    {
        std::vector<std::pair<int32_t, int32_t>> refs;
        // ASSERT macros return without a value and cannot stand in a function that returns one, so
        // this only notes the failure. The loop therefore tests the kind again and gives an empty
        // list instead of reading an array that is not there.
        EXPECT_EQ(array.value.Kind(), KIND_ARRAY);
        for (int32_t i = 0; array.value.Kind() == KIND_ARRAY && i < array.value.arr->length; ++i) {
            refs.push_back(Resource_RefParts(Value(array.value.arr->elements[i])));
        }
        // Pairs sort by type and then by index, so the tests do not depend on the order of the
        // result, but their expected lists must be written in ascending order.
        std::sort(refs.begin(), refs.end());
        return refs;
    }
};

TEST_F(TagQueryTest, IdsPerTypeAndForAnyTypeCarryEachAssetsOwnType)
{
    AddObject(0, "o_a");
    AddObject(1, "o_b");
    // The script in slot 0 appears in the references below as index 100000, while objects keep
    // their plain index.
    FillScripts({"scr_a"});
    Resource_Call("asset_add_tags", {Str("o_a"), Str("red")});
    Resource_Call("asset_add_tags", {Str("o_b"), Str("blue")});
    Resource_Call("asset_add_tags", {Str("scr_a"), Str("red")});
    using RefList = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(Refs(Resource_Call("tag_get_asset_ids", {Str("red"), Num(ASSET_TYPE_OBJECT)})),
              (RefList{{ASSET_TYPE_OBJECT, 0}}));
    EXPECT_EQ(Refs(Resource_Call("tag_get_asset_ids", {Str("red"), Num(ASSET_TYPE_SCRIPT)})),
              (RefList{{ASSET_TYPE_SCRIPT, 100000}}));
    // Type -1 asks for every type, and an array of tags gives the union: red brings o_a and scr_a,
    // blue brings o_b.
    EXPECT_EQ(Refs(Resource_Call("tag_get_asset_ids", {Array({Str("red"), Str("blue")}), Num(-1)})),
              (RefList{{ASSET_TYPE_OBJECT, 0}, {ASSET_TYPE_OBJECT, 1}, {ASSET_TYPE_SCRIPT, 100000}}));
    // Two ways to an empty result: a tag in use but on no asset of the asked type, and a tag that
    // no asset has.
    EXPECT_EQ(Refs(Resource_Call("tag_get_asset_ids", {Str("red"), Num(ASSET_TYPE_ROOM)})), RefList{});
    EXPECT_EQ(Refs(Resource_Call("tag_get_asset_ids", {Str("green"), Num(-1)})), RefList{});

    std::vector<std::string> names = builtin_test::ArrayTexts(Resource_Call("tag_get_assets", {Str("red")}));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"o_a", "scr_a"}));
    EXPECT_TRUE(builtin_test::ArrayTexts(Resource_Call("tag_get_assets", {Str("green")})).empty());
}

TEST_F(TagQueryTest, ArgumentErrorsLeaveTheEmptyArray)
{
    ScriptErrorCapture errors;
    // One argument where two are needed; the tag_get_assets call below has one too many instead.
    const Value ids = Resource_Call("tag_get_asset_ids", {Str("red")});
    EXPECT_EQ(errors.LastError(), "tag_get_asset_ids() - wrong number of arguments");
    // Stops the test on another kind, because the next line follows the array pointer.
    ASSERT_EQ(ids.value.Kind(), KIND_ARRAY);
    EXPECT_EQ(ids.value.arr->length, 0);
    const Value names = Resource_Call("tag_get_assets", {Str("red"), Num(0)});
    EXPECT_EQ(errors.LastError(), "tag_get_assets() - wrong number of arguments");
    ASSERT_EQ(names.value.Kind(), KIND_ARRAY);
    EXPECT_EQ(names.value.arr->length, 0);

    // A tag of the wrong type is expected as a line on the debug console, whereas a wrong number
    // of arguments above raised a script error.
    ConsoleCapture console(&DebugConsole);
    EXPECT_EQ(Resource_Call("tag_get_asset_ids", {Num(3), Num(-1)}).value.Kind(), KIND_ARRAY);
    EXPECT_EQ(Resource_Call("tag_get_assets", {Num(3)}).value.Kind(), KIND_ARRAY);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "tag_get_asset_ids: parameter 1 should be string or array of strings\n",
                                   "tag_get_assets: parameter 1 should be string or array of strings\n",
                               }));
}

}  // namespace
