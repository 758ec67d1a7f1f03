// Data-structure pages and element stores for the debugger, over a stand-in for the data structures.
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Debug/VMDebugStructures.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Code/Value/RValue.h"
#include "Files/DS/DSDebugAccess.h"
#include "Harness/PacketDecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Structures of every kind at index 1 (index 0 and the rest are empty slots). Entry values are
// numbers: position x 10 + row (grids) for values, position + 1000 for keys and priorities.
class FakeStructures : public DSDebugAccess {
public:
    int32_t listCount = 120;
    int32_t gridWidth = 3;
    int32_t gridHeight = 2;
    // A log of accepted stores as "kind:index:x,y=value", which lets a test count how many calls
    // got through to the structures.
    std::vector<std::string> stores;

    // The count differs for each kind, so a packet that listed the kinds in another order would
    // show up as wrong numbers.
    int32_t SlotCount(DSDebugKind kind) override { return 2 + kind; }

    // A missing structure answers -1, which keeps it apart from an empty one. Width and height are
    // written for grids alone; for other kinds the caller's variables stay as they were, so they
    // need a value beforehand.
    int32_t Size(DSDebugKind kind, int32_t index, int32_t* width, int32_t* height) override
    {
        if (index != 1) {
            return -1;
        }
        if (kind == DSDEBUG_GRID) {
            *width = gridWidth;
            *height = gridHeight;
            return gridWidth * gridHeight;
        }
        return kind == DSDEBUG_LIST ? listCount : 3;
    }

    // The bounds come from Size, so they follow whatever dimensions a test has set. An outside
    // position fails the running test at once, which turns each page test into a check that the
    // writer never reads past the end. The entry points at two members that the next call
    // overwrites, so it has to be used before then. Cell (2, 1) of a grid holds 21.
    bool Entry(DSDebugKind kind, int32_t index, int32_t x, int32_t y, DSDebugEntry* entry) override
    {
        int32_t width = 0;
        int32_t height = 0;
        const int32_t size = Size(kind, index, &width, &height);
        const bool inside = kind == DSDEBUG_GRID ? x >= 0 && x < width && y >= 0 && y < height : x >= 0 && x < size;
        if (!inside) {
            ADD_FAILURE() << "entry outside the structure read: " << x << ", " << y;
            return false;
        }
        m_value = RValue_MakeReal(x * 10.0 + (kind == DSDEBUG_GRID ? y : 0));
        m_key = RValue_MakeReal(x + 1000.0);
        entry->value = &m_value;
        entry->key = kind == DSDEBUG_MAP || kind == DSDEBUG_PRIORITY ? &m_key : nullptr;
        return true;
    }

    // There is deliberately no range check: the store is logged whatever the position, so a
    // refusal seen by a test must come from the debugger code in front of it.
    bool Store(DSDebugKind kind, int32_t index, int32_t x, int32_t y, const RValue* value) override
    {
        stores.push_back(std::to_string(kind) + ":" + std::to_string(index) + ":" + std::to_string(x) + "," +
                         std::to_string(y) + "=" + std::to_string(value->real));
        return true;
    }

private:
    RValue m_value = RValue_MakeUndefined();
    RValue m_key = RValue_MakeUndefined();
};

// The fake is installed through a global access pointer before each test and taken out again
// afterwards, so the pointer does not outlive the fixture that owns the fake. The packet buffer
// grows from 16 bytes with alignment 1, so values lie back to back without padding.
class DataStructurePacketTest : public testing::Test {
protected:
    void SetUp() override { DS_SetDebugAccess(&fake); }
    void TearDown() override { DS_SetDebugAccess(nullptr); }

    // The numbers of the values a page holds (every value is a number here).
    static std::vector<double> Numbers(PacketDecoder& in, int32_t count)
    {
        std::vector<double> numbers;
        for (int32_t i = 0; i < count; ++i) {
            numbers.push_back(in.Value().real);
        }
        return numbers;
    }

    FakeStructures fake;
    Buffer_Standard packet{16, buffer_grow, 1};
};

}  // namespace

TEST_F(DataStructurePacketTest, SlotCountsInTheDebuggersOrder)
{
    VM_DebugWriteDsCounts(&packet);
    PacketDecoder in(&packet);
    // Expected counts run 2, 3, 4 and so on in kind order, and AtEnd rules out anything after the
    // last one.
    for (uint32_t kind = 0; kind < DSDEBUG_KIND_COUNT; ++kind) {
        EXPECT_EQ(in.U32(), 2 + kind);
    }
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DataStructurePacketTest, ListPages)
{
    // A page is the total size, the number of entries sent, then the entries. Start -1 asks for
    // the whole structure, which is declined for 120 entries by sending 0 of them. Start 100 sends
    // the remaining 20, positions 100 to 119, whose values are 1000 to 1190. Both pages share one
    // buffer and are decoded in the order written.
    VM_DebugWriteDataStructure(&packet, DSDEBUG_LIST, 1, -1);
    VM_DebugWriteDataStructure(&packet, DSDEBUG_LIST, 1, 100);
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), 120u);
    EXPECT_EQ(in.U32(), 0u);  // too long to show whole
    EXPECT_EQ(in.U32(), 120u);
    ASSERT_EQ(in.U32(), 20u);
    const std::vector<double> values = Numbers(in, 20);
    EXPECT_EQ(values.front(), 1000.0);
    EXPECT_EQ(values.back(), 1190.0);
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DataStructurePacketTest, MapAndPriorityEntriesCarryTheirKeys)
{
    // The three kinds differ in layout: a map sends key then value, a priority queue value then
    // priority, and a queue the value alone. The start positions -1, 1 and 2 leave 3, 2 and 1 of
    // the three entries.
    VM_DebugWriteDataStructure(&packet, DSDEBUG_MAP, 1, -1);
    VM_DebugWriteDataStructure(&packet, DSDEBUG_PRIORITY, 1, 1);
    VM_DebugWriteDataStructure(&packet, DSDEBUG_QUEUE, 1, 2);
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), 3u);
    ASSERT_EQ(in.U32(), 3u);
    EXPECT_EQ(Numbers(in, 6), (std::vector<double>{1000, 0, 1001, 10, 1002, 20}));  // key, value
    EXPECT_EQ(in.U32(), 3u);
    ASSERT_EQ(in.U32(), 2u);
    EXPECT_EQ(Numbers(in, 4), (std::vector<double>{10, 1001, 20, 1002}));  // value, priority
    EXPECT_EQ(in.U32(), 3u);
    ASSERT_EQ(in.U32(), 1u);
    EXPECT_EQ(Numbers(in, 1), (std::vector<double>{20}));
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DataStructurePacketTest, GridColumns)
{
    // For a grid the start picks a single column, and -1 asks for all of them. Cells travel column
    // by column, so the 3 by 2 grid gives 0, 1, 10, 11, 20, 21. With -1, 20 by 20 is still sent
    // whole at 400 cells, while 30 by 20 with 600 gets its dimensions and a column count of 0.
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
        int32_t start;
        uint32_t columns;
        std::vector<double> values;
    } cases[] = {
        {"every column of a small grid", 3, 2, -1, 3, {0, 1, 10, 11, 20, 21}},
        {"one column", 3, 2, 2, 1, {20, 21}},
        {"a column outside the grid", 3, 2, 3, 0, {}},
        {"a large grid shows no column unasked", 30, 20, -1, 0, {}},
        {"400 cells are still shown", 20, 20, -1, 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard grid(16, buffer_grow, 1);
        fake.gridWidth = c.width;
        fake.gridHeight = c.height;
        VM_DebugWriteDataStructure(&grid, DSDEBUG_GRID, 1, c.start);
        PacketDecoder in(&grid);
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.width));
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.height));
        ASSERT_EQ(in.U32(), c.columns);
        const std::vector<double> values = Numbers(in, static_cast<int32_t>(c.columns) * c.height);
        // The 400-cell case lists no values, so its contents are not compared, but they have been
        // decoded above, and AtEnd still confirms their number.
        if (!c.values.empty()) {
            EXPECT_EQ(values, c.values);
        }
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST_F(DataStructurePacketTest, MissingStructuresAndUnknownKinds)
{
    // Empty slots and kinds outside the range each produce one VM_DEBUG_NONE word in place of a
    // page. Four such words and then the end show that no size or count follows.
    VM_DebugWriteDataStructure(&packet, DSDEBUG_LIST, 0, -1);
    VM_DebugWriteDataStructure(&packet, DSDEBUG_GRID, 7, 0);
    VM_DebugWriteDataStructure(&packet, static_cast<DSDebugKind>(6), 1, 0);
    VM_DebugWriteDataStructure(&packet, static_cast<DSDebugKind>(-1), 1, 0);
    PacketDecoder in(&packet);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(in.U32(), VM_DEBUG_NONE);
    }
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DataStructurePacketTest, WithoutDataStructuresThereIsNothing)
{
    // With no access installed, the counts packet keeps its shape with a zero per kind, so a
    // decoder can read it as usual. A page becomes VM_DEBUG_NONE and a store returns false.
    DS_SetDebugAccess(nullptr);
    VM_DebugWriteDsCounts(&packet);
    VM_DebugWriteDataStructure(&packet, DSDEBUG_MAP, 0, -1);
    PacketDecoder in(&packet);
    for (int i = 0; i < DSDEBUG_KIND_COUNT; ++i) {
        EXPECT_EQ(in.U32(), 0u);
    }
    EXPECT_EQ(in.U32(), VM_DEBUG_NONE);
    EXPECT_TRUE(in.AtEnd());
    const RValue value = RValue_MakeReal(1);
    EXPECT_FALSE(VM_DebugSetDataStructureValue(DSDEBUG_LIST, 0, 0, 0, &value));
}

TEST_F(DataStructurePacketTest, StoresOnlyInsideTheStructure)
{
    const RValue value = RValue_MakeReal(5);
    const struct {
        DSDebugKind kind;
        int32_t index;
        int32_t x;
        int32_t y;
        // Used twice below: as the expected return value and as the expected number of logged
        // stores, so a call that reports failure but writes anyway is caught. The cases sit on the
        // edges: 119 is the last of 120 list entries and 120 the first outside, and row 2 is just
        // past a grid of height 2.
        bool stored;
    } cases[] = {
        {DSDEBUG_LIST, 1, 0, 0, true},          {DSDEBUG_LIST, 1, 119, 0, true},
        {DSDEBUG_LIST, 1, 120, 0, false},       {DSDEBUG_LIST, 1, -1, 0, false},
        {DSDEBUG_LIST, 0, 0, 0, false},         {DSDEBUG_MAP, 1, 2, 0, true},
        {DSDEBUG_QUEUE, 1, 3, 0, false},        {DSDEBUG_GRID, 1, 2, 1, true},
        {DSDEBUG_GRID, 1, 3, 0, false},         {DSDEBUG_GRID, 1, 0, 2, false},
        {DSDEBUG_GRID, 1, 0, -1, false},        {static_cast<DSDebugKind>(9), 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.index << " " << c.x << "," << c.y);
        fake.stores.clear();
        EXPECT_EQ(VM_DebugSetDataStructureValue(c.kind, c.index, c.x, c.y, &value), c.stored);
        EXPECT_EQ(fake.stores.size(), c.stored ? 1u : 0u);
    }
}
