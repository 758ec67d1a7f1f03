// The script table: look-ups by name, id, function and code index, their caches, binding, the global scripts and Script_Perform.
#include "Harness/ByteCodeGame.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Script/ScriptTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A std::string must not be built from null, so a value that is no string becomes a marker that
// makes the failed comparison readable.
std::string Text(const RValue& value)
{
    const char* text = RValue_StringText(&value);
    return text != nullptr ? text : "<not a string>";
}

// A compiled script: the sum of its arguments.
RValue& Sum(CInstance*, CInstance*, RValue& result, int argc, RValue** args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) {
        sum += RValue_AsReal(args[i]);
    }
    RValue_SetReal(&result, sum);
    return result;
}

// Only its address matters: it gives the look-ups a second function that differs from Sum, and it
// leaves the result untouched.
RValue& Other(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    return result;
}

// Tests use these rows in two ways: singly, by pointing a script's nativeEntry at one, and
// together as the native table, where a script's codeIndex selects the row.
KVCScriptEntry g_nativeRows[] = {
    {"tdl_Script_sum", reinterpret_cast<void*>(&Sum), nullptr},
    {"tdl_Script_other", reinterpret_cast<void*>(&Other), nullptr},
};

class ScriptTableTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Script_Init();
    }
    void TearDown() override
    {
        // Scripts go first, while the base fixture is still up. The hooks, native table, game mode
        // and error suppression are changed by single tests and put back here, so a test that
        // stops early does not pass them on.
        Script_Free();
        Script_SetPrepareHooks(ScriptPrepareHooks{});
        Code_SetNativeTable(nullptr, 0);
        Code_SetGameMode(CodeGameMode::None);
        Error_SetSuppressed(false);
        DispatchTest::TearDown();
    }

    // Slots with these names (null: an empty slot), as the loader fills them.
    void Fill(std::initializer_list<const char*> names)
    {
        // The table gets its size before any slot is set. A null name still goes through
        // Script_AddName, which keeps the list of names in step with the slots: after "a", null,
        // "b", the name of slot 2 is "b".
        Script_ResizeTable(static_cast<int32_t>(names.size()));
        int32_t slot = 0;
        for (const char* name : names) {
            Script_SetScript(slot++, name != nullptr ? new CScript(name) : nullptr);
            Script_AddName(name);
        }
    }
};

TEST_F(ScriptTableTest, LookUpsByNameAndId)
{
    // An id is 100000 plus the slot index. Slots 0, 3 and 4 all answer to "move" once the prefix
    // is dropped, slot 1 is empty, and 6 is the first index past the end.
    Fill({"tdl_Script_move", nullptr, "jump", "move", "tdl_Script_move", "tdl_Script_turn"});
    struct NameCase {
        int32_t idOrIndex;
        const char* name;
    };
    // Script_GetName takes an index or an id, so 0 and 100000 name the same slot, and it strips
    // the tdl_Script_ prefix. Empty slots and numbers out of range give a fixed text, never null.
    const NameCase names[] = {
        {100000, "move"}, {0, "move"}, {2, "jump"}, {100005, "turn"},
        {1, "<undefined>"}, {100001, "<undefined>"}, {6, "<undefined>"}, {100006, "<undefined>"}, {-1, "<undefined>"},
    };
    for (const NameCase& c : names) {
        EXPECT_STREQ(Script_GetName(c.idOrIndex), c.name) << c.idOrIndex;
    }
    struct IdCase {
        const char* name;
        int32_t id;
    };
    const IdCase ids[] = {
        {"move", 100004},  // the higher index wins, prefixed or not
        {"jump", 100002},
        {"turn", 100005},
        {"tdl_Script_move", 100004},
        {"Missing Func", -1},  // an empty slot's placeholder names nothing
        {"fly", -1},
    };
    for (const IdCase& c : ids) {
        EXPECT_EQ(Script_FindId(c.name), c.id) << c.name;
    }
    // Unlike Script_FindId, which gives slot 4, this look-up finds slot 3, the one whose stored
    // name is "move" without a prefix.
    EXPECT_EQ(Script_FindIndex("move"), 3);
    EXPECT_EQ(Script_FindIndex("Missing Func"), -1);
    EXPECT_STREQ(Script_GetSlotName(1), "Missing Func");
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_TRUE(Script_Exists(100002));
    EXPECT_FALSE(Script_Exists(100006));
    std::vector<int32_t> all;
    Script_GetIds(all);
    // The list covers the whole table, empty slots included: 100001 is in it although
    // Script_Exists denies slot 1. Callers that need a real script must check each id.
    EXPECT_EQ(all, (std::vector<int32_t>{100000, 100001, 100002, 100003, 100004, 100005}));
}

TEST_F(ScriptTableTest, FunctionLookUpsAreCachedAndARestartEmptiesTheCache)
{
    Fill({"tdl_Script_sum", "tdl_Script_other"});
    // The entry is set by hand, so the look-up is tested without Script_Prepare and its binding.
    Script_Get(0)->nativeEntry = &g_nativeRows[0];
    EXPECT_EQ(Script_FindByFunction(g_nativeRows[0].function), Script_Get(0));
    EXPECT_EQ(Script_FindByFunction(g_nativeRows[1].function), nullptr);
    // The miss is cached: a script that takes the function later is not seen...
    Script_Get(1)->nativeEntry = &g_nativeRows[1];
    EXPECT_EQ(Script_FindByFunction(g_nativeRows[1].function), nullptr);
    // ... until the table is started again, which must not hand out the freed scripts either.
    Script_Init();
    Fill({"tdl_Script_other"});
    Script_Get(0)->nativeEntry = &g_nativeRows[1];
    EXPECT_EQ(Script_FindByFunction(g_nativeRows[1].function), Script_Get(0));
    // This function was a cached hit before the restart. A stale entry would return a pointer to a
    // freed script, while the new table has no script for it.
    EXPECT_EQ(Script_FindByFunction(g_nativeRows[0].function), nullptr);
    EXPECT_EQ(Script_FindByFunction(nullptr), nullptr);
}

TEST_F(ScriptTableTest, PerformRunsByteCodeCompiledScriptsAndBuiltins)
{
    Fill({"scr_seven", "tdl_Script_sum", nullptr, "scr_trace", "scr_empty"});
    Script_SetCode(0, DispatchTest_MakeCode("push.i 7\nconv.i.v\nret.v\n", "scr_seven"));
    // DispatchTest_MakeCode returns a new object that its caller must release, so the script is
    // marked as the owner.
    Script_Get(0)->ownsCode = true;
    Script_Get(1)->nativeEntry = &g_nativeRows[0];
    Script_SetCode(3, DispatchTest_MakeCode("call.i ev_trace 0\nret.v\n", "scr_trace"));
    Script_Get(3)->ownsCode = true;
    Script_SetCode(4, DispatchTest_MakeCode("", "scr_empty"));
    Script_Get(4)->ownsCode = true;
    int32_t traceId = -1;
    ASSERT_TRUE(Function_Find("ev_trace", &traceId));
    // The values 1, 2 and 4 give every subset its own sum, so the result shows which arguments
    // arrived: 7 means all three, 3 means the first two.
    RValue arguments[3] = {RValue_MakeUndefined(), RValue_MakeUndefined(), RValue_MakeUndefined()};
    RValue_SetReal(&arguments[0], 1);
    RValue_SetReal(&arguments[1], 2);
    RValue_SetReal(&arguments[2], 4);
    ScopedRValue result;
    EXPECT_TRUE(Script_Perform(100000, MakeInstance(0, 0, 0), nullptr, 0, &result.value, nullptr));
    EXPECT_EQ(RValue_AsReal(&result.value), 7);
    EXPECT_TRUE(Script_Perform(100001, nullptr, nullptr, 3, &result.value, arguments));
    EXPECT_EQ(RValue_AsReal(&result.value), 7);
    // The block carries its own count next to the array. With a count of 2 the third argument
    // stays out, and 1 + 2 gives 3.
    ScriptArguments block{2, arguments};
    EXPECT_TRUE(Script_PerformEx(100001, nullptr, nullptr, 2, &result.value, &block));
    EXPECT_EQ(RValue_AsReal(&result.value), 3);
    // A built-in by its index: its own stack-trace frame and the current built-in while it runs.
    EXPECT_TRUE(Script_Perform(traceId, nullptr, nullptr, 0, &result.value, nullptr));
    EXPECT_EQ(Text(result.value), "ev_trace:-1:ev_trace");
    // A value set beforehand shows that a script without instructions counts as success and leaves
    // the result as it was.
    RValue_SetReal(&result.value, -2);
    EXPECT_TRUE(Script_Perform(100004, nullptr, nullptr, 0, &result.value, nullptr));  // nothing to run
    EXPECT_EQ(RValue_AsReal(&result.value), -2);
    // These are the edges of both ranges: an empty slot, the first id past the five slots, one far
    // beyond, the last number below the script ids, the first index past the built-ins, and a
    // negative one.
    for (int32_t id : {100002, 100005, 200000, 99999, Function_Count(), -1}) {
        EXPECT_FALSE(Script_Perform(id, nullptr, nullptr, 3, &result.value, arguments)) << id;
    }
}

TEST_F(ScriptTableTest, TheCalleeSeesItsArgumentsAsTheCurrentOnesAndTheCallersComeBack)
{
    int32_t countId = -1;
    ASSERT_TRUE(Function_Find("ev_count", &countId));
    // A running call with two arguments performs ev_count with three: script_execute's way.
    std::unique_ptr<CCode> code(DispatchTest_MakeCode("push.i 4\nconv.i.v\npush.i 2\nconv.i.v\npush.i 1\nconv.i.v\npush.i " +
                                                      std::to_string(countId) +
                                                      "\nconv.i.v\ncall.i ev_perform 4\npopz.v\nexit.i\n"));
    RValue arguments[2] = {RValue_MakeReal(8), RValue_MakeReal(9)};
    ScopedRValue result;
    VM_Execute(code.get(), nullptr, nullptr, &result.value, nullptr, 2, arguments);
    // The callee counts its own three arguments. Once it has returned, the running code must see
    // its two again, or its later argument reads would hit the wrong array.
    EXPECT_EQ(g_performResult, 3);
    EXPECT_EQ(g_performCountAfter, 2);
}

TEST_F(ScriptTableTest, AFailedRunNamesTheScriptInTheLastErrorText)
{
    Fill({"scr_fail"});
    Script_SetCode(0, DispatchTest_MakeCode("call.i ev_fail 0\nret.v\n", "scr_fail"));
    Script_Get(0)->ownsCode = true;
    // With an older text in place, the check below also proves that the failure replaced it.
    Error_SetLastText("earlier");
    Error_SetSuppressed(true);
    ScopedRValue result;
    EXPECT_FALSE(Script_Perform(100000, nullptr, nullptr, 0, &result.value, nullptr));
    Error_SetSuppressed(false);
    ScopedRValue text;
    Error_GetLastText(&text.value);
    // Searching backwards from position 0 can only match at the start, so this is a starts-with
    // test; the rest of the message is left open.
    EXPECT_EQ(Text(text.value).rfind("In script scr_fail:\n", 0), 0u) << Text(text.value);
}

TEST_F(ScriptTableTest, PreparingBindsEveryScriptAndRunsTheGlobalScriptsOnce)
{
    ByteCodeGame game;
    const int32_t body = game.Add("tdl_Script_body", "push.i 5\nconv.i.v\nret.v\n");
    const uint32_t globals[] = {
        static_cast<uint32_t>(game.Add("tdl_GlobalScript_a", DispatchTest_NoteProgram())),
        static_cast<uint32_t>(game.Add("tdl_GlobalScript_b", DispatchTest_NoteProgram())),
    };
    game.Install();
    // The empty slot checks that Script_Prepare passes over null scripts instead of failing on
    // them.
    Fill({"body", nullptr});
    // Only the index is set. Script_Prepare has to turn it into runnable code, which the
    // Script_Perform call below then relies on.
    Script_Get(0)->codeIndex = static_cast<uint32_t>(body);
    Script_SetGlobalScripts(globals, 2);

    ASSERT_TRUE(Script_Prepare());
    ScopedRValue result;
    EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 0, &result.value, nullptr));
    EXPECT_EQ(RValue_AsReal(&result.value), 5);
    EXPECT_EQ(Script_FindByCodeIndex(body), Script_Get(0));
    EXPECT_EQ(Script_FindByCodeIndex(body + 50), nullptr);
    // One note for each global script shows that both ran, and ran once. They have no instance of
    // their own, so self and other are both the global object.
    ASSERT_EQ(g_eventNotes.size(), 2u);
    EXPECT_EQ(reinterpret_cast<KVObjectBase*>(g_eventNotes[0].self), g_pGlobalObject);
    EXPECT_EQ(reinterpret_cast<KVObjectBase*>(g_eventNotes[0].other), g_pGlobalObject);

    // A game that ends in its first global script runs no further one.
    g_eventNotes.clear();
    Script_Free();
    Fill({"body"});
    Script_Get(0)->codeIndex = static_cast<uint32_t>(body);
    Script_SetGlobalScripts(globals, 2);
    ScriptPrepareHooks hooks;
    // The hook says yes from the start, yet one note is expected: the question is asked after a
    // global script has run, not before the first. Stopping early still counts as a successful
    // preparation.
    hooks.gameEnding = [] { return true; };
    Script_SetPrepareHooks(hooks);
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_eventNotes.size(), 1u);
    // The scripts are bound to code that belongs to game, a local. TearDown would free them only
    // after game is destroyed, so it is done here.
    Script_Free();
}

TEST_F(ScriptTableTest, ANativeCodeIndexPastTheTableIsACompilationError)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(g_nativeRows, 2);
    Fill({"tdl_Script_sum", "tdl_Script_bad"});
    Script_Get(0)->codeIndex = 0;
    // The table has two rows, so 0 and 1 are valid and 2 is the first index past the end.
    Script_Get(1)->codeIndex = 2;
    ScriptErrorCapture capture;
    EXPECT_FALSE(Script_Prepare());
    // The bad script makes the preparation fail as a whole, but the good one keeps its binding,
    // and the bad one is left with no entry rather than a pointer past the table.
    EXPECT_EQ(Script_Get(0)->nativeEntry, &g_nativeRows[0]);
    EXPECT_EQ(Script_Get(1)->nativeEntry, nullptr);
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_EQ(capture.LastError().rfind("COMPILATION ERROR in Script: tdl_Script_bad\n", 0), 0u);

    // Without game code nothing can be bound.
    Code_SetGameMode(CodeGameMode::None);
    EXPECT_FALSE(Script_Get(1)->CreateCode());
}

}  // namespace
