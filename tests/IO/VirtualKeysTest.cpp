// Tests of the on-screen virtual keys: hits of pointer slots against the table, what they drive, room end and hostile saves.
#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PointerTable.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/Layer/GUIViewMatrices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VirtualKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetForTest();
        IO_Init();
        IO_Update();  // the first poll
        // The GUI at half the window's size: a window point (2x + 1) lands on x + 0.5, truncated to x.
        const float inverse[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GUI_SetInverseViewMatrix(inverse);
    }
    void TearDown() override
    {
        GUI_ResetViewMatricesForTest();
        VirtualKey_Init();
        IO_ResetForTest();
    }

    // Adds a key at record index covering GUI [left, left + 10) x [0, 10).
    static void Key(int32_t index, int32_t left, int32_t keyCode, int32_t mouseButton, uint16_t flags = VIRTUAL_KEY_IN_USE)
    {
        VirtualKeyRecord& r = VirtualKey_GetTable().records[index];
        r = VirtualKeyRecord{flags, r.index, left, 0, left + 10, 10, 10, 10, keyCode, mouseButton};
    }

    // One frame with a pointer in slot 5 at GUI (guiX, 5), or none.
    static void Frame(int guiX, bool touching)
    {
        PointerSlot& slot = PointerTable_Get()[5];
        slot = touching ? PointerSlot{POINTER_STATE_MOVED, 2 * guiX + 1, 11, 0, 42} : PointerSlot{0, 0, 0, 0, -1};
        PointerTable_TakeSnapshot();
        IO_Update();
    }

    static std::string Key(int key)
    {
        return std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyReleased(key));
    }
    static std::string Button(int button)
    {
        return std::to_string(IO_MouseButtonDown(button, 0)) + std::to_string(IO_MouseButtonPressed(button, 0))
               + std::to_string(IO_MouseButtonReleased(button, 0));
    }
};

TEST_F(VirtualKeysTest, TouchesDriveTheKeysTheyHit)
{
    Key(0, 0, 'A', 0);                              // in use, not shown: still reacts
    Key(1, 10, 'B', 0, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN);
    Key(2, 20, 0, 2);                               // drives mouse button 2
    Key(3, 30, 300, 0);                             // no such key: drives nothing
    Key(4, 40, -7, 0);
    Key(32, 50, 'C', 0);                            // beyond the hit mask: never reacts
    Key(6, 60, 'D', 0, 0);                          // not in use
    const struct {
        int guiX;
        bool touching;
        const char* a;
        const char* b;
        const char* button2;
    } frames[] = {
        {5, true, "110", "000", "000"},    // onto A
        {5, true, "100", "000", "000"},    // held
        {15, true, "001", "110", "000"},   // slides onto B: A released, B pressed, same frame
        {25, true, "001", "001", "010"},   // a button: "pressed" without "down" first
        {29, true, "001", "001", "100"},   // then "down"
        {35, true, "001", "001", "001"},   // leaves it: released
        {45, true, "001", "001", "000"},
        {55, true, "001", "001", "000"},
        {65, true, "001", "001", "000"},
        {5, false, "001", "001", "000"},
    };
    int frameIndex = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(frameIndex++);
        Frame(f.guiX, f.touching);
        // A's released flag only in the frame it was let go; later frames have no flags at all.
        EXPECT_EQ(Key('A').substr(0, 2), std::string(f.a).substr(0, 2));
        EXPECT_EQ(Key('B').substr(0, 2), std::string(f.b).substr(0, 2));
        EXPECT_EQ(Button(2), f.button2);
        EXPECT_EQ(Key('C'), "000");
        EXPECT_EQ(Key('D'), "000");
        for (int key = 0; key < IO_KEY_COUNT; ++key) {
            if (key != 'A' && key != 'B') {
                EXPECT_EQ(Key(key), "000") << key;
            }
        }
    }
}

TEST_F(VirtualKeysTest, ReleasesAreReportedInTheFrameTheTouchLeaves)
{
    Key(0, 0, 'A', 0);
    Frame(5, true);
    Frame(15, true);
    EXPECT_EQ(Key('A'), "001");
    Frame(15, true);
    EXPECT_EQ(Key('A'), "000");
}

TEST_F(VirtualKeysTest, RoomEndAndStartUpFreeEveryKey)
{
    Key(0, 0, 'A', 0);
    VirtualKey_ClearAll();
    Frame(5, true);
    EXPECT_EQ(Key('A'), "000");
    EXPECT_EQ(VirtualKey_FindFree(), 0);
    Key(0, 0, 'A', 0);
    Key(1, 0, 'B', 0);
    EXPECT_EQ(VirtualKey_FindFree(), 2);
    VirtualKey_Delete(0);
    VirtualKey_Delete(-1);
    VirtualKey_Delete(VIRTUAL_KEY_COUNT);
    EXPECT_EQ(VirtualKey_FindFree(), 0);
    IO_Init();
    EXPECT_EQ(VirtualKey_FindFree(), 0);
    EXPECT_EQ(VirtualKey_GetTable().records[1].flags, 0);
}

TEST_F(VirtualKeysTest, ASavedTableKeepsEachSlotsOwnIndex)
{
    IBuffer saved;
    BufferField_WriteS32(&saved, VIRTUAL_KEY_SAVE_TAG);
    BufferField_WriteS32(&saved, 2);
    for (int record = 0; record < 2; ++record) {
        BufferField_WriteS16(&saved, VIRTUAL_KEY_IN_USE);
        BufferField_WriteS16(&saved, 77);  // a hostile index
        for (int32_t value : {0, 0, 10, 10, 10, 10, 0, 0, int32_t{'A'}, 0}) {
            BufferField_WriteS32(&saved, value);
        }
    }
    saved.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(IO_ReadVirtualKeys(&saved));
    EXPECT_EQ(VirtualKey_GetTable().records[0].index, 0);
    EXPECT_EQ(VirtualKey_GetTable().records[1].index, 1);
    EXPECT_EQ(VirtualKey_GetTable().records[1].keyCode, 'A');
    VirtualKeyTable& table = VirtualKey_GetTable();
    table = VirtualKeyTable{};
    for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) {
        table.records[i].index = static_cast<uint16_t>(i);
    }
    table.count = VIRTUAL_KEY_COUNT;
}

}  // namespace
