// Tests of the built-in function registry, the function id space and the name look-up order.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Support/ScopedHook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Registers functions under names and checks that names, ids and records lead back to each other.
// Built-ins, scripts and extensions live in separate process-wide tables but share one range of
// integer ids, so a test fills the tables it needs and then asks Function_Find for the id a name
// gets. Function_Get and Function_GetRecord go the other way, from a built-in's index to its
// record. BuiltinA and BuiltinB have empty bodies: their addresses show which registration a
// record came from.
void BuiltinA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void BuiltinB(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Every test starts and ends with empty script, extension and built-in tables.
class FunctionRegistryTest : public testing::Test {
protected:
    void SetUp() override { ClearTables(); }
    // Clearing afterwards as well keeps the names added here from being found by later tests that
    // do not use this fixture.
    void TearDown() override { ClearTables(); }

    static void ClearTables()
    {
        Function_FreeAll();
        Script_ClearNames();
        Extension_ClearFunctions();
    }
};

TEST_F(FunctionRegistryTest, BuiltinsAreNumberedInRegistrationOrder)
{
    Function_Add("is_real", BuiltinA, 1);
    Function_Add("string_length", BuiltinB, FUNCTION_ANY_ARGUMENTS);

    // Starts at neither a valid id nor the -1 that a failed look-up writes, so the 0 expected next
    // must have been stored by the call.
    int32_t id = -2;
    ASSERT_TRUE(Function_Find("is_real", &id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(Function_Find("string_length", &id));
    EXPECT_EQ(id, 1);

    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argumentCount = 0;
    ASSERT_TRUE(Function_Get(1, &name, &function, &argumentCount));
    EXPECT_STREQ(name, "string_length");
    EXPECT_EQ(function, &BuiltinB);
    EXPECT_EQ(argumentCount, FUNCTION_ANY_ARGUMENTS);
}

TEST_F(FunctionRegistryTest, GetOutsideTheTableLeavesOutputsUnchanged)
{
    Function_Add("is_real", BuiltinA, 1);
    // With one record the valid index is 0: these are one below it, one past the end, and the
    // first index beyond the 500 records allocated.
    for (int32_t index : {-1, 1, 500}) {
        const char* name = "unchanged";
        BuiltinFunction function = BuiltinB;
        int32_t argumentCount = 77;
        EXPECT_FALSE(Function_Get(index, &name, &function, &argumentCount)) << index;
        EXPECT_STREQ(name, "unchanged");
        EXPECT_EQ(function, &BuiltinB);
        EXPECT_EQ(argumentCount, 77);
        EXPECT_EQ(Function_GetRecord(index), nullptr);
    }
}

TEST_F(FunctionRegistryTest, ArrayGrowsByFiveHundredRecords)
{
    // The names must outlive the registry: they are not copied.
    static std::vector<std::string> names;
    names.clear();
    // All names are built before the first Function_Add. Adding strings later could make the
    // vector move them, and the registry would be left holding pointers into the old storage.
    for (int i = 0; i < 1001; ++i) {
        names.push_back(std::string("builtin_") + std::to_string(i));
    }
    struct Step {
        int registered;
        int32_t capacity;
    };
    // Capacity is the count rounded up to a multiple of 500, and an empty registry has none: 501
    // records need 1000, 1001 need 1500. The counts must ascend, because the loop below adds
    // records and does not remove any.
    const Step steps[] = {{0, 0}, {1, 500}, {500, 500}, {501, 1000}, {1000, 1000}, {1001, 1500}};
    int registered = 0;
    for (const Step& step : steps) {
        while (registered < step.registered) {
            Function_Add(names[static_cast<size_t>(registered)].c_str(), BuiltinA, 0);
            ++registered;
        }
        EXPECT_EQ(Function_Count(), step.registered);
        EXPECT_EQ(Function_Capacity(), step.capacity) << "after " << step.registered;
    }
    // Records written before each growth survive it.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("builtin_0", &id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(Function_Find("builtin_777", &id));
    EXPECT_EQ(id, 777);
    EXPECT_STREQ(Function_GetRecord(1000)->name, "builtin_1000");
}

TEST_F(FunctionRegistryTest, FindTriesScriptsThenExtensionsThenBuiltins)
{
    Function_Add("everywhere", BuiltinA, 0);
    Function_Add("ext_and_builtin", BuiltinA, 0);
    Function_Add("builtin_only", BuiltinA, 0);
    Script_AddName("first_script");
    Script_AddName("everywhere");
    Extension_AddFunction("first_extension");
    Extension_AddFunction("everywhere");
    Extension_AddFunction("ext_and_builtin");

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    // The id tells which table answered. "everywhere" is built-in 0, script 1 and extension 1, and
    // the script wins with 100000 + 1. "ext_and_builtin" is built-in 1 and extension 2, and the
    // extension wins with 500000 + 2.
    const Case cases[] = {
        {"everywhere", true, 100001},
        {"first_script", true, 100000},
        {"first_extension", true, 500000},
        {"ext_and_builtin", true, 500002},
        {"builtin_only", true, 2},
        {"missing", false, -1},
        {"", false, -1},
        {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        // A miss must overwrite this with -1, unlike Function_Get, which leaves its outputs alone
        // when it fails.
        int32_t id = 12345;
        EXPECT_EQ(Function_Find(c.name, &id), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
    }
}

TEST_F(FunctionRegistryTest, ExtensionIdsStartAtTheExtensionBaseAndAreNotScriptIds)
{
    Extension_AddFunction("ext_zero");
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("ext_zero", &id));
    EXPECT_EQ(id, FUNCTION_ID_EXTENSION_BASE);
    EXPECT_TRUE(Function_IsExtensionId(id));
    EXPECT_FALSE(Function_IsScriptId(id));
    EXPECT_EQ(Function_ExtensionIndexFromId(id), 0);
    EXPECT_STREQ(Extension_GetFunctionName(Function_ExtensionIndexFromId(id)), "ext_zero");
}

TEST(FunctionIdTest, RangesOfTheIdSpace)
{
    struct Case {
        int32_t id;
        bool builtinRange;
        bool script;
        bool extension;
    };
    // Values on both sides of each border: built-ins end at 99999, scripts run from 100000 to
    // 499999, extensions start at 500000. The number alone decides, as this test registers
    // nothing; -1, the id of a failed look-up, belongs to no range.
    const Case cases[] = {
        {-1, false, false, false},
        {0, true, false, false},
        {99999, true, false, false},
        {100000, false, true, false},
        {FUNCTION_ID_SCRIPT_FROM_ARGUMENT, false, true, false},
        {499999, false, true, false},
        {500000, false, false, true},
        {500001, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Function_IsBuiltinRange(c.id), c.builtinRange) << c.id;
        EXPECT_EQ(Function_IsScriptId(c.id), c.script) << c.id;
        EXPECT_EQ(Function_IsExtensionId(c.id), c.extension) << c.id;
    }
    EXPECT_EQ(Function_ScriptIndexFromId(Function_ScriptIdFromIndex(7)), 7);
}

TEST_F(FunctionRegistryTest, ReplaceSwapsOnlyTheFunctionOfARegisteredName)
{
    Function_Add("first", BuiltinA, 0);
    Function_Add("second", BuiltinA, 3);
    Function_Replace("second", BuiltinB);
    // An unknown name or a null one is ignored instead of being added, so the count below stays at
    // 2.
    Function_Replace("unregistered", BuiltinB);
    Function_Replace(nullptr, BuiltinB);

    ASSERT_EQ(Function_Count(), 2);
    EXPECT_EQ(Function_GetRecord(0)->function, &BuiltinA);
    EXPECT_EQ(Function_GetRecord(1)->function, &BuiltinB);
    EXPECT_EQ(Function_GetRecord(1)->argumentCount, 3);
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("unregistered", &id));
}

std::vector<std::string> g_errors;

void RecordError(VMMessageKind kind, const char* text)
{
    // Messages of other kinds are dropped, so the number of entries in g_errors is the number of
    // errors reported.
    if (kind == VM_MESSAGE_ERROR) {
        g_errors.emplace_back(text);
    }
}

TEST_F(FunctionRegistryTest, DuplicateNameIsReportedAndTheLaterRecordWins)
{
    g_errors.clear();
    {
        ScopedHook<VMMessageHandler> record(&VM_SetErrorHandler, RecordError);
        Function_Add("is_real", BuiltinA, 1);
        Function_Add("string_length", BuiltinA, 1);
        // Two names sharing one function and argument count are no duplicate; the name is what
        // counts.
        EXPECT_TRUE(g_errors.empty());
        Function_Add("is_real", BuiltinB, 2);
    }

    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Function_Add being called twice for the same function name is_real");
    EXPECT_EQ(Function_Count(), 3);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("is_real", &id));
    // The duplicate is reported but still appended, so it takes index 2 and the name now leads
    // there.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Function_GetRecord(2)->function, &BuiltinB);
    // The first record keeps its index for callers that hold it.
    EXPECT_EQ(Function_GetRecord(0)->function, &BuiltinA);
}

TEST_F(FunctionRegistryTest, NullNameRegistersNothing)
{
    Function_Add(nullptr, BuiltinA, 0);
    EXPECT_EQ(Function_Count(), 0);
}

TEST_F(FunctionRegistryTest, FreeAllForgetsRecordsAndNames)
{
    Function_Add("is_real", BuiltinA, 1);
    Function_FreeAll();
    EXPECT_EQ(Function_Count(), 0);
    // The storage is given up along with the records; the next Function_Add has to allocate again.
    EXPECT_EQ(Function_Capacity(), 0);
    int32_t id = 5;
    EXPECT_FALSE(Function_Find("is_real", &id));
    EXPECT_EQ(id, -1);

    // The registry starts over from index 0.
    Function_Add("string_length", BuiltinB, 1);
    ASSERT_TRUE(Function_Find("string_length", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionRegistryTest, ScriptNameGivenTwiceFindsTheLaterSlot)
{
    // The null name uses up slot 1, which pushes the second "move" to slot 2, so later scripts
    // keep the index of their position. Slot 1 then reads as the placeholder, while slot 3, past
    // the end, reads as null.
    Script_AddName("move");
    Script_AddName(nullptr);
    Script_AddName("move");
    EXPECT_EQ(Script_FindIndex("move"), 2);
    EXPECT_EQ(Script_NameCount(), 3);
    EXPECT_STREQ(Script_GetSlotName(1), SCRIPT_MISSING_NAME);
    // The placeholder of an empty slot is not a script name.
    EXPECT_EQ(Script_FindIndex(SCRIPT_MISSING_NAME), -1);
    EXPECT_EQ(Script_GetSlotName(3), nullptr);
}

}  // namespace
