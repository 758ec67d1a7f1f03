// Pads: dead zones, thresholds, half axes, edges, code translation, mapping evaluation and connection events.
#include "GamepadEvents.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadSlots.h"
#include "Harness/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives single pads and the slot table with hand-written button, axis and hat values, so no
// device is polled. A value goes in through SetState or SetStateWithHats, and comes back through
// the getters after the dead zone, threshold or half-axis rule has been applied. Edges compare the
// last two states, so the order and number of SetState calls matter. Connection changes post
// events into a queue shared by all pads, and TakeGamepadEvents empties it. The fixture drains
// that queue on both sides of each test and drops the slots at the end, so nothing carries over to
// the next test.
class GamepadPadTest : public testing::Test {
protected:
    void SetUp() override { TakeGamepadEvents(); }
    void TearDown() override
    {
        Gamepad_SetCount(0);
        TakeGamepadEvents();
    }
    // A connected pad of 4 buttons and 2 axes holding the given values (a first update, then this one).
    static std::unique_ptr<CGamepad> Pad(std::vector<float> buttons, std::vector<float> axes)
    {
        // The vector sizes become the pad's button and axis counts, so a test that passes two axes
        // can treat axis 2 and above as out of range.
        auto pad = std::make_unique<CGamepad>(static_cast<int32_t>(buttons.size()), static_cast<int32_t>(axes.size()));
        // Connecting comes before the values are written, so they count as a change from zero: a
        // button given as 0.5 reads as pressed straight after this call.
        pad->SetConnected(true);
        pad->SetState(buttons.data(), axes.data());
        return pad;
    }
};

TEST_F(GamepadPadTest, AxisDeadZoneAppliesToEachAxisAlone)
{
    struct Row {
        float deadzone;
        float raw;
        int32_t index;
        float want;
    };
    // Past the dead zone the rest is stretched back to the full range: 0.625 with zone 0.25 gives
    // (0.625 - 0.25) / (1 - 0.25) = 0.5, and the sign is kept. A zone of 1.0 would divide by zero
    // in that formula, yet full deflection must still read 1 and 0.99 must read 0. Axes 5 and -1
    // do not exist on a pad of two and read 0.
    const Row rows[] = {
        {0.25f, 0.2f, 0, 0.0f},   {0.25f, 0.625f, 0, 0.5f},  {0.25f, -1.0f, 0, -1.0f},
        {0.25f, -0.625f, 0, -0.5f}, {1.0f, 1.0f, 0, 1.0f},  {1.0f, -1.0f, 0, -1.0f},
        {1.0f, 0.99f, 0, 0.0f},   {0.0f, 0.3f, 0, 0.3f},     {0.0f, 0.3f, GAMEPAD_AXIS_INVERTED, -0.3f},
        {0.25f, 0.625f, GAMEPAD_AXIS_INVERTED, -0.5f},         {0.0f, 0.3f, 5, 0.0f},
        {0.0f, 0.3f, -1, 0.0f},
    };
    for (const Row& row : rows) {
        // The other axis is held at 0.9. A zone measured over both axes together would let 0.2
        // through, as that pair is about 0.92 long, so the expected 0 shows that each axis is
        // judged alone.
        auto pad = Pad({0, 0, 0, 0}, {row.raw, 0.9f});
        pad->axisDeadzone = row.deadzone;
        EXPECT_NEAR(pad->GetAxisValue(row.index), row.want, 1e-6) << row.deadzone << " " << row.raw;
    }
    // A button read as an axis value takes no dead zone.
    auto pad = Pad({0, 0.2f, 0, 0}, {0, 0});
    // The zone of 0.5 lies above the button's 0.2, so the value would come back as 0 if the zone
    // were applied.
    pad->axisDeadzone = 0.5f;
    EXPECT_FLOAT_EQ(pad->GetAxisValue(GAMEPAD_INDEX_CROSS | 1), 0.2f);
}

TEST_F(GamepadPadTest, ButtonsTestTheThresholdAndEdgesBetweenTheLastTwoUpdates)
{
    // The two values straddle the default threshold of 0.5: reaching it exactly counts as down,
    // 0.49 does not.
    auto pad = Pad({0.5f, 0.49f, 0, 0}, {0, 0});
    EXPECT_TRUE(pad->ButtonDown(0));
    EXPECT_TRUE(pad->ButtonPressed(0));
    EXPECT_FALSE(pad->ButtonDown(1));
    // Indices beyond the four buttons, or below zero, answer false.
    EXPECT_FALSE(pad->ButtonDown(7));
    EXPECT_FALSE(pad->ButtonDown(-3));
    // Without a new update the same answers repeat.
    EXPECT_TRUE(pad->ButtonPressed(0));
    const float held[] = {1.0f, 0, 0, 0};
    // A null array keeps the current values of that kind while the update still counts. Button 0
    // was already down in the state before, so it is held and no longer newly pressed.
    pad->SetState(held, nullptr);
    EXPECT_FALSE(pad->ButtonPressed(0));
    EXPECT_TRUE(pad->ButtonDown(0));
    // A release needs only a fall below the threshold, not a return to zero: 0.2 is already up.
    const float up[] = {0.2f, 0, 0, 0};
    pad->SetState(up, nullptr);
    EXPECT_TRUE(pad->ButtonReleased(0));
    EXPECT_FALSE(pad->ButtonDown(0));
    // With both arrays null the values stay, but the previous state catches up with the current
    // one. The release edge ends while the button still reads 0.2.
    pad->SetState(nullptr, nullptr);
    EXPECT_FALSE(pad->ButtonReleased(0));
    EXPECT_FLOAT_EQ(pad->GetButtonValue(0), 0.2f);
}

TEST_F(GamepadPadTest, HalfAxesReadAsButtonsCompareWithTheNegativeDeadZone)
{
    struct Row {
        float raw;
        bool negative;
        float want;
    };
    // Both halves compare with -0.1. The positive half passes the raw value above that, so -0.05
    // comes back unchanged and -0.2 becomes 0. The negative half answers only below it and flips
    // the sign, so -0.8 reads 0.8 and -0.05 reads 0.
    const Row rows[] = {
        {0.8f, false, 0.8f}, {-0.05f, false, -0.05f}, {-0.2f, false, 0.0f},
        {-0.8f, true, 0.8f}, {-0.05f, true, 0.0f},    {0.8f, true, 0.0f},
    };
    for (const Row& row : rows) {
        auto pad = Pad({0, 0, 0, 0}, {0, row.raw});
        pad->axisDeadzone = 0.1f;
        // The index packs three things: the flag that makes a button query read an axis, the
        // choice of half, and the axis number 1 in the low bits.
        const int32_t index = GAMEPAD_INDEX_CROSS | (row.negative ? GAMEPAD_HALF_NEGATIVE : 0) | 1;
        EXPECT_FLOAT_EQ(pad->GetButtonValue(index), row.want) << row.raw << " " << row.negative;
    }
    // Half-axis edges come from the previous axes.
    auto pad = Pad({0, 0, 0, 0}, {0, 0});
    const float pushed[] = {0, 0.9f};
    pad->SetState(nullptr, pushed);
    EXPECT_TRUE(pad->ButtonPressed(GAMEPAD_INDEX_CROSS | 1));
    // Keeps the axis at 0.9 but makes it the previous value as well, so the half axis is still
    // down and its press is over.
    pad->SetState(nullptr, nullptr);
    EXPECT_FALSE(pad->ButtonPressed(GAMEPAD_INDEX_CROSS | 1));
    // The stick is pushed the positive way, so its negative half stays up. Axis 9 below does not
    // exist and reads 0.
    EXPECT_FALSE(pad->ButtonDown(GAMEPAD_INDEX_CROSS | GAMEPAD_HALF_NEGATIVE | 1));
    EXPECT_FLOAT_EQ(pad->GetButtonValue(GAMEPAD_INDEX_CROSS | 9), 0.0f);
}

TEST_F(GamepadPadTest, ScriptCodesTranslatePerBackEnd)
{
    struct Row {
        int32_t slot;
        int32_t code;
        int32_t button;
        int32_t axis;
    };
    // Slots 0 to 3 and slots from 4 up use different tables. In slot 4 the code 32769 gives button
    // 32769 - 32769 = 0 and 32784 gives 15, while 32799 gives 32799 - 32783 = 16 and 32810 gives
    // 27; 32811 is past the end and passes through. In slot 0 a code without a button gives -1,
    // but one without an axis gives 0, which is also a real axis index. Small raw indices such as
    // 5 pass unchanged in both.
    const Row rows[] = {
        {0, 32769, 12, 0},     {0, 32775, 10, 0},     {0, 32777, 5, 0},       {0, 32784, 3, 0},
        {0, 32799, -1, 0},     {0, 32768, -1, 0},     {0, 5, 5, 5},           {3, 32785, -1, 0},
        {0, 32786, -1, GAMEPAD_AXIS_INVERTED | 1},    {0, 32788, -1, GAMEPAD_AXIS_INVERTED | 3},
        {0, 32790, -1, 0},     {4, 32769, 0, 32769},  {4, 32784, 15, 32784},  {11, 32799, 16, 32799},
        {4, 32810, 27, 32810}, {4, 32811, 32811, 32811}, {4, 32786, 32786, 1}, {4, 32788, 32788, 3},
        {4, 7, 7, 7},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Gamepad_MapButtonCode(row.slot, row.code), row.button) << row.slot << " " << row.code;
        EXPECT_EQ(Gamepad_MapAxisCode(row.slot, row.code), row.axis) << row.slot << " " << row.code;
    }
}

TEST_F(GamepadPadTest, MappingInputsEvaluateOverRawArrays)
{
    // The parsed mapping belongs to the caller. The line covers each kind of source: whole axes,
    // half axes, a button for each direction of one axis, a hat bit and an inverted axis. The last
    // three sources, b40, a30 and h3.1, point past the arrays used below.
    std::unique_ptr<GamepadMapping> mapping(GamepadMapping_ParseLine(
        "0300,Pad,leftx:a0,lefttrigger:a2,dpright:+a0,dpleft:-a0,-rightx:b2,+rightx:b3,dpup:h0.1,righty:a1~,"
        "a:b0,guide:b40,b:a30,x:h3.1"));
    struct Row {
        int32_t input;
        std::vector<float> axes;
        std::vector<float> buttons;
        int32_t hat;
        float want;
    };
    // A whole axis feeding a trigger reads 0 at -1 and 1 at +1, whereas leftx keeps its sign. For
    // input 22, button 2 gives -1, button 3 gives +1, and both together cancel to 0. The hat
    // source tests bit 1, so hat value 4 does not set input 12.
    const Row rows[] = {
        {16, {-0.5f, 0, 0}, {0, 0, 0, 0}, 0, -0.5f},
        {6, {0, 0, -1.0f}, {0, 0, 0, 0}, 0, 0.0f},
        {6, {0, 0, 1.0f}, {0, 0, 0, 0}, 0, 1.0f},
        {15, {0, 0, 0}, {0, 0, 0, 0}, 0, 0.0f},
        {15, {1.0f, 0, 0}, {0, 0, 0, 0}, 0, 1.0f},
        {14, {-1.0f, 0, 0}, {0, 0, 0, 0}, 0, 1.0f},
        {14, {1.0f, 0, 0}, {0, 0, 0, 0}, 0, 0.0f},
        {22, {0, 0, 0}, {0, 0, 0, 0}, 0, 0.0f},
        {22, {0, 0, 0}, {0, 0, 1, 0}, 0, -1.0f},
        {22, {0, 0, 0}, {0, 0, 0, 1}, 0, 1.0f},
        {22, {0, 0, 0}, {0, 0, 1, 1}, 0, 0.0f},
        {25, {0, 0.4f, 0}, {0, 0, 0, 0}, 0, -0.4f},
        {12, {0, 0, 0}, {0, 0, 0, 0}, 1, 1.0f},
        {12, {0, 0, 0}, {0, 0, 0, 0}, 4, 0.0f},
        {0, {0, 0, 0}, {1, 0, 0, 0}, 0, 1.0f},
        // Sources past the raw counts contribute nothing; unmapped inputs read their floor.
        {8, {0, 0, 0}, {1, 1, 1, 1}, 0, 0.0f},
        {1, {0, 0, 0}, {0, 0, 0, 0}, 0, 0.0f},
        {2, {0, 0, 0}, {0, 0, 0, 0}, 1, 0.0f},
        {19, {0, 0, 0}, {0, 0, 0, 0}, 0, 0.0f},
    };
    for (const Row& row : rows) {
        const int32_t hats[] = {row.hat};
        const float got = getMappedPadValueForMappingInput(
            mapping.get(), row.input, row.axes.data(), static_cast<int32_t>(row.axes.size()), row.buttons.data(),
            static_cast<int32_t>(row.buttons.size()), hats, 1);
        EXPECT_NEAR(got, row.want, 1e-6) << "input " << row.input;
    }
}

TEST_F(GamepadPadTest, ConnectionChangesPostOneEventEachAndZeroThePad)
{
    Gamepad_SetCount(12);
    auto pad = std::make_unique<CGamepad>(4, 2);
    // The slot must be set before the pad connects, because the event carries the slot index found
    // at that moment.
    Gamepad_SetSlot(6, pad.get());
    pad->SetConnected(true);
    pad->SetConnected(true);
    const float buttons[] = {1, 1, 1, 1};
    const float axes[] = {0.5f, -0.5f};
    pad->SetState(buttons, axes);
    EXPECT_EQ(pad->GetButtonCount(), 4);
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad discovered 6"});

    pad->SetConnected(false);
    // Repeating the state a pad already has posts nothing, so the queue holds a single lost event.
    pad->SetConnected(false);
    EXPECT_EQ(TakeGamepadEvents(), std::vector<std::string>{"gamepad lost 6"});
    EXPECT_EQ(pad->GetButtonCount(), 0);
    EXPECT_EQ(pad->GetAxisCount(), 0);
    pad->SetConnected(true);
    EXPECT_FLOAT_EQ(pad->GetButtonValue(0), 0.0f);
    EXPECT_FLOAT_EQ(pad->GetAxisValue(1), 0.0f);
    // Button 0 was down before the pad was lost. Previous and current values are both cleared, so
    // the drop from 1 to 0 does not show up as a release after reconnecting.
    EXPECT_FALSE(pad->ButtonReleased(0));

    // A pad in no slot reports index -1; the announcement walks the connected slots in order.
    auto loose = std::make_unique<CGamepad>(1, 1);
    auto first = std::make_unique<CGamepad>(1, 1);
    Gamepad_SetSlot(1, first.get());
    first->SetConnected(true);
    loose->SetConnected(true);
    // Discards the discovery events of the two new pads, so that the next check sees the
    // announcement alone. Pad 6 is still connected and connected first, but slot 1 is listed
    // before it.
    TakeGamepadEvents();
    Gamepad_AnnounceConnected();
    EXPECT_EQ(TakeGamepadEvents(), (std::vector<std::string>{"gamepad discovered 1", "gamepad discovered 6"}));
    EXPECT_EQ(Gamepad_SlotOf(loose.get()), -1);
}

TEST_F(GamepadPadTest, MappingsGuidsDescriptionsAndVibration)
{
    auto pad = std::make_unique<CGamepad>(2, 2);
    // Each byte becomes two lower-case hex digits in array order, so 0xAB, 0x12 reads ab12; the
    // unset bytes are zero and fill the text up to 32 digits.
    const uint8_t guid[GAMEPAD_GUID_BYTES] = {0x03, 0, 0, 0, 0xAB, 0x12};
    {
        ConsoleCapture errors(&ErrorConsole);
        pad->SetGUIDAndMapping(guid);
        EXPECT_EQ(errors.Text(), "No gamepad mapping found for GUID 03000000ab1200000000000000000000\n");
    }
    EXPECT_STREQ(pad->GetGUID(), "03000000ab1200000000000000000000");
    std::string text;
    EXPECT_FALSE(pad->GetMappingString(&text));
    pad->SetMapping("0300,Own,a:b1");
    ASSERT_TRUE(pad->GetMappingString(&text));
    EXPECT_EQ(text, "0300,Own,platform:Windows,a:b1,");
    // Text that cannot be parsed also drops the mapping set before it, rather than leaving the old
    // one in place.
    pad->SetMapping("not a mapping");
    EXPECT_FALSE(pad->GetMappingString(&text));
    pad->SetMapping("0300,Own,a:b1");
    pad->RemoveMapping();
    EXPECT_EQ(pad->GetMapping(), nullptr);

    // Descriptions are cut at a character boundary within 511 bytes.
    std::string longText(510, 'x');
    // Adds two characters of two bytes each, 514 bytes in all. A plain cut at 511 would keep the
    // first half of the first one, so the cut moves back to 510.
    longText += "\xC3\xA9\xC3\xA9";
    pad->SetDescription(longText.c_str());
    EXPECT_EQ(std::string(pad->GetDescription()), std::string(510, 'x'));
    // Null leaves the earlier description as it was.
    pad->SetDescription(nullptr);
    EXPECT_EQ(std::string(pad->GetDescription()).size(), 510u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float left, right, wantLeft, wantRight;
    };
    // Speeds are held within 0 to 1, so -1 and 2 become 0 and 1. NaN fails ordinary range
    // comparisons and needs its own case; it stops only the motor it was given for.
    const Row rows[] = {{0.25f, 0.75f, 0.25f, 0.75f}, {-1, 2, 0, 1}, {nan, 0.5f, 0, 0.5f}, {0.5f, nan, 0.5f, 0}};
    for (const Row& row : rows) {
        pad->SetVibration(row.left, row.right);
        EXPECT_FLOAT_EQ(pad->GetVibrationLeft(), row.wantLeft);
        EXPECT_FLOAT_EQ(pad->GetVibrationRight(), row.wantRight);
    }
}

TEST_F(GamepadPadTest, ResizingKeepsValuesUpToTheSmallerSize)
{
    auto pad = Pad({1, 0.5f, 0, 0}, {0.25f, -0.25f});
    // Shrinks to two buttons and one axis and adds two hats. Button 1 survives with 0.5, while
    // axis 1 is now out of range and reads 0 instead of its old -0.25.
    pad->ResizeWithHats(2, 1, 2);
    EXPECT_EQ(pad->GetButtonCount(), 2);
    EXPECT_EQ(pad->GetHatCount(), 2);
    EXPECT_FLOAT_EQ(pad->GetButtonValue(1), 0.5f);
    EXPECT_FLOAT_EQ(pad->GetAxisValue(0), 0.25f);
    EXPECT_FLOAT_EQ(pad->GetAxisValue(1), 0.0f);
    const int32_t hats[] = {3, 12};
    pad->SetStateWithHats(nullptr, nullptr, hats);
    EXPECT_EQ(pad->GetHatValue(1), 12);
    EXPECT_EQ(pad->GetHatValue(2), 0);
    EXPECT_EQ(pad->GetHatValue(-1), 0);
}

}  // namespace
