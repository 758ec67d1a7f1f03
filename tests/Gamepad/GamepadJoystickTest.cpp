// The legacy joystick events: presence probes, direction bounds and buttons into byte-code handlers.
#include "GamepadFakes.h"

#include "Files/IO/GamepadJoystick.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunInstances.h"
#include "Files/Runner/CommandLine.h"
#include "Harness/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Index of the internal object: after every definition the tests make.
constexpr int32_t kInternalObject = 4;

// Checks which mouse event subtypes the legacy joysticks raise in a step. Each test calls Handle
// to give an object its handlers and make one instance, sets the fake joysticks, then runs Step,
// which returns the subtypes that reached a handler in order. Handle has to come before the first
// Step, since presence is probed at that step and the registered handlers decide whether the
// joystick calls are made at all.
class JoystickTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Run_SetCurrentRoom(m_room);
        CommandLine_Reset();
        FakeJoystick_Reset();
        Joystick_SetCalls(FakeJoystick_Calls());
        Joystick_Reset();
        m_object = AddObject(0, "obj_joystick");
    }
    void TearDown() override
    {
        ObjectLists_Free();
        Joystick_SetCalls(JoystickCalls{});
        Joystick_Reset();
        CommandLine_Reset();
        DispatchTest::TearDown();
    }
    void Handle(const std::vector<int32_t>& subtypes)
    {
        // Handlers go in before the objects are linked and the object lists built, and the
        // instance is made last.
        for (int32_t subtype : subtypes) AddHandler(m_object, EVENT_MOUSE, subtype);
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
    }
    // One step: the mouse subtypes that ran, in order.
    static std::vector<int32_t> Step()
    {
        // Cleared first, so the result holds this step's events and none from an earlier one.
        g_eventNotes.clear();
        Joystick_Update();
        std::vector<int32_t> ran;
        for (const EventNote& note : g_eventNotes) ran.push_back(note.event.subtype);
        return ran;
    }

    CObject* m_object = nullptr;
};

std::vector<int32_t> AllSubtypes()
{
    std::vector<int32_t> all;
    // Each joystick has a block of subtypes: 16 to 19 for directions and 21 to 28 for buttons of
    // the first, 31 to 34 and 36 to 43 for the second. The numbers 20 and 35 are left out.
    for (int32_t first : {16, 31}) {
        for (int32_t k = 0; k < 4; ++k) all.push_back(first + k);
        for (int32_t k = 1; k <= 8; ++k) all.push_back(first + 4 + k);
    }
    return all;
}

TEST_F(JoystickTest, PositionsAndButtonsPerformTheirSubtypesEveryStep)
{
    Handle(AllSubtypes());
    // Both must be present before the first Step, whose probe serves all the rows.
    g_FakeJoysticks[0].present = true;
    g_FakeJoysticks[1].present = true;
    struct Row {
        const char* what;
        FakeJoystick first;
        FakeJoystick second;
        std::vector<int32_t> ran;
    };
    // 20000 and 44000 still count as centred; 19999 and 44001 are the first values outside.
    // Buttons are bits: 5 sets bits 0 and 2, giving 36 and 38, and 0x80 sets bit 7, giving 21 + 7
    // = 28.
    const Row rows[] = {
        {"centred", {true, false, 32768, 32768, 0}, {true, false, 32768, 32768, 0}, {}},
        {"at the bounds", {true, false, 20000, 44000, 0}, {true, false, 44000, 20000, 0}, {}},
        {"left and up", {true, false, 19999, 0, 0}, {true, false, 32768, 32768, 0}, {16, 18}},
        {"right and down", {true, false, 44001, 65535, 0}, {true, false, 32768, 32768, 0}, {17, 19}},
        {"buttons 1 and 3 of the second after its direction", {true, false, 32768, 32768, 0},
         {true, false, 0, 32768, 5}, {31, 36, 38}},
        {"button 8 of the first", {true, false, 32768, 32768, 0x80}, {true, false, 32768, 32768, 0}, {28}},
        {"the second unplugged", {true, false, 0, 32768, 0}, {true, true, 0, 32768, 1}, {16}},
    };
    for (const Row& row : rows) {
        g_FakeJoysticks[0] = row.first;
        g_FakeJoysticks[1] = row.second;
        EXPECT_EQ(Step(), row.ran) << row.what;
        // The same state gives the same events again, so they follow the position and not its
        // change.
        EXPECT_EQ(Step(), row.ran) << row.what << " (held)";
    }
}

TEST_F(JoystickTest, PresenceIsProbedAtTheFirstStepAndAtDeviceChanges)
{
    Handle({33});
    // Subtype 33 is up on the second joystick, so y = 0 would raise it if the joystick were known
    // to be present.
    g_FakeJoysticks[1] = {false, false, 32768, 0, 0};
    EXPECT_TRUE(Step().empty());
    g_FakeJoysticks[1].present = true;
    EXPECT_TRUE(Step().empty());
    Joystick_Probe();
    EXPECT_EQ(Step(), std::vector<int32_t>{33});
}

TEST_F(JoystickTest, AGameWithoutJoystickEventsNeverCallsTheInterface)
{
    // These subtypes lie just outside the two blocks or in the gaps between directions and
    // buttons.
    Handle({0, 15, 20, 29, 30, 35, 44});
    g_FakeJoysticks[0] = {true, false, 0, 0, 0xFF};
    EXPECT_TRUE(Step().empty());
    Joystick_Probe();
    EXPECT_TRUE(Step().empty());
    // The count includes probes, so even the explicit Joystick_Probe made no call.
    EXPECT_EQ(g_FakeJoystickCalls, 0);
}

TEST_F(JoystickTest, NoDirectInputSwitchesTheEventsOff)
{
    Handle({16});
    Runner_ParseCommandLine("run.exe -nodirectinput");
    // Far left would raise subtype 16 without the switch, so the empty step is down to the option.
    g_FakeJoysticks[0] = {true, false, 0, 0, 0};
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(g_FakeJoystickCalls, 0);
}

}  // namespace
