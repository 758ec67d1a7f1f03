// Rollback input records: the local record sampled from keys, mouse and gamepad 0, its bit layout,
// the per-player records after synchronisation and the input structs scripts read.
#include "RollbackInputTest.h"

#include "GamepadFakes.h"

#include "Files/IO/IO_Main.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/InputRecords.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using InputRecordTest = RollbackInputTest;

// Drives the path of rollback input from fake devices to the structs scripts read. Window messages
// and pad state are set first, NextFrame takes them in, BuildAndApply packs the local record and
// applies it as synchronised input, and PlayerInput turns a player's record into named fields. The
// definition and the player count must be set before that, since they decide the layout and the
// buffer sizes. Mock fields take a shorter way: they are read from the devices and bypass the
// record. The remaining tests cover the buffers, which keep a current and a previous record per
// player.
struct RecordCase {
    const char* name;
    std::vector<DefinitionField> definition;  // empty: the default keys
    bool pad;
    std::function<void()> devices;  // the window messages and pad state of the frame
    std::vector<uint8_t> bytes;
    std::vector<std::pair<const char*, double>> fields;
};

// Sends a key-down message. The tests call NextFrame afterwards, before they read the key.
void PressKey(int key)
{
    IO_OnKeyDown(key, 0, false);
}

TEST_F(InputRecordTest, RecordsFromTheDevicesAndBack)
{
    // Bit n of a record is bit n % 8 of byte n / 8, and a wider field stores its most significant
    // bit first. Window x 5 in 14 bits sets bits 11 and 13, which is 0x28 in byte 1. An axis is
    // stored as (value + 1) x 250 in 9 bits, so 0 becomes 250 (0xBE, 0x00) and 1 becomes 500
    // (0x5F, 0x00). A trigger is stored as value x 250 in 8 bits. A zero axis field therefore
    // reads back as -1, as it does without a gamepad.
    const RecordCase cases[] = {
        {"default keys: space is bit 0 of byte 0", {}, false, [] { PressKey(32); }, {0x01, 0x00},
         {{"space", 1}, {"space_pressed", 1}, {"space_released", 0}, {"z", 0}}},
        {"default keys: z is bit 3 of byte 1", {}, false, [] { PressKey(90); }, {0x00, 0x08}, {{"z", 1}, {"space", 0}}},
        {"a name of two codes: the second key", {{"jump", {32, 38}}}, false, [] { PressKey(38); }, {0x02},
         {{"jump", 1}, {"jump_pressed", 1}}},
        {"a name of two codes: the first key", {{"jump", {32, 38}}}, false, [] { PressKey(32); }, {0x01},
         {{"jump", 1}, {"jump_pressed", 1}, {"jump_released", 0}}},
        {"a room position alone: four bytes, negative kept", {{"mx", {ROLLBACK_INPUT_ROOM_X}}}, false,
         [] { IO_SetWindowMousePosition(-5, 7); }, {0xFF, 0xFF, 0xFF, 0xDF}, {{"mx", -5}}},
        {"window x left of the window is held at 0", {{"wx", {ROLLBACK_INPUT_WINDOW_X}}}, false,
         [] { IO_SetWindowMousePosition(-5, 7); }, {0x00, 0x00}, {{"wx", 0}}},
        {"window x past the field is held at 16383", {{"wx", {ROLLBACK_INPUT_WINDOW_X}}}, false,
         [] { IO_SetWindowMousePosition(20000, 7); }, {0xFF, 0x3F}, {{"wx", 16383}}},
        {"a field's most significant bit comes first", {{"wx", {ROLLBACK_INPUT_WINDOW_X}}}, false,
         [] { IO_SetWindowMousePosition(5, 7); }, {0x00, 0x28}, {{"wx", 5}}},
        {"fields follow one another in code order", {{"wx", {ROLLBACK_INPUT_WINDOW_X}}, {"k", {65}}}, false, [] {
             // Key 65 has the lower code and takes bit 0, although it is defined second. The
             // position starts at bit 1, so the ones of 5 move to bits 12 and 14, giving 0x50 in
             // byte 1.
             IO_SetWindowMousePosition(5, 7);
             PressKey(65);
         }, {0x01, 0x50}, {{"wx", 5}, {"k", 1}}},
        {"mouse button and wheel", {{"lmb", {1}}, {"up", {ROLLBACK_INPUT_WHEEL_UP}}}, false, [] {
             IO_OnMouseButtonDown(1, 3, 3);
             IO_OnMouseWheelUp();
         }, {0x03}, {{"lmb", 1}, {"lmb_pressed", 1}, {"up", 1}}},
        {"axis at -1", {{"lx", {ROLLBACK_INPUT_AXIS_FIRST}}}, true, [] { g_FakeXInput[0].pad.sThumbLX = -32768; },
         {0x00, 0x00}, {{"lx", -1}}},
        {"axis at 0", {{"lx", {ROLLBACK_INPUT_AXIS_FIRST}}}, true, [] { g_FakeXInput[0].pad.sThumbLX = 0; },
         {0xBE, 0x00}, {{"lx", 0}}},
        {"axis at 1", {{"lx", {ROLLBACK_INPUT_AXIS_FIRST}}}, true, [] { g_FakeXInput[0].pad.sThumbLX = 32767; },
         {0x5F, 0x00}, {{"lx", 1}}},
        {"trigger held fully", {{"lt", {ROLLBACK_INPUT_TRIGGER_LEFT}}}, true,
         [] { g_FakeXInput[0].pad.bLeftTrigger = 255; }, {0x5F}, {{"lt", 1}}},
        {"trigger about half way: 128 / 255 x 250 is 125", {{"lt", {ROLLBACK_INPUT_TRIGGER_LEFT}}}, true,
         [] { g_FakeXInput[0].pad.bLeftTrigger = 128; }, {0xBE}, {{"lt", 0.5}}},
        {"gamepad button", {{"a", {ROLLBACK_INPUT_PAD_FIRST}}}, true,
         [] { g_FakeXInput[0].pad.wButtons = XINPUT_GAMEPAD_A; }, {0x01}, {{"a", 1}, {"a_pressed", 1}}},
        {"no gamepad: its fields stay 0", {{"a", {ROLLBACK_INPUT_PAD_FIRST}}, {"lx", {ROLLBACK_INPUT_AXIS_FIRST}}}, false,
         [] {}, {0x00, 0x00}, {{"a", 0}, {"lx", -1}}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so the fixture is rebuilt for each; otherwise keys still held
        // and the last definition would carry over into the next record.
        TearDown();
        SetUp();
        if (c.definition.empty()) {
            RollbackInput_UseDefaultDefinition();
        } else {
            RollbackInput_Define(Struct(c.definition));
        }
        // The buffers hold one record per player, so the count is set once the record size is
        // known.
        RollbackInput_SetPlayerCount(1);
        if (c.pad) {
            StartPads(true);
        }
        // The device state has to be in place before NextFrame, and the record is built from the
        // frame that NextFrame begins.
        c.devices();
        NextFrame();
        EXPECT_EQ(BuildAndApply(), c.bytes);
        KVObjectBase* input = PlayerInput(0, false);
        for (const auto& [name, value] : c.fields) {
            // Stored axes and triggers move in steps of 1 / 250, so 128 / 255 comes back as 0.5
            // and an exact comparison would be too strict for such fields in general.
            EXPECT_NEAR(Field(input, name), value, 0.01) << name;
        }
    }
}

TEST_F(InputRecordTest, PressedAndReleasedCompareWithThePreviousFrame)
{
    RollbackInput_Define(Struct({{"jump", {32, 38}}}));
    RollbackInput_SetPlayerCount(1);
    // The rows build on one another: a key stays down until a later row releases it, so their
    // order matters. The last row sends no message and shows that a release lasts one frame.
    const struct {
        std::function<void()> messages;
        double jump, pressed, released;
    } frames[] = {
        {[] { PressKey(32); }, 1, 1, 0},
        // The name shows the first nonzero value of its codes: 38 went down, so the name was pressed.
        {[] { PressKey(38); }, 1, 1, 0},
        // 32 went up while 38 is held: held and released at once.
        {[] { IO_OnKeyUp(32, 0); }, 1, 0, 1},
        {[] { IO_OnKeyUp(38, 0); }, 0, 0, 1},
        {[] {}, 0, 0, 0},
    };
    int32_t frame = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(frame++);
        f.messages();
        NextFrame();
        // Applying every frame makes the last record the previous one. Pressed and released come
        // from comparing the two, so a skipped frame would shift the comparison.
        BuildAndApply();
        KVObjectBase* input = PlayerInput(0, false);
        EXPECT_EQ(Field(input, "jump"), f.jump);
        EXPECT_EQ(Field(input, "jump_pressed"), f.pressed);
        EXPECT_EQ(Field(input, "jump_released"), f.released);
    }
}

TEST_F(InputRecordTest, MockFieldsComeStraightFromTheDevices)
{
    RollbackInput_Define(Struct({{"fire", {90}}}));
    RollbackInput_SetPlayerCount(2);
    // The list belongs to player 1 alone; player 0 gets none, which the last check relies on.
    RollbackInput_DefineMock(1, Struct({{"kick", {32}}, {"pad", {ROLLBACK_INPUT_PAD_FIRST}},
                                        {"stick", {ROLLBACK_INPUT_AXIS_FIRST}}, {"wx", {ROLLBACK_INPUT_WINDOW_X}}}));
    // Starts the pads with none connected, so the gamepad mocks have no device to read.
    StartPads(false);
    PressKey(32);
    IO_SetWindowMousePosition(-5, 7);
    NextFrame();
    BuildAndApply();

    KVObjectBase* mocked = PlayerInput(1, true);
    // This field comes from the main definition and so from the record; key 90 is not down.
    EXPECT_EQ(Field(mocked, "fire"), 0);
    EXPECT_EQ(Field(mocked, "kick"), 1);
    EXPECT_EQ(Field(mocked, "kick_pressed"), 1);
    EXPECT_EQ(Field(mocked, "kick_released"), 0);
    // Straight from the device: no field range applies.
    EXPECT_EQ(Field(mocked, "wx"), -5);
    // Without a gamepad its mock fields are absent.
    EXPECT_TRUE(std::isnan(Field(mocked, "pad")));
    // Field gives NaN for a name the struct does not have. This differs from a recorded axis,
    // which is present without a gamepad and reads -1.
    EXPECT_TRUE(std::isnan(Field(mocked, "stick")));
    // Without mocks, or for a player without a mock list, only the record's fields.
    EXPECT_TRUE(std::isnan(Field(PlayerInput(1, false), "kick")));
    EXPECT_TRUE(std::isnan(Field(PlayerInput(0, true), "kick")));
}

TEST_F(InputRecordTest, MockGamepadFieldsWithAGamepad)
{
    RollbackInput_Define(Struct({{"fire", {90}}}));
    RollbackInput_SetPlayerCount(2);
    RollbackInput_DefineMock(1, Struct({{"pad", {ROLLBACK_INPUT_PAD_FIRST}}, {"lt", {ROLLBACK_INPUT_TRIGGER_LEFT}},
                                        {"stick", {ROLLBACK_INPUT_AXIS_FIRST}}}));
    StartPads(true);
    g_FakeXInput[0].pad.wButtons = XINPUT_GAMEPAD_A;
    g_FakeXInput[0].pad.bLeftTrigger = 255;
    g_FakeXInput[0].pad.sThumbLX = -32768;
    NextFrame();
    // No record is built or applied in this test: NextFrame alone is enough for mock fields.
    KVObjectBase* mocked = PlayerInput(1, true);
    EXPECT_EQ(Field(mocked, "pad"), 1);
    EXPECT_EQ(Field(mocked, "pad_pressed"), 1);
    EXPECT_EQ(Field(mocked, "lt"), 1);
    EXPECT_EQ(Field(mocked, "stick"), -1);
}

TEST_F(InputRecordTest, APlayerOutsideThePlayersIsAnError)
{
    RollbackInput_UseDefaultDefinition();
    RollbackInput_SetPlayerCount(2);
    // With two players the valid numbers are 0 and 1, so these are the nearest ones outside.
    for (int32_t player : {-1, 2}) {
        ScriptErrorCapture errors;
        KVObjectBase* input = PlayerInput(player, true);
        EXPECT_EQ(errors.LastError(), "Input player_id " + std::to_string(player) + " is out of range.");
        // The error still yields a struct, an empty one, so a caller can read from it without a
        // null check.
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->VariableCount(), 0);
    }
}

TEST_F(InputRecordTest, BuffersAreReallocatedOnlyWhenTheirSizeChanges)
{
    RollbackInput_UseDefaultDefinition();
    RollbackInput_SetPlayerCount(2);
    InputBuffer& block = RollbackInput_GetSyncBuffer();
    // Two players with 2 bytes each; byte 3 is therefore the second byte of player 1.
    ASSERT_EQ(InputBuffer_GetSize(block), 4u);
    InputBuffer_GetData(block)[3] = 0x77;
    // Applying copies the block into the last input buffer and splits it into the players'
    // records, so the marker turns up in both.
    RollbackInput_ApplySynchronized();
    EXPECT_EQ(InputBuffer_GetData(RollbackInput_GetLastInputBuffer())[3], 0x77);
    EXPECT_EQ(RollbackInput_GetPlayerRecord(1, false)->data[1], 0x77);

    RollbackInput_SetPlayerCount(2);
    EXPECT_EQ(InputBuffer_GetData(RollbackInput_GetSyncBuffer())[3], 0x77) << "same size: kept";
    EXPECT_EQ(RollbackInput_GetPlayerRecord(1, false)->data[1], 0x77);

    // The block grows from 4 to 6 bytes and starts again at zero. The record of player 1 is still
    // 2 bytes, so its marker survives.
    RollbackInput_SetPlayerCount(3);
    const InputBuffer& grown = RollbackInput_GetSyncBuffer();
    ASSERT_EQ(InputBuffer_GetSize(grown), 6u);
    for (uint32_t i = 0; i < grown.size; ++i) EXPECT_EQ(grown.data[i], 0) << i;
    EXPECT_EQ(RollbackInput_GetPlayerRecord(1, false)->data[1], 0x77) << "a player's record of the same size stays";
    EXPECT_EQ(RollbackInput_GetPlayerRecord(2, true)->size, 2u);

    // The reset frees the players' records and mocks; the definition and the blocks stay.
    RollbackInput_DefineMock(0, Struct({{"kick", {32}}}));
    RollbackInput_Clear();
    EXPECT_EQ(RollbackInput_GetPlayerCount(), 0);
    EXPECT_EQ(RollbackInput_GetPlayerRecord(0, false), nullptr);
    EXPECT_EQ(RollbackInput_GetMockDefinition(0), nullptr);
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    EXPECT_EQ(InputBuffer_GetSize(RollbackInput_GetSyncBuffer()), 6u);
}

TEST_F(InputRecordTest, TheSynchronisedBlockBecomesTheCurrentRecordsAndThenThePreviousOnes)
{
    RollbackInput_UseDefaultDefinition();
    RollbackInput_SetPlayerCount(2);
    // Takes the place of the back end filling the block. The bytes must not outnumber the block,
    // here 2 players x 2 bytes.
    auto deliver = [](std::vector<uint8_t> bytes) {
        std::memcpy(RollbackInput_GetSyncBuffer().data, bytes.data(), bytes.size());
        RollbackInput_ApplySynchronized();
    };
    deliver({1, 2, 3, 4});
    deliver({5, 6, 7, 8});
    // The flag picks the previous record. Player 1 owns bytes 2 and 3 of each block: 7, 8 from the
    // second delivery and 3, 4 from the first.
    const InputBuffer* current = RollbackInput_GetPlayerRecord(1, false);
    const InputBuffer* previous = RollbackInput_GetPlayerRecord(1, true);
    EXPECT_EQ(std::vector<uint8_t>(current->data, current->data + 2), (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(std::vector<uint8_t>(previous->data, previous->data + 2), (std::vector<uint8_t>{3, 4}));
    const InputBuffer& last = RollbackInput_GetLastInputBuffer();
    EXPECT_EQ(std::vector<uint8_t>(last.data, last.data + 4), (std::vector<uint8_t>{5, 6, 7, 8}));
}

}  // namespace
