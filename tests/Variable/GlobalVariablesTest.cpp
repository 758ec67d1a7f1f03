// The global variables: script arguments, constants, room and views with and without a room, score, lives and health, captions, errors and folders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/Run_Command.h"
#include "Variable/VariableTestSupport.h"

namespace {

// Gives a visible placeholder for a value of another kind or a null text, since building a
// std::string from a null pointer is undefined. A wrong kind then shows up as a readable mismatch.
std::string Text(const RValue& value)
{
    const char* text = value.Kind() == KIND_STRING ? RValue_StringText(&value) : nullptr;
    return text != nullptr ? text : "<not a string>";
}

// Lets a NaN be checked by its exact pattern, as a NaN never compares equal to itself. The memcpy
// reads the double's bytes without breaking the aliasing rules.
uint64_t Bits(const RValue& value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value.real, sizeof bits);
    return bits;
}

// The running call's frame with the given arguments, for as long as it lives.
class ScopedCall {
public:
    // The frame keeps a pointer to the caller's array, not a copy, so the array must outlive this
    // object. That also lets a test see script writes directly in its own array.
    ScopedCall(RValue* arguments, int32_t count) : m_saved(g_VMCurrentFrame)
    {
        m_frame.arguments = arguments;
        m_frame.argumentCount = count;
        g_VMCurrentFrame = &m_frame;
    }
    // Puts back whatever frame was current before, so nested scopes unwind correctly when they end
    // in reverse order.
    ~ScopedCall() { g_VMCurrentFrame = m_saved; }
    // The global points at the frame inside this object. A copy would have its own frame and would
    // restore the saved pointer a second time.
    ScopedCall(const ScopedCall&) = delete;
    ScopedCall& operator=(const ScopedCall&) = delete;

private:
    VMFrame m_frame{};
    VMFrame* m_saved;
};

// No current room while it lives.
class ScopedNoRoom {
public:
    // The initialiser list runs before the body, so the room is saved before the pointer is
    // cleared.
    ScopedNoRoom() : m_saved(Run_CurrentRoom) { Run_CurrentRoom = nullptr; }
    ~ScopedNoRoom() { Run_CurrentRoom = m_saved; }
    ScopedNoRoom(const ScopedNoRoom&) = delete;
    ScopedNoRoom& operator=(const ScopedNoRoom&) = delete;

private:
    // Not owned: the room itself stays alive and only the global pointer changes.
    CRoom* m_saved;
};

using GlobalVariablesTest = VariableGlobalsTest;

TEST_F(GlobalVariablesTest, ArgumentsReadOnlyWhatWasPassed)
{
    RValue arguments[2] = {RValue_MakeReal(4), RValue_MakeReal(9)};
    ScopedCall call(arguments, 2);
    EXPECT_EQ(GetReal("argument_count", nullptr), 2);
    EXPECT_EQ(GetReal("argument1", nullptr), 9);
    EXPECT_EQ(GetReal("argument", nullptr, 0), 4);
    // A numbered argument past the count quietly reads as undefined, while the indexed form below
    // fails and reports an error for the same slot.
    EXPECT_EQ(Get("argument2", nullptr).Kind(), KIND_UNDEFINED);
    bool ok = true;
    Get("argument", nullptr, 2, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_errors->LastError(), "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(GetReal("argument_relative", nullptr), 0);
}

TEST_F(GlobalVariablesTest, ArgumentWritesPastThePassedOnesFail)
{
    RValue arguments[2] = {RValue_MakeReal(4), RValue_MakeReal(9)};
    ScopedCall call(arguments, 2);
    EXPECT_TRUE(SetReal("argument1", nullptr, 11));
    // The write lands in the array handed to ScopedCall, so the test looks there and not at a
    // second read.
    EXPECT_EQ(arguments[1].real, 11);
    EXPECT_TRUE(SetReal("argument", nullptr, 12, 0));
    EXPECT_EQ(arguments[0].real, 12);
    // Slots 2 and up were never passed: nothing past the array is written.
    EXPECT_FALSE(SetReal("argument5", nullptr, 1));
    // The indexed form has the same limit as the numbered one: with two arguments passed, index 15
    // is refused and both slots keep their values.
    EXPECT_FALSE(SetReal("argument", nullptr, 3, 15));
    EXPECT_EQ(arguments[0].real, 12);
    EXPECT_EQ(arguments[1].real, 11);
}

TEST_F(GlobalVariablesTest, ConstantsHaveTheirBits)
{
    // A full exponent with the top fraction bit set is a quiet NaN with a clear sign. Infinity has
    // the same exponent and an empty fraction.
    EXPECT_EQ(Bits(Get("NaN", nullptr)), 0x7FF8000000000000ull);
    EXPECT_EQ(Bits(Get("infinity", nullptr)), 0x7FF0000000000000ull);
    RValue invalid = Get("pointer_invalid", nullptr);
    EXPECT_EQ(invalid.Kind(), KIND_PTR);
    // The invalid pointer has all its bits set, which reads as -1 through the signed 64-bit
    // member.
    EXPECT_EQ(invalid.i64, -1);
    EXPECT_EQ(Get("pointer_null", nullptr).ptr, nullptr);
    EXPECT_EQ(Get("undefined", nullptr).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(GetReal("webgl_enabled", m_self), 1);
    EXPECT_EQ(GetReal("transition_steps", nullptr), 0);
}

TEST_F(GlobalVariablesTest, ViewsOfTheRoom)
{
    // Cleared first, so that the 320 read back can only come from the write.
    m_room->views[2]->portWidth = 0;
    EXPECT_TRUE(SetReal("view_wport", nullptr, 320.5, 2));
    EXPECT_EQ(GetReal("view_wport", nullptr, 2), 320);
    EXPECT_TRUE(SetReal("view_visible", nullptr, 1, 2));
    EXPECT_EQ(GetReal("view_visible", nullptr, 2), 1);
    EXPECT_TRUE(SetReal("view_camera", nullptr, 4, 2));
    EXPECT_EQ(GetReal("view_camera", nullptr, 2), 4);
    EXPECT_TRUE(Set("view_surface_id", nullptr, RValue_MakeRef(0x8000004, 6), 2));
    // The reference type and the index both go into the payload, so this single comparison checks
    // the two together.
    EXPECT_EQ(Get("view_surface_id", nullptr, 2).i64, RValue_RefPayload(0x8000004, 6));
    EXPECT_TRUE(SetReal("room_width", nullptr, 1000.5));
    EXPECT_EQ(GetReal("room_width", nullptr), 1000);
    EXPECT_EQ(GetReal("instance_count", nullptr), 1);
    EXPECT_EQ(Get("instance_id", nullptr, 0).i64, RValue_RefPayload(0x4000001, m_self->id));
    // The room holds one instance, so index 1 is past the end. It gives a reference to -4 without
    // an error, and so does the negative index below.
    EXPECT_EQ(Get("instance_id", nullptr, 1).i64, RValue_RefPayload(0x4000001, -4));
    EXPECT_EQ(Get("instance_id", nullptr, -1).i64, RValue_RefPayload(0x4000001, -4));
}

TEST_F(GlobalVariablesTest, WithoutARoomViewsReadMinusOneAndIgnoreWrites)
{
    ScopedNoRoom noRoom;
    for (const char* name : {"room_width", "room_persistent", "view_enabled", "view_current", "view_xview",
                             "view_hport", "view_object", "instance_count"}) {
        EXPECT_EQ(GetReal(name, nullptr), -1) << name;
    }
    // Not every view variable falls back to -1: the camera reads 0, the surface is a reference to
    // -1, an instance is a reference to -4 and the caption is empty.
    EXPECT_EQ(GetReal("view_camera", nullptr), 0);
    EXPECT_EQ(Get("view_surface_id", nullptr).i64, RValue_RefPayload(0x8000004, -1));
    EXPECT_EQ(Get("instance_id", nullptr, 0).i64, RValue_RefPayload(0x4000001, -4));
    EXPECT_EQ(Text(Get("room_caption", nullptr)), "");
    for (const char* name : {"view_xview", "view_camera", "room_width", "room_caption"}) {
        // A write without a room still reports success. The value is dropped, and the final check
        // makes sure that no error was recorded.
        EXPECT_TRUE(SetReal(name, nullptr, 5)) << name;
    }
    EXPECT_TRUE(Set("view_surface_id", nullptr, RValue_MakeRef(0x8000004, 2)));
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(GlobalVariablesTest, RoomSpeedRefusesWhatRoundsToZeroOrLess)
{
    GameSpeed_SetFixed(&g_GameSpeed, true);
    struct Case {
        double assigned;
        bool accepted;
    };
    // The test is on the rounded value: 0.4 becomes 0 and is refused, 0.6 becomes 1 and is
    // accepted. NaN is refused as well.
    for (const Case c : {Case{0, false}, Case{0.4, false}, Case{-3, false}, Case{std::nan(""), false},
                         Case{0.6, true}, Case{45, true}}) {
        m_errors->Clear();
        // Puts the speed back to 30 on every pass, so a refused write can be told from one that
        // changed the value.
        GameSpeed_SetFPS(&g_GameSpeed, 30);
        EXPECT_EQ(SetReal("room_speed", nullptr, c.assigned), c.accepted) << c.assigned;
        // Rounding only decides whether the value is accepted. What is stored is the unrounded
        // number, so 0.6 reads back as 0.6.
        EXPECT_EQ(GetReal("room_speed", nullptr), c.accepted ? c.assigned : 30) << c.assigned;
        EXPECT_EQ(m_errors->LastError(), c.accepted ? "" : "Trying to set the room speed to a value <= 0.");
    }
    // g_GameSpeed is global, so it has to be reset or the last speed would carry over into later
    // tests.
    GameSpeed_Reset(&g_GameSpeed);
}

TEST_F(GlobalVariablesTest, TransitionKindAlwaysGoesBackToZero)
{
    // The assignment is accepted without an error, but the value does not stay.
    EXPECT_TRUE(SetReal("transition_kind", nullptr, 2));
    EXPECT_EQ(GetReal("transition_kind", nullptr), 0);
}

TEST_F(GlobalVariablesTest, NoMoreEventsRunOnTheCrossingOnly)
{
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_NO_MORE_LIVES);
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_NO_MORE_HEALTH);
    struct Case {
        const char* name;
        double from;
        double to;
        size_t events;
    };
    // An event runs only when a value goes from above zero to zero or below. Lives are whole
    // numbers, so 1 -> 0.4 becomes 0 and fires. Health keeps its fraction, so 10 -> 0.4 stays
    // above zero and does not.
    const Case cases[] = {
        {"lives", 3, 0, 1},   {"lives", 0, 0, 0},    {"lives", -1, -1, 0}, {"lives", 1, 0.4, 1},
        {"lives", 1, 2, 0},   {"health", 100, 0, 1}, {"health", 0.5, -2, 1}, {"health", 0, -5, 0},
        {"health", 10, 0.4, 0},
    };
    for (const Case& c : cases) {
        SetReal(c.name, nullptr, c.from);
        // Setting the starting value may itself cross zero, so the notes are cleared after it and
        // only the second write is counted.
        g_eventNotes.clear();
        SetReal(c.name, nullptr, c.to);
        EXPECT_EQ(g_eventNotes.size(), c.events) << c.name << " " << c.from << " -> " << c.to;
    }
    SetReal("lives", nullptr, 2.5);
    EXPECT_EQ(GetReal("lives", nullptr), 2);
}

TEST_F(GlobalVariablesTest, CaptionsAndErrorTextsTakeTheTextFormOfAnyValue)
{
    EXPECT_TRUE(Set("caption_score", nullptr, Variable_TestString("Points: ")));
    EXPECT_EQ(Text(Get("caption_score", nullptr)), "Points: ");
    // A number is turned into text when it is assigned to a caption, and a whole one has no
    // decimals: 5 becomes "5".
    EXPECT_TRUE(SetReal("caption_lives", nullptr, 5));
    EXPECT_EQ(Text(Get("caption_lives", nullptr)), "5");
    EXPECT_TRUE(SetReal("error_last", nullptr, 12));
    EXPECT_EQ(Text(Get("error_last", nullptr)), "12");
    EXPECT_TRUE(Set("error_last", nullptr, Variable_TestString("broke")));
    EXPECT_EQ(Text(Get("error_last", nullptr)), "broke");
}

TEST_F(GlobalVariablesTest, ErrorOccurredReadsItsValueByTheNumberRule)
{
    struct Case {
        RValue value;
        double occurred;
    };
    // Here 0.5 already counts as true and 0.4 as false. Strings are read as numbers first, so "0"
    // is false even though it is not empty.
    for (Case c : {Case{RValue_MakeReal(0.5), 1}, Case{RValue_MakeReal(0.4), 0}, Case{Variable_TestString("1"), 1},
                   Case{Variable_TestString("0"), 0}}) {
        EXPECT_TRUE(Set("error_occurred", nullptr, c.value));
        EXPECT_EQ(GetReal("error_occurred", nullptr), c.occurred);
    }
}

TEST_F(GlobalVariablesTest, KeyboardLastCharKeepsTheFirstByte)
{
    // One character in UTF-8 but two bytes, C3 and A9. Only the first is kept, so the stored value
    // is not a whole character.
    EXPECT_TRUE(Set("keyboard_lastchar", nullptr, Variable_TestString("\xC3\xA9")));
    // The cast is needed because C3 is -61 as a signed byte, while a plain 0xC3 would be 195 and
    // never match.
    EXPECT_EQ(IO_GetLastChar(), static_cast<int8_t>('\xC3'));
    EXPECT_TRUE(Set("keyboard_lastchar", nullptr, Variable_TestString("q")));
    EXPECT_EQ(Text(Get("keyboard_lastchar", nullptr)), "q");
    EXPECT_TRUE(SetReal("keyboard_lastchar", nullptr, 65));  // not a string: nothing changes
    EXPECT_EQ(Text(Get("keyboard_lastchar", nullptr)), "q");
}

TEST_F(GlobalVariablesTest, FoldersEndWithASeparator)
{
    struct Case {
        const char* gamePath;
        const char* working;
    };
    // The path is cut after its last forward slash, and backslashes are used only when there is
    // none, so C:/a\b\data.win gives C:/. With no separator, or only one at the very start, the
    // result is a single backslash.
    for (const Case c : {Case{"C:\\games\\g\\data.win", "C:\\games\\g\\"}, Case{"C:/games/g/data.win", "C:/games/g/"},
                         Case{"data.win", "\\"}, Case{"/data.win", "\\"}, Case{"C:/a\\b\\data.win", "C:/"}}) {
        LoadSave_SetGamePath(c.gamePath);
        EXPECT_EQ(Text(Get("working_directory", nullptr)), c.working) << c.gamePath;
    }
    LoadSave_Reset();
    const std::string program = Text(Get("program_directory", nullptr));
    // Fatal on purpose, since calling back() on an empty string is undefined.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '\\');
    EXPECT_EQ(Text(Get("game_display_name", nullptr)), "Made with Tandrel");
}

TEST_F(GlobalVariablesTest, FrameDeviceAndEventStateAreReadWhereTheyLive)
{
    // A reference to the live clock, so the writes below reach the variables. The copy after it is
    // what restores the clock later.
    RunClock& clock = Run_GetClock();
    const RunClock savedClock = clock;
    clock.deltaTime = 16667;
    clock.fps = 59;
    {
        // fps_real is the overlay's real rate: a frame of 20 ms between its begin and end.
        static int64_t now = 1000;
        // Because now is static, the lambdas can use it without a capture, and only lambdas
        // without captures convert to plain function pointers.
        static const TimeTestHook hook{[] { return now; }, [](int64_t, bool) {}};
        ScopedHook<const TimeTestHook*> time(&Time_SetTestHook, &hook);
        DebugView_BeginFrame();
        // The clock counts microseconds, so 20000 is 20 ms, and 1 / 0.02 s gives the 50 expected
        // below.
        now += 20000;
        DebugView_EndFrame(0);
        EXPECT_EQ(GetReal("fps_real", nullptr), 50);
        // Drops the made-up frame while the test clock is still installed. The hook itself goes at
        // the end of this block.
        DebugView_ResetFrameForTest();
    }
    EXPECT_EQ(GetReal("delta_time", m_self), 16667);
    EXPECT_EQ(GetReal("fps", nullptr), 59);
    clock = savedClock;

    GraphicsDevice& device = GR_D3D_Device();
    const uint32_t savedMask = device.multisampleMask;
    device.multisampleMask = 2 | 4 | 8;
    // The variable is the mask itself, 2 + 4 + 8 = 14, and not the highest level or the number of
    // levels.
    EXPECT_EQ(GetReal("display_aa", m_self), 14);
    device.multisampleMask = savedMask;

    // Copied by value, because the slot behind the pointer is about to be overwritten.
    const int32_t savedSlot = *Async_LoadSlot();
    *Async_LoadSlot() = 5;
    EXPECT_EQ(Get("async_load", m_self).i64, RValue_RefPayload(0x2000002, 5));
    *Async_LoadSlot() = savedSlot;
    EXPECT_EQ(Get("event_data", m_self).i64, RValue_RefPayload(0x2000002, -1));

    // Stays in force until the test ends, so all four event reads below see this event.
    CurrentEventScope event(CurrentEvent{EVENT_OTHER, EVENT_OTHER_NO_MORE_HEALTH, 0});
    EXPECT_EQ(GetReal("event_type", nullptr), EVENT_OTHER);
    EXPECT_EQ(GetReal("event_number", nullptr), EVENT_OTHER_NO_MORE_HEALTH);
    EXPECT_EQ(Get("event_object", nullptr).i64, RValue_RefPayload(0x1000000, 0));
    EXPECT_EQ(GetReal("event_action", nullptr), 0);
}

}  // namespace
