// The debug controls of the misc family: printed messages, overlay switches, debug_event options, the collector switches and the game speed.
#include "BuiltinCall.h"
#include "Harness/ChildProcess.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScratchFolder.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugOptions.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/DS/DsStore.h"
#include "Files/Builtins/DebugBuiltins.h"
#include "Files/Builtins/MiscFamily.h"
#include "Files/Run/GameSpeed.h"
#include "Win32/CrashHandler.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Undef;
using builtin_test::Value;

// Drains the debugger's queue one event at a time and joins each category and text, so category 1
// with text "7" becomes "1:7". Because the queue is left empty, two calls in one test see separate
// events.
std::vector<std::string> TakeEvents()
{
    std::vector<std::string> events;
    int32_t category = 0;
    char text[4096];
    while (Debug_TakeEvent(&category, text, sizeof text)) {
        events.push_back(std::to_string(category) + ":" + text);
    }
    return events;
}

// Converts through RValue_ToReal instead of reading the real field, so a bool or int64 result can
// be compared with a plain number too.
double Real(const Value& value)
{
    return RValue_ToReal(&value.value);
}

// Whether a struct result has the member.
bool HasMember(const Value& value, const char* name)
{
    return value.value.Kind() == KIND_OBJECT && value.value.obj != nullptr && value.value.obj->HasVar(name);
}

// Reads a member as a number. A missing member gives -12345.0 rather than 0, so an expectation
// such as "mpGridCount is 0" or "usedMem is at least 0" fails when the member is absent.
double Member(const Value& value, const char* name)
{
    // HasMember comes first because the lookup goes through the object pointer, which holds a
    // struct only when the value's kind says so.
    RValue* member = HasMember(value, name) ? value.value.obj->FindVarByName(name) : nullptr;
    return member != nullptr ? RValue_ToReal(member) : -12345.0;
}

// Splits every Output call of a console into its own piece.
class PieceConsole : public tagIConsole {
public:
    // The old console is stored before the body puts this object in its place. Two of these on the
    // same console must therefore end in reverse order, or the wrong one is put back.
    explicit PieceConsole(tagIConsole** console) : m_console(console), m_previous(*console) { *console = this; }
    ~PieceConsole() override { *m_console = m_previous; }
    // Stores one entry per call. ConsoleCapture users compare the joined text, while this class
    // keeps the borders between calls, which is what the splitting test needs.
    void Output(const char* format, ...) override
    {
        va_list list;
        va_start(list, format);
        // Holds the longest line the tests expect, 1,024 characters and a line break, with room to
        // spare; vsnprintf would cut anything longer than the buffer.
        char buffer[4096];
        vsnprintf(buffer, sizeof buffer, format, list);
        va_end(list);
        pieces.emplace_back(buffer);
    }
    std::vector<std::string> pieces;

private:
    // The address of the global console pointer, not the console itself, so that the destructor
    // can write the old value back.
    tagIConsole** m_console;
    tagIConsole* m_previous;
};

// Gives each test the misc family alone in the function table and an open, empty event queue. The
// switches under test are process-wide globals, so both ends of a test reset them.
class DebugBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Emptying the table first keeps the family's rows from being added behind rows that an
        // earlier test registered.
        Function_FreeAll();
        Function_Misc_Register();
        Debug_ClearEvents();
        // The debugger's events are queued as while a debugger link exists.
        Debug_SetEventQueueOpen(true);
        g_DebugOverlayState = DebugOverlayState{};
    }
    // Puts back each global a test may have switched: the trace, bad reference, break, warning and
    // activation flags, the collector's state and the game speed. A test that adds another global
    // switch has to reset it here, or it leaks into the tests that follow.
    void TearDown() override
    {
        Debug_SetEventQueueOpen(false);
        Debug_ClearEvents();
        g_DebugOverlayState = DebugOverlayState{};
        GC_ResetState();
        GameSpeed_Reset(&g_GameSpeed);
        g_VMTrace = false;
        g_VMIgnoreBadReferences = false;
        Debug_SetBreakOnError(false);
        VM_SetWarningsAsErrors(false);
        Debug_SetActivationLogging(false);
        Function_FreeAll();
    }
};

// The text has 1023 + 1023 + 454 = 2,500 characters, each part with its own letter, so a piece cut
// at the wrong place shows up as mixed letters. Only the last piece carries the line break.
TEST_F(DebugBuiltinsTest, LongTextsArePrintedInPiecesAndQueuedWhole)
{
    const std::string text = std::string(1023, 'a') + std::string(1023, 'b') + std::string(454, 'c');
    {
        // Lives in its own block so that the real console is back before the second PieceConsole
        // further down takes its place.
        PieceConsole console(&ReleaseConsole);
        CallBuiltin("show_debug_message", {Str(text.c_str())});
        EXPECT_EQ(console.pieces, (std::vector<std::string>{std::string(1023, 'a'), std::string(1023, 'b'),
                                                             std::string(454, 'c') + "\n"}));
    }
    // The debugger queue keeps the start of the whole text.
    const std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    // Compares just as many characters as the event has, so the test asks for a prefix of "1:"
    // plus the text and does not fix where the queue cuts it.
    EXPECT_EQ(("1:" + text).compare(0, events[0].size(), events[0]), 0);
    // Exactly 1,024 characters is one line; 1,025 is a piece and a one-character rest.
    PieceConsole console(&ReleaseConsole);
    CallBuiltin("show_debug_message", {Str(std::string(1024, 'x').c_str())});
    CallBuiltin("show_debug_message", {Str(std::string(1025, 'y').c_str())});
    // A text is split once it is longer than 1,024 characters, but each piece then takes 1,023.
    // For 1,025 characters that leaves 1,025 - 1,023 = 2, hence "yy" in the last line.
    EXPECT_EQ(console.pieces,
              (std::vector<std::string>{std::string(1024, 'x') + "\n", std::string(1023, 'y'), "yy\n"}));
}

// Placeholders are filled when a string comes first and more arguments follow. A number in front
// prints alone and drops the rest, so 7 and 8 give "7", and a lone "plain {0}" keeps its braces.
// The _ext form takes its values from an array, where "{1}-{0}" over 1 and "z" gives "z-1".
TEST_F(DebugBuiltinsTest, MessagesFillTemplatesOnlyFromAStringFirstArgument)
{
    ConsoleCapture console(&ReleaseConsole);
    CallBuiltin("show_debug_message", {Str("hp {0} of {1}"), Num(3), Str("ten")});
    CallBuiltin("show_debug_message", {Num(7), Num(8)});
    CallBuiltin("show_debug_message", {Str("plain {0}")});
    CallBuiltin("show_debug_message_ext", {Str("{1}-{0}"), Array({Num(1), Str("z")})});
    EXPECT_EQ(console.Text(), "hp 3 of ten\n7\nplain {0}\nz-1\n");
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"1:hp 3 of ten", "1:7", "1:plain {0}", "1:z-1"}));
}

// Each call has exactly one argument of the wrong kind, so the message must name that argument's
// index. The empty console at the end shows that a refused call prints nothing.
TEST_F(DebugBuiltinsTest, MessageExtRefusesWrongKinds)
{
    ConsoleCapture console(&ReleaseConsole);
    ScriptErrorCapture errors;
    CallBuiltin("show_debug_message_ext", {Num(1), Array({})});
    EXPECT_EQ(errors.LastError(), "show_debug_message_ext :: argument 0 is not a string");
    CallBuiltin("show_debug_message_ext", {Str("x"), Num(2)});
    EXPECT_EQ(errors.LastError(), "show_debug_message_ext :: argument 1 is not an array");
    EXPECT_EQ(console.Text(), "");
}

// The arguments are, in order: open, windows, scale, alpha, gamepad navigation and gamepad index.
// Scale 10 is held to 4 and 0.1 to 0.5, alpha -3 is held to 0, and gamepad 2.7 loses its fraction
// and becomes 2.
TEST_F(DebugBuiltinsTest, OverlaySwitchesSetTheirBitsAndClampValues)
{
    CallBuiltin("show_debug_overlay", {Num(1), Undef(), Num(10), Num(-3), Num(0), Num(2.7)});
    // A reference, not a copy: the checks after each later call read the state as that call left
    // it.
    const DebugOverlayState& overlay = g_DebugOverlayState;
    EXPECT_EQ(overlay.flags, DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW);
    EXPECT_EQ(overlay.collapsed, DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW);
    EXPECT_EQ(overlay.scale, 4.0f);
    EXPECT_EQ(overlay.alpha, 0.0f);
    EXPECT_FALSE(overlay.gamepadNavigation);
    EXPECT_EQ(overlay.navigationGamepad, 2);
    EXPECT_EQ(CallBuiltin("is_debug_overlay_open", {}).value.Kind(), KIND_BOOL);
    EXPECT_TRUE((Real(CallBuiltin("is_debug_overlay_open", {})) != 0.0));

    // Closing keeps the windows word; a later call without the optional values resets the gamepad ones.
    CallBuiltin("show_debug_overlay", {Num(0), Num(0), Num(0.1)});
    // Opening and closing touch the open bit alone, so the FPS window's bit outlives the close.
    // The second argument, now 0, shows in the collapsed word instead, which drops its FPS bit.
    EXPECT_EQ(overlay.flags, DEBUG_OVERLAY_FPS_WINDOW);
    EXPECT_EQ(overlay.collapsed, DEBUG_OVERLAY_OPEN);
    EXPECT_EQ(overlay.scale, 0.5f);
    EXPECT_TRUE(overlay.gamepadNavigation);
    EXPECT_EQ(overlay.navigationGamepad, DEBUG_OVERLAY_ANY_GAMEPAD);
    EXPECT_FALSE((Real(CallBuiltin("is_debug_overlay_open", {})) != 0.0));

    // Asking for the log also opens the overlay, and switching it off clears both bits, leaving
    // the FPS window's bit as it was.
    CallBuiltin("show_debug_log", {Num(1)});
    EXPECT_EQ(overlay.flags, DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW | DEBUG_OVERLAY_LOG_WINDOW);
    CallBuiltin("show_debug_log", {Num(0)});
    EXPECT_EQ(overlay.flags, DEBUG_OVERLAY_FPS_WINDOW);
}

// An option is recognised when the given name starts with it, so "VMTraceOnAndMore" acts as
// "VMTraceOn". A name that is too short or in other case changes nothing, yet still returns a
// struct and is queued as a message.
TEST_F(DebugBuiltinsTest, DebugEventMatchesOptionsByTheirPrefixes)
{
    struct Case {
        const char* name;
        bool trace;
        bool ignoreBadRefs;
        bool threadedGC;
    };
    // Each row starts from trace off, bad references reported and the threaded collector on.
    const Case cases[] = {
        {"VMTraceOn", true, false, true},
        {"VMTraceOnAndMore", true, false, true},
        {"VMTraceOff", false, false, true},
        {"VMTraceO", false, false, true},  // shorter than both: no option
        {"VMBadRefsIgnore", false, true, true},
        {"VMBadRefsCrash", false, false, true},
        {"MultithreadGCOff", false, false, false},
        {"MultithreadGCOn", false, false, true},
        {"vmtraceon", false, false, true},  // case counts
    };
    // The three switches are set back before each row, as a row states the full outcome and not
    // just its own change.
    for (const Case& c : cases) {
        g_VMTrace = false;
        g_VMIgnoreBadReferences = false;
        GC_GetState().threadedRequested = true;
        const Value result = CallBuiltin("debug_event", {Str(c.name)});
        EXPECT_EQ(result.value.Kind(), KIND_OBJECT) << c.name;
        EXPECT_EQ(g_VMTrace, c.trace) << c.name;
        EXPECT_EQ(g_VMIgnoreBadReferences, c.ignoreBadRefs) << c.name;
        EXPECT_EQ(GC_GetState().threadedRequested, c.threadedGC) << c.name;
        // Taking the events here also empties the queue, so the next row finds its own event
        // alone.
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{std::string("1:") + c.name}) << c.name;
    }
    // These three switches are checked after all calls, which also shows that one does not undo
    // another. TearDown turns them off again.
    CallBuiltin("debug_event", {Str("BreakOnError")});
    CallBuiltin("debug_event", {Str("ErrorOnWarning")});
    CallBuiltin("debug_event", {Str("DebugActivation")});
    EXPECT_TRUE(Debug_BreakOnError());
    EXPECT_TRUE(VM_AreWarningsAsErrors());
    EXPECT_TRUE(Debug_ActivationLogging());
}

// The struct's members depend on the option: each known one adds its own, and an unknown name
// returns a struct without variables.
TEST_F(DebugBuiltinsTest, DebugEventFillsItsStruct)
{
    const Value memory = CallBuiltin("debug_event", {Str("DumpMe")});
    EXPECT_TRUE(HasMember(memory, "totalUsed"));
    // Read from the process's counters (Wine may report 0 private bytes), not the failure value.
    EXPECT_GE(Member(CallBuiltin("debug_event", {Str("GetUsedMem")}), "usedMem"), 0.0);
    const Value nothing = CallBuiltin("debug_event", {Str("NoSuchOption")});
    EXPECT_EQ(nothing.value.obj->VariableCount(), 0);

    // Starts the data structure store afresh, so the two lists get the indices 0 and 1. That is
    // why the count is 2 while the highest index is 1.
    DS_ResetStoreForTests();
    CreateDsList();
    CreateDsList();
    {
        ConsoleCapture console(&DebugConsole);
        // A second argument of 1 keeps the report off the debug console while the struct is filled
        // as usual. Without that argument, as in the call further down, the same counts are
        // printed.
        const Value quiet = CallBuiltin("debug_event", {Str("ResourceCounts"), Num(1)});
        EXPECT_EQ(Member(quiet, "listCount"), 2.0);
        EXPECT_EQ(Member(quiet, "listMaxIndex"), 1.0);
        EXPECT_EQ(Member(quiet, "mpGridCount"), 0.0);
        EXPECT_TRUE(HasMember(quiet, "timelineCount"));
        EXPECT_EQ(console.Text(), "");
    }
    ConsoleCapture console(&DebugConsole);
    CallBuiltin("debug_event", {Str("ResourceCounts")});
    EXPECT_TRUE(console.Contains("Resource Counts\nDS Lists: 2 (Max Index 1 Allocated Size ")) << console.Text();
    EXPECT_TRUE(console.Contains("Timelines: 0\n")) << console.Text();
    DS_ResetStoreForTests();
}

// Runs in a process of its own, because the option ends the process it is called in. The closing
// return of 0 is reached only if no crash happened, and the parent tells the two apart by the exit
// code.
TEST_CHILD(DebugEventCrashNow)
{
    char folder[MAX_PATH] = "";
    GetEnvironmentVariableA("TANDREL_CRASH_NOW_DUMPS", folder, MAX_PATH);
    // The crash handler has to be in place before the option is called, with the dump folder that
    // the parent passed through the environment.
    Win32_InstallCrashHandling(false, folder);
    Function_Misc_Register();
    CallBuiltin("debug_event", {Str("CrashNow")});
    return 0;
}

TEST(DebugEventCrash, CrashNowGoesThroughTheCrashFilter)
{
    ScratchFolder scratch("crashnow");
    // A child process inherits the environment as it is when started, so the variable is set
    // before the run and removed after it to keep it from later children.
    SetEnvironmentVariableA("TANDREL_CRASH_NOW_DUMPS", scratch.Path().c_str());
    ChildResult child = TestChild_Run("DebugEventCrashNow");
    SetEnvironmentVariableA("TANDREL_CRASH_NOW_DUMPS", nullptr);
    EXPECT_EQ(child.exitCode, 1u) << child.output;
    EXPECT_NE(child.output.find("Exception happened code=e0d0c0de"), std::string::npos) << child.output;
}

TEST_F(DebugBuiltinsTest, CollectorSwitchesAndStatistics)
{
    CallBuiltin("gc_enable", {Num(0)});
    EXPECT_EQ(Real(CallBuiltin("gc_is_enabled", {})), 0.0);
    CallBuiltin("gc_enable", {Num(1)});
    EXPECT_EQ(Real(CallBuiltin("gc_is_enabled", {})), 1.0);
    // A negative target is stored as given and comes back as a 64-bit integer, so the kind is
    // checked along with the value.
    CallBuiltin("gc_target_frame_time", {Num(-250)});
    const Value target = CallBuiltin("gc_get_target_frame_time", {});
    EXPECT_EQ(target.value.Kind(), KIND_INT64);
    EXPECT_EQ(target.value.i64, -250);
    // The call leaves a request and a generation in the collector's state, and both can still be
    // read after it returns.
    CallBuiltin("gc_collect", {});
    EXPECT_TRUE(GC_GetState().collectRequested);
    EXPECT_EQ(GC_GetState().currentGeneration, DEBUG_GC_COLLECT_GENERATION);

    const Value stats = CallBuiltin("gc_get_stats", {});
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected"}) {
        EXPECT_TRUE(HasMember(stats, name)) << name;
    }
    EXPECT_EQ(Member(stats, "num_generations"), 5.0);
    RValue* live = stats.value.obj->FindVarByName("num_objects_in_generation");
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->Kind(), KIND_ARRAY);
    EXPECT_EQ(live->arr->length, 5);
    // The result struct itself is a live collected object of some generation.
    double total = 0.0;
    // Adds up all five generations, since the test does not know in which of them the new struct
    // is counted.
    for (int32_t g = 0; g < 5; ++g) total += RValue_ToReal(&live->arr->elements[g]);
    EXPECT_GE(total, 1.0);
}

// Kind 0 is frames per second and kind 1 microseconds per frame: 1,000,000 / 50 = 20,000, and
// setting 10,000 microseconds gives 100 frames. An unknown kind such as 7 changes nothing.
TEST_F(DebugBuiltinsTest, GameSpeedKinds)
{
    GameSpeed_SetFixed(&g_GameSpeed, true);
    CallBuiltin("game_set_speed", {Num(50), Num(0)});
    EXPECT_EQ(Real(CallBuiltin("game_get_speed", {Num(0)})), 50.0);
    EXPECT_EQ(Real(CallBuiltin("game_get_speed", {Num(1)})), 20000.0);
    CallBuiltin("game_set_speed", {Num(10000), Num(1)});
    EXPECT_EQ(Real(CallBuiltin("game_get_speed", {Num(0)})), 100.0);
    CallBuiltin("game_set_speed", {Num(60), Num(7)});
    EXPECT_EQ(Real(CallBuiltin("game_get_speed", {Num(0)})), 100.0);
    // Zero is accepted as a speed, whereas a negative one raises an error and leaves the stored 0
    // in place.
    CallBuiltin("game_set_speed", {Num(0), Num(0)});
    EXPECT_EQ(g_GameSpeed.configuredSpeed.load(), 0.0);
    ScriptErrorCapture errors;
    CallBuiltin("game_set_speed", {Num(-1), Num(0)});
    EXPECT_EQ(errors.LastError(), "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(g_GameSpeed.configuredSpeed.load(), 0.0);
}

}  // namespace
