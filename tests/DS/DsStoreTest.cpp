// The store: registration order, index reuse per kind, handle resolution messages, ds_exists, counters, threads.
#include "DsTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/DsEntryPoints.h"
#include "Files/DS/DsSlotTable.h"
#include "Files/DS/DsValue.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Harness/ChildProcess.h"

using DsStoreTest = DsTest;

TEST_F(DsStoreTest, RegistersTheFamilyInItsOrderWithItsCounts)
{
    // The functions take indexes 0 to 136 in the order they are registered. A function put in or
    // taken out in the middle shifts the later ones, which the sampled rows below would show.
    ASSERT_EQ(Function_Count(), 137);
    const struct {
        int32_t index;
        const char* name;
        int32_t count;
    } rows[] = {
        {0, "ds_set_precision", 1}, {1, "ds_exists", 2},         {2, "ds_stack_create", 0},
        {8, "ds_stack_push", -1},   {13, "ds_queue_create", 0},  {25, "ds_list_create", 0},
        {48, "ds_map_create", 0},   {65, "ds_map_keys_to_array", -1}, {79, "ds_map_secure_save_buffer", 2},
        {80, "ds_priority_create", 0}, {96, "ds_grid_create", 2}, {103, "ds_grid_set", 4},
        {136, "ds_grid_to_mp_grid", -1},
    };
    for (const auto& row : rows) {
        const FunctionRecord* record = Function_GetRecord(row.index);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, row.name);
        EXPECT_EQ(record->argumentCount, row.count) << row.name;
    }
}

TEST_F(DsStoreTest, IndexesAreReusedLowestFirstAndEachKindCountsAlone)
{
    EXPECT_EQ(Create("ds_list_create"), 0);
    EXPECT_EQ(Create("ds_list_create"), 1);
    EXPECT_EQ(Create("ds_list_create"), 2);
    EXPECT_EQ(Create("ds_list_create"), 3);
    // Destroying 2 before 1 rules out reuse in the order of freeing, which would hand out 2 first.
    Call("ds_list_destroy", {Num(2)});
    Call("ds_list_destroy", {Num(1)});
    EXPECT_EQ(Create("ds_list_create"), 1);
    EXPECT_EQ(Create("ds_list_create"), 2);
    // Both gaps are filled again, so the next list goes to the end, at index 4.
    EXPECT_EQ(Create("ds_list_create"), 4);
    EXPECT_EQ(Create("ds_map_create"), 0);
    EXPECT_EQ(Create("ds_grid_create", {Num(1), Num(1)}), 0);
    EXPECT_EQ(Create("ds_stack_create"), 0);
    // Many creates and destroys stay correct past several growths of the slot array.
    for (int i = 0; i < 100; ++i) {
        Create("ds_queue_create");
    }
    // The queues are destroyed in rising order, so reusing the latest freed slot first would give
    // 98. The lowest free slot is 10, then 12.
    for (int i = 10; i < 100; i += 2) {
        Call("ds_queue_destroy", {Num(i)});
    }
    EXPECT_EQ(Create("ds_queue_create"), 10);
    EXPECT_EQ(Create("ds_queue_create"), 12);
}

TEST_F(DsStoreTest, ResolutionRefusesOtherKindsAndMissingSlotsWithTheirMessages)
{
    Create("ds_list_create");
    Create("ds_map_create");
    for (int i = 0; i < 3; ++i) {
        Create("ds_grid_create", {Num(2), Num(2)});
    }
    // Three slots remain with 0 and 2 live. The "max is 3" in the messages is therefore the slot
    // count and not the number of live grids, and index 1 is refused although it is within range.
    Call("ds_grid_destroy", {Num(1)});
    const struct {
        const char* name;
        RValue argument;
        const char* message;
    } cases[] = {
        {"ds_map_size", Ref(DS_TAG_LIST, 0), "ds_map_size argument 1 incorrect type (ds_list) expecting a ds_map"},
        {"ds_grid_width", Num(-1), "ds_grid_width argument 1 invalid reference to (ds_grid) - requested -1 max is 3"},
        {"ds_grid_width", Num(3), "ds_grid_width argument 1 invalid reference to (ds_grid) - requested 3 max is 3"},
        {"ds_grid_width", Num(1), "ds_grid_width argument 1 invalid reference to (ds_grid) - requested 1 max is 3"},
        {"ds_list_size", Undef(), "ds_list_size argument 1 incorrect type (undefined) expecting a ds_list"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one error from including earlier cases.
        ScriptErrorCapture capture;
        Owned r = Call(c.name, {c.argument});
        ASSERT_EQ(capture.Errors().size(), 1u) << c.message;
        EXPECT_EQ(capture.LastError(), c.message);
        // The result starts as undefined, so it stays so only if the built-in returns without
        // writing to it.
        EXPECT_EQ(r.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << "nothing written after the refusal";
    }
    ScriptErrorCapture capture;
    EXPECT_EQ(Real("ds_map_size", {Num(0)}), 0.0) << "a plain number names map 0";
    EXPECT_EQ(Real("ds_grid_width", {Ref(DS_TAG_GRID, 2)}), 2.0);
    EXPECT_TRUE(capture.Errors().empty());
}

TEST_F(DsStoreTest, MissingArgumentsReadAsUndefinedNeverPastTheArray)
{
    // The built-ins below are told they have 0 arguments but are handed this array of zeros. One
    // that ignored the count would read 0, which names the live list created below, and could
    // finish without an error.
    RValue poison[8];
    for (RValue& v : poison) {
        v = RValue_MakeReal(0.0);
    }
    Create("ds_list_create");
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const FunctionRecord* record = Function_GetRecord(i);
        // ds_exists is false for an undefined index; the file name of a secure load reads "undefined".
        const std::string name = record->name;
        // Built-ins with a count of 0 or less are left out, as they have no fixed argument whose
        // absence could be reported.
        if (record->argumentCount <= 0 || name == "ds_exists" || name == "ds_map_secure_load") {
            continue;
        }
        ScriptErrorCapture capture;
        RValue result = RValue_MakeUndefined();
        // The record is called directly, because DsTest_Call takes the count from its vector and
        // could not pass a count of 0 along with a filled array.
        CurrentBuiltinScope current(record);
        record->function(result, nullptr, nullptr, 0, poison);
        EXPECT_FALSE(capture.Errors().empty()) << record->name << " read an argument it was not given";
        RValue_Free(&result);
    }
}

TEST_F(DsStoreTest, ExistsAnswersPerKindWithoutReporting)
{
    Create("ds_list_create");
    Create("ds_list_create");
    Call("ds_list_destroy", {Num(1)});
    Create("ds_map_create");
    // Type 2 is a list and type 1 a map. A reference must match the type asked for, so a reference
    // to list 0 is no map although map 0 is live. The text "0" is read as the number 0, while
    // "zero" and NaN answer false without an error.
    const struct {
        RValue index;
        double type;
        bool expected;
    } cases[] = {
        {Undef(), 2, false},         {Num(0), 7, false},          {Num(1), 2, false},
        {Num(0), 2, true},           {Ref(DS_TAG_LIST, 0), 1, false}, {Ref(DS_TAG_LIST, 0), 2, true},
        {Ref(DS_TAG_MAP, 0), 1, true}, {Num(5), 2, false},        {Num(-1), 1, false},
        {Str("zero"), 2, false},     {Str("0"), 2, true},     {RValue_MakeInt64(0), 2, true}, {Num(std::nan("")), 2, false},
    };
    ScriptErrorCapture capture;
    for (const auto& c : cases) {
        Owned r = Call("ds_exists", {c.index, Num(c.type)});
        EXPECT_EQ(r.value.Kind(), static_cast<uint32_t>(KIND_BOOL));
        // The bool result keeps its value in the real field, so it is compared with 0.0 there.
        EXPECT_EQ(r.value.real != 0.0, c.expected) << c.type;
    }
    EXPECT_TRUE(capture.Errors().empty());
    EXPECT_TRUE(DS_RefExists(DS_TAG_LIST, 0));
    EXPECT_FALSE(DS_RefExists(DS_TAG_LIST, 1));
    EXPECT_FALSE(DS_RefExists(DS_TAG_GRID, 0));
}

TEST_F(DsStoreTest, PrecisionIsStoredAsItsMagnitude)
{
    // The precision is shared by the whole program, so the old value is kept and put back below.
    const double saved = DS_Precision();
    Call("ds_set_precision", {Num(-0.5)});
    EXPECT_EQ(DS_Precision(), 0.5);
    const int32_t list = Create("ds_list_create");
    Call("ds_list_add", {Num(list), Num(1.0)});
    // 1.4 differs from the stored 1.0 by 0.4, which is within 0.5, so the search finds index 0.
    // With the old precision back, the same search gives -1.
    EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.4)}), 0.0);
    DS_SetPrecision(saved);
    EXPECT_EQ(Real("ds_list_find_index", {Num(list), Num(1.4)}), -1.0);
}

TEST_F(DsStoreTest, ReleaseModeSwitchesTheGridAccessorsBothWays)
{
    // Connects the release mode to the grid's bounds checks, so the calls in the loop switch both
    // together.
    Runner_SetGridChecksSwitch(&DS_SetGridBoundsChecks);
    const int32_t grid = Create("ds_grid_create", {Num(3), Num(2)});
    for (bool checks : {false, true}) {
        Runner_SetReleaseMode(checks);
        ScriptErrorCapture capture;
        // Column 3 is the first one past a width of 3.
        Owned read = Call("ds_grid_get", {Num(grid), Num(3), Num(0)});
        Call("ds_grid_set", {Num(grid), Num(3), Num(0), Num(9)});
        EXPECT_EQ(read.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
        // With the checks on, the read and the write give one warning each. With them off both are
        // refused in silence.
        EXPECT_EQ(capture.Warnings().size(), checks ? 2u : 0u);
        // In an array stored row by row, column 3 of row 0 would be the first cell of row 1. The
        // sum over all six cells shows that the 9 did not land there.
        EXPECT_EQ(Real("ds_grid_get_sum", {Num(grid), Num(0), Num(0), Num(2), Num(1)}), 0.0) << "nothing written";
    }
    // Disconnecting the switch does not reset the checks. They stay as the last turn of the loop
    // left them, on, so the read below warns once.
    Runner_SetGridChecksSwitch(nullptr);
    ScriptErrorCapture capture;
    Call("ds_grid_get", {Num(grid), Num(3), Num(0)});
    ASSERT_EQ(capture.Warnings().size(), 1u);
    EXPECT_NE(capture.Warnings()[0].find("Grid 0, index out of bounds reading [3,0] - size is [3,2]"), std::string::npos);
}

TEST_F(DsStoreTest, CountersReportLiveContainersHighestIndexAndSlots)
{
    for (int i = 0; i < 3; ++i) {
        Create("ds_stack_create");
    }
    // Removing the last stack lowers the highest live index from 2 to 1, but the slot array keeps
    // its three slots.
    Call("ds_stack_destroy", {Num(2)});
    int32_t highest = 0;
    int32_t slots = 0;
    EXPECT_EQ(DS_CountStacks(&highest, &slots), 2);
    EXPECT_EQ(highest, 1);
    EXPECT_EQ(slots, 3);
    Call("ds_stack_destroy", {Num(0)});
    Call("ds_stack_destroy", {Num(1)});
    EXPECT_EQ(DS_CountStacks(&highest, &slots), 0);
    // With no live stack left, the highest index is -1.
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(slots, 3);
}

TEST_F(DsStoreTest, DestroyingMapsAndListsTwiceWarnsOnlyForMaps)
{
    Create("ds_map_create");
    Create("ds_list_create");
    ScriptErrorCapture capture;
    Call("ds_map_destroy", {Num(0)});
    // The second destroy of the map gives a warning and not an error, while the second destroy of
    // the list says nothing, hence the total of one warning.
    Call("ds_map_destroy", {Num(0)});
    Call("ds_list_destroy", {Num(0)});
    Call("ds_list_destroy", {Num(0)});
    EXPECT_TRUE(capture.Errors().empty());
    ASSERT_EQ(capture.Warnings().size(), 1u);
    EXPECT_NE(capture.Warnings()[0].find("Attempting to destroy a dsmap that is already null at index 0"),
              std::string::npos);
}

TEST_F(DsStoreTest, EntryPointsOnAnotherThreadWhileTheMainThreadCreatesAndDestroys)
{
    const int32_t list = CreateDsList();
    const int32_t map = CreateDsMap(0);
    std::atomic<bool> stop{false};
    // The worker writes to one list and one map while the main thread creates and destroys others,
    // so the two threads share the slot tables but not the containers. The worker checks nothing
    // itself: a crash or a hang is what would show missing locking.
    std::thread worker([&] {
        for (int i = 0; !stop.load(); ++i) {
            DsListAddInt64(list, i);
            char key[16];
            // The remainder limits the map to 64 keys, and clearing the list every 100 turns keeps
            // it short however long the worker runs.
            std::snprintf(key, sizeof(key), "k%d", i % 64);
            DsMapAddDouble(map, key, i);
            // No map has index -1, so this call has to find nothing and return while the other
            // thread changes the table.
            DsMapAddString(-1, "missing", "x");
            if (i % 100 == 0) {
                DsListClear(list);
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        const int32_t made = CreateDsMap(1, "a", 1.0, static_cast<const char*>(nullptr));
        const int32_t other = CreateDsList();
        DS_DestroyMapIndex(made, false);
        DS_DestroyList(other);
    }
    stop = true;
    // The worker captures locals of this test by reference, so it must have ended before they go
    // out of scope.
    worker.join();
    EXPECT_NE(DS_GetMap(map), nullptr);
    // The Try forms answer 0 for a null key or a missing map and 1 when the entry is added.
    EXPECT_EQ(DsMapTryAddDouble(map, nullptr, 1.0), 0);
    EXPECT_EQ(DsMapTryAddDouble(-1, "k", 1.0), 0);
    EXPECT_EQ(DsMapTryAddBool(map, "flag", true), 1);
}

TEST_F(DsStoreTest, CreateDsMapKeepsTheFirstOfDuplicateKeysAndDestroyAllEmptiesAsyncLoad)
{
    // The first argument counts the entries, each a key, a number and a text. A null text stores
    // the number; otherwise the text is stored, so "t" holds "text" and not 0. The second "k" is
    // dropped and 1.0 stays.
    const int32_t map = CreateDsMap(3, "k", 1.0, static_cast<const char*>(nullptr), "k", 2.0,
                                    static_cast<const char*>(nullptr), "t", 0.0, "text");
    ASSERT_NE(DS_GetMap(map), nullptr);
    EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("k")}), 1.0);
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("t")}), "text");
    DS_DestroyAll();
    EXPECT_EQ(DS_GetMap(map), nullptr);
    // Index 0 is handed out again, which shows that the slots were freed along with the maps.
    EXPECT_EQ(Create("ds_map_create"), 0);
}

namespace {

// Stores a second container over a live one: the first would be lost.
TEST_CHILD(SlotOverwrite)
{
    DsSlotTable table;
    int first = 0;
    int second = 0;
    const int32_t index = table.Allocate();
    table.Set(index, &first);
    // The process has to end in this call, so the return of 0 is reached only if the table accepts
    // the second container.
    table.Set(index, &second);
    return 0;
}

// A broken invariant ends the whole process, so the case runs in a child. The message is checked
// as well as the exit code, because an unrelated crash would also give a nonzero code.
TEST(DsSlotTableInvariant, StoringOverALiveContainerStopsTheTestProgram)
{
    const ChildResult result = TestChild_Run("SlotOverwrite");
    EXPECT_NE(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("invariant broken"), std::string::npos) << result.output;
}

}  // namespace
