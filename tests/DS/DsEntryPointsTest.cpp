// Entry points for other subsystems and the debugger's pages over the store.
#include "DsTestSupport.h"

#include "Files/DS/DSDebugAccess.h"
#include "Files/DS/DsDebugPages.h"
#include "Files/DS/DsEntryPoints.h"

using DsEntryPointsTest = DsTest;

TEST_F(DsEntryPointsTest, EntryPointsFillListsAndMapsAndFailQuietlyForMissingOnes)
{
    const int32_t list = CreateDsList();
    const int32_t map = CreateDsMap(0);
    const int32_t nested = CreateDsMap(0);
    ScriptErrorCapture capture;
    // 2^40 does not fit into 32 bits, so this takes the 64-bit path with a value that needs it.
    DsListAddInt64(list, 1ll << 40);
    // Stores the id and marks it as a map at index 1. The next call names list 99, which does not
    // exist, and must do nothing.
    DsListAddMap(list, nested);
    DsListAddMap(99, nested);
    EXPECT_TRUE(DsMapAddString(map, "s", "text"));
    // A key that exists is refused and its value kept: s still reads text further down.
    EXPECT_FALSE(DsMapAddString(map, "s", "again"));
    EXPECT_TRUE(DsMapAddInt64(map, "i", -7));
    EXPECT_TRUE(DsMapAddList(map, "l", list));
    // The id must name a live list, or no entry is made. The calls below fail in the same way for
    // a bad map id and for a null key.
    EXPECT_FALSE(DsMapAddList(map, "none", 42));
    const RValue value = RValue_MakeBool(true);
    EXPECT_TRUE(DsMapAddValue(map, "v", &value));
    EXPECT_FALSE(DsMapAddValue(-3, "v", &value));
    EXPECT_FALSE(DsMapAddDouble(map, nullptr, 1.0));
    EXPECT_TRUE(capture.Errors().empty()) << "no script errors from other threads' calls";

    // One integer and one map; the failed calls left nothing behind.
    EXPECT_EQ(Real("ds_list_size", {Num(list)}), 2.0);
    EXPECT_EQ(Call("ds_list_is_map", {Num(list), Num(1)}).value.real, 1.0);
    EXPECT_EQ(Call("ds_map_is_list", {Num(map), Str("l")}).value.real, 1.0);
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("s")}), "text");
    // The clear follows the mark under l to the list, and the mark inside the list to the nested
    // map. The cleared map itself stays usable with size 0.
    DsMapClear(map);
    EXPECT_EQ(DS_Table(DS_KIND_LIST).Get(list), nullptr) << "clearing destroys the marked list";
    EXPECT_EQ(DS_GetMap(nested), nullptr) << "and the map marked inside it";
    EXPECT_EQ(Real("ds_map_size", {Num(map)}), 0.0);
}

TEST_F(DsEntryPointsTest, DebuggerPagesReadAndStoreEveryKind)
{
    // Must come first, since DS_GetDebugAccess returns what this call installs.
    DS_InstallDebugPages();
    DSDebugAccess* access = DS_GetDebugAccess();
    const int32_t grid = Create("ds_grid_create", {Num(2), Num(3)});
    const int32_t map = Create("ds_map_create");
    const int32_t priority = Create("ds_priority_create");
    const int32_t queue = Create("ds_queue_create");
    Call("ds_map_add", {Num(map), Str("k"), Num(1)});
    Call("ds_priority_add", {Num(priority), Str("v"), Num(4)});
    Call("ds_queue_enqueue", {Num(queue), Num(1), Num(2)});
    Call("ds_queue_dequeue", {Num(queue)});
    int32_t width = 0;
    int32_t height = 0;
    // The return value counts all cells, 2 * 3 = 6, while width and height come back through the
    // pointers. An id that names no structure gives -1.
    EXPECT_EQ(access->Size(DSDEBUG_GRID, grid, &width, &height), 6);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(access->Size(DSDEBUG_LIST, 0, &width, &height), -1);
    DSDebugEntry entry{};
    ASSERT_TRUE(access->Entry(DSDEBUG_MAP, map, 0, 0, &entry));
    EXPECT_EQ(TextOf(*entry.key), "k");
    ASSERT_TRUE(access->Entry(DSDEBUG_PRIORITY, priority, 0, 0, &entry));
    // For priority queues the key of an entry is its priority, here 4, not the stored value.
    EXPECT_EQ(entry.key->real, 4.0);
    ASSERT_TRUE(access->Entry(DSDEBUG_QUEUE, queue, 0, 0, &entry));
    // 1 has been dequeued, so entry 0 is 2.
    EXPECT_EQ(entry.value->real, 2.0) << "queues count from the head";
    Owned text(Str("stored"));
    // (1, 2) is the last cell of a grid 2 wide and 3 high; x = 2 is just outside and is refused.
    EXPECT_TRUE(access->Store(DSDEBUG_GRID, grid, 1, 2, &text.value));
    EXPECT_FALSE(access->Store(DSDEBUG_GRID, grid, 2, 0, &text.value));
    // Storing into a map replaces the value of the entry at that position; its key k stays.
    EXPECT_TRUE(access->Store(DSDEBUG_MAP, map, 0, 0, &text.value));
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(1), Num(2)}), "stored");
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("k")}), "stored");
    // The access object is shared by the whole process, so it is taken out again for the tests
    // that follow.
    DS_SetDebugAccess(nullptr);
}
