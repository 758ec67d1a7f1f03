// Error reports: framing by event, object and script position; thrown on the main thread, shown and logged elsewhere; dialogs, -noerrors, headless, warnings and suppression.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Run/ErrorFraming.h"
#include "Win32/ErrorReportDialog.h"
#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/StackTrace.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/IO/InputClear.h"
#include "Files/Object/CObject.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"
#include "Files/Support/ScopedHook.h"
#include "Platform/MemoryManager.h"
#include "Harness/ScriptErrorCapture.h"
#include "Win32/MainWindow.h"
#include "Win32/Win32Messages.h"

#include <windows.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks how script errors are framed, raised, shown, logged and suppressed, by putting the
// interpreter's global error state into a known shape and reading back what an error leaves
// behind. An error raised on the test's own thread arrives as a KVTDLException, so those cases
// inspect the struct it carries. Errors from a worker thread or through Error_Show return to the
// caller, so those cases read the captured console or debugger text, the abort flag and the
// pending room. The fixture adds one object and an asset name reader to the reset state of its
// base; the dialog text cases need neither.
const std::string kRule = "___________________________________________";

const char* AssetNames(uint32_t tag, int32_t index)
{
    if (tag == 0x01000003 && index == 2) {
        return "rm_two";
    }
    if (tag == 0x01000007 && index == 1) {
        return "tl_intro";
    }
    return nullptr;
}

class ErrorReportTest : public ErrorsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it initialises the interpreter and resets the state
        // that the steps below build on.
        ErrorsTest::SetUp();
        Object_Init();
        // The events in these tests name their object by index 3, so the definition needs this
        // very index for obj_player to appear in a header.
        auto* player = new CObject(3);
        player->SetName("obj_player");
        Object_AddDefinition(player);
        Value_SetAssetNameReader(&AssetNames);
    }

    void TearDown() override
    {
        // Undoes this fixture's additions in front of the base tear-down. The shader context and
        // room index are global and changed by the header cases, so they go back to neutral values
        // here.
        Value_SetAssetNameReader(nullptr);
        Object_Free();
        Error_SetShaderContext(false, "");
        Run_SetCurrentRoomIndex(-1);
        ErrorsTest::TearDown();
    }

    // The exception VM_Error throws here (the main thread, the script world running).
    static RValue Raised(const char* text)
    {
        try {
            // The text goes in as an argument, not as the format, so percent signs in it stay
            // text.
            VM_Error("%s", text);
        } catch (const KVTDLException& exception) {
            // The exception object ends with the handler, so the value is copied out. The caller
            // owns the copy and must free it.
            RValue value = RValue_MakeUndefined();
            RValue_CopyInit(&value, &exception.Value());
            return value;
        }
        ADD_FAILURE() << "VM_Error returned";
        return RValue_MakeUndefined();
    }
};

TEST_F(ErrorReportTest, TheHeaderNamesTheEventTheObjectAndTheActionNumber)
{
    struct Case {
        const char* name;
        // Filled as type, number within the type, and owner index: {2, 4, 3} reads as alarm 4 of
        // object 3. For a time line the last two are the step and the time line index, so 30 and 1
        // give "step30 of time line tl_intro".
        CurrentEvent event;
        // Counts from zero while the header counts from one: 2 is shown as action number 3.
        int32_t actionCounter;
        bool fragmentShader;
        const char* expected;
    };
    const Case cases[] = {
        {"create", {0, 0, 3}, 0, false, "ERROR in action number 1\nof Create Event for object obj_player:\nboom"},
        {"step, third action", {3, 0, 3}, 2, false,
         "ERROR in action number 3\nof  Step Event0 for object obj_player:\nboom"},
        {"alarm", {2, 4, 3}, 0, false,
         "ERROR in action number 1\nof Alarm Event for alarm 4 for object obj_player:\nboom"},
        {"key press", {9, 65, 3}, 0, false,
         "ERROR in action number 1\nof Key Press Event for A-key Key for object obj_player:\nboom"},
        {"user event", {7, 12, 3}, 0, false,
         "ERROR in action number 1\nof Other Event: User Defined 2 for object obj_player:\nboom"},
        {"asynchronous", {7, 62, 3}, 0, false,
         "ERROR in action number 1\nof Async Event: HTTP for object obj_player:\nboom"},
        {"unknown type", {12, 0, 3}, 0, false,
         "ERROR in action number 1\nof <Unknown Event> for object obj_player:\nboom"},
        {"no object", {8, 0, -1}, 0, false, "ERROR in action number 1\nof Draw Event for object <undefined>:\nboom"},
        {"room creation code", {EVENT_TYPE_ROOM_CREATION, 0, 0}, 0, false,
         "FATAL ERROR in Room Creation Code for room rm_two\n\n\nboom\n"},
        {"vertex shader", {EVENT_TYPE_SHADER_COMPILE, 0, 0}, 0, false,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {"fragment shader", {EVENT_TYPE_SHADER_COMPILE, 0, 0}, 0, true,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {"time line", {EVENT_TYPE_TIMELINE, 30, 1}, 0, false,
         "ERROR in action number 1\nat time step30 of time line tl_intro:\nboom"},
    };
    // The room creation header takes its room from this index, not from the event, whose other
    // fields are 0 in that row. Index 2 is the one AssetNames calls rm_two.
    Run_SetCurrentRoomIndex(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Event_SetCurrent(c.event);
        Event_SetActionCounter(c.actionCounter);
        // Set for every row, so the rows that are not shader events also show that the shader name
        // stays out of their headers.
        Error_SetShaderContext(c.fragmentShader, "sh_glow");
        RValue value = Raised("boom");
        EXPECT_EQ(MemberText(value, "message"), "boom");
        // Without running code the long message is the header alone.
        EXPECT_EQ(MemberText(value, "longMessage"), c.expected);
        // With no code block running there is no position to report, which gives the script
        // "unknown" and line -1.
        EXPECT_EQ(MemberText(value, "script"), "unknown");
        EXPECT_EQ(MemberNumber(value, "line"), -1);
        RValue_Free(&value);
    }
}

TEST_F(ErrorReportTest, RunningCodeAddsItsScriptLineAndSourceAndTheStackLines)
{
    // An object event's code block names its action number at the end of its name.
    CCode* code = Code(PushInt(1) + Call("err_raise", 0) + "ret.v\n", "tdl_Object_obj_player_Step_2");
    static const int32_t kLines[] = {0, 1, 12, 2};  // (offset, line) pairs: the call is on line 2
    code->source = "first line\nsecond line\nthird line\r\nfourth";
    // The size is passed in bytes, not in pairs. The array is static and so outlasts the code
    // block, which lives until TearDown.
    code->lineTable = new VMBuffer(reinterpret_cast<const uint32_t*>(kLines), sizeof kLines, 0, 0, false);
    Event_SetCurrent(CurrentEvent{3, 0, 3});
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        SCOPED_TRACE(LoopName(loop));
        // Stands for a caller outside the interpreted block. It must live while the block runs,
        // because the stack lines are gathered when the error is raised.
        StackTraceScope compiled("scr_caller", 9);
        try {
            Run(code, loop);
            ADD_FAILURE() << "no exception";
        } catch (const KVTDLException& exception) {
            const RValue& value = exception.Value();
            // The action counter is still 0 from the reset, which alone would give action number
            // 1. The 2 comes from the end of the block's name.
            EXPECT_EQ(MemberText(value, "longMessage"),
                      "ERROR in action number 2\nof  Step Event0 for object obj_player:\nboom\n"
                      " at tdl_Object_obj_player_Step_2 (line 2) - third line\n");
            EXPECT_EQ(MemberText(value, "script"), "tdl_Object_obj_player_Step_2");
            EXPECT_EQ(MemberNumber(value, "line"), 2);
            const RValue* lines = Member(value, "stacktrace");
            ASSERT_NE(lines, nullptr);
            // The innermost entry comes first: the built-in that raised the error, then the scope
            // opened above.
            ASSERT_EQ(RefArray_Length(lines->arr), 2);
            EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(lines->arr, 0)), "err_raise");
            EXPECT_STREQ(RValue_StringText(RefArray_ElementAt(lines->arr, 1)), "scr_caller (line 9)");
        }
    }
}

TEST_F(ErrorReportTest, TheScriptIsTheFileTheSourceNamesForTheLine)
{
    CCode* code = Code(Call("err_raise", 0) + "ret.v\n", "tdl_Script_combined");
    static const int32_t kLines[] = {0, 2};
    code->source = "#line scr_player 10\na = 1\nb = boom()\n";
    code->lineTable = new VMBuffer(reinterpret_cast<const uint32_t*>(kLines), sizeof kLines, 0, 0, false);
    try {
        Run(code, Loop::Threaded);
        ADD_FAILURE() << "no exception";
    } catch (const KVTDLException& exception) {
        // The name comes from the #line directive above the failing line instead of from the code
        // block. The directive's own number, 10, does not shift the reported line, which stays 2.
        EXPECT_EQ(MemberText(exception.Value(), "script"), "scr_player");
        EXPECT_EQ(MemberText(exception.Value(), "longMessage"),
                  "ERROR in action number 1\nof Create Event for object <undefined>:\nboom\n"
                  " at scr_player (line 2) - b = boom()\n");
    }
}

TEST_F(ErrorReportTest, OffTheMainThreadTheErrorIsShownLoggedAndStopsTheGame)
{
    // Installed before the worker starts, since the hook collects the worker's texts in a global
    // list.
    ConsoleCapture console;
    bool returned = false;
    // The fixture marked the test's thread as the main one, so this thread takes the route that
    // shows the error and returns instead of throwing. An exception here would leave the thread
    // function and end the process.
    std::thread worker([&returned] {
        VM_ErrorText("from a worker %s%n");
        // Aborting: a second error is not reported at all.
        VM_ErrorText("second");
        returned = true;
    });
    // The join must come before any check: it makes the worker's writes to the flag and the text
    // list visible here, and nothing else guards them.
    worker.join();
    EXPECT_TRUE(returned);
    const std::string logged = console.Text();
    const std::string longText =
        "ERROR in action number 1\nof Create Event for object <undefined>:\nfrom a worker %s%n";
    EXPECT_NE(logged.find("ERROR!!! :: " + longText + "\n"), std::string::npos) << logged;
    // The rule line is part of the text built for the dialog, so finding it in the console output
    // tells that the dialog route ran.
    EXPECT_NE(logged.find(kRule), std::string::npos) << "the dialog route was taken";
    EXPECT_EQ(logged.find("second"), std::string::npos);
    EXPECT_TRUE(Error_IsAborting());
    EXPECT_TRUE(Error_HasOccurred());
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
    RValue last = RValue_MakeUndefined();
    // The last text is the long one with its header, not just the text given to VM_ErrorText.
    Error_GetLastText(&last);
    EXPECT_STREQ(RValue_StringText(&last), longText.c_str());
    RValue_Free(&last);
}

TEST_F(ErrorReportTest, DialogsHeadlessAndAllFatalDecideWhatIsShownAndWhetherTheGameStops)
{
    struct Case {
        const char* name;
        bool dialogs;
        bool headless;
        bool allFatal;
        // Makes an error stop the game even if the caller did not ask for an abort; the third row
        // has abort false and still stops.
        bool abort;
        bool dialogShown;
        bool stops;
    };
    const Case cases[] = {
        {"dialog; the player goes on", true, false, false, false, true, false},
        {"-noerrors: logged only, the game goes on", false, false, false, false, false, false},
        {"-noerrors with all errors fatal", false, false, true, false, false, true},
        {"-noerrors when the caller aborts", false, false, false, true, false, true},
        {"headless", true, true, false, true, false, true},
        {"dialog of an aborting error", true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each row: a row that stops the game leaves it aborting, and in that state the
        // next Error_Show would do nothing.
        ErrorsTest_ResetState();
        Error_SetDialogsEnabled(c.dialogs);
        Error_SetHeadless(c.headless);
        Error_SetAllFatal(c.allFatal);
        ConsoleCapture console;
        Error_Show("shown text", c.abort);
        const std::string logged = console.Text();
        // Shown or not, the error must be logged, which the next check covers; only the rule line
        // depends on the dialog.
        EXPECT_EQ(logged.find(kRule) != std::string::npos, c.dialogShown) << logged;
        EXPECT_NE(logged.find("ERROR!!! :: shown text\n"), std::string::npos) << logged;
        EXPECT_EQ(Run_GetPendingRoom() == ROOM_PENDING_STOP, c.stops);
        EXPECT_EQ(Error_IsAborting(), c.stops);
    }
}

// Global because the clear routine is a plain function pointer and cannot carry state of its own.
int g_inputClears = 0;

void CountInputClear()
{
    ++g_inputClears;
}

// Whether the main thread's drain takes a quit message now (the flag is cleared again).
bool DrainTakesQuit()
{
    // The drain has to run first, as it moves a posted quit from the message queue into the flag.
    // Clearing the flag afterwards lets the next call report only a new quit.
    Win32_ProcessMessages();
    const bool quit = Win32_QuitReceived();
    Win32_ClearQuit();
    return quit;
}

TEST_F(ErrorReportTest, ShownErrorsClearTheInputAndAnAbortEndsTheMessageLoop)
{
    g_inputClears = 0;
    IO_SetClearRoutine(&CountInputClear);
    Error_SetDialogsEnabled(false);
    // Makes sure no quit is left over from earlier, which would be mistaken for the effect of the
    // errors below.
    ASSERT_FALSE(DrainTakesQuit());

    // Without a main window an abort only stops the game through the pending room code.
    Error_Show("no window yet", true);
    EXPECT_EQ(g_inputClears, 1);
    EXPECT_FALSE(DrainTakesQuit());

    // A message-only window of a system class needs no class registration and never appears on
    // screen, yet gives the abort a valid main window.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Win32_SetMainWindow(window);
    // The abort above left the game aborting, so the state must be reset before another error can
    // count. The reset also switches dialogs on again, hence the next line.
    ErrorsTest_ResetState();
    Error_SetDialogsEnabled(false);
    Error_Show("the game goes on", false);
    EXPECT_EQ(g_inputClears, 2) << "cleared whether or not a dialog was shown";
    EXPECT_FALSE(DrainTakesQuit());
    Error_Show("the game stops", true);
    EXPECT_EQ(g_inputClears, 3);
    EXPECT_TRUE(DrainTakesQuit());
    // The abort just before already set the aborting state, so this call adds neither an input
    // clear nor a quit: the counter stays at 3.
    Error_Show("while aborting", true);
    EXPECT_EQ(g_inputClears, 3) << "nothing happens while the game is already aborting";
    EXPECT_FALSE(DrainTakesQuit());

    // The main window is unset before the handle is destroyed, so no later error can use a dead
    // window.
    Win32_SetMainWindow(nullptr);
    DestroyWindow(window);
    IO_SetClearRoutine(nullptr);
}

int g_pauses = 0;

int CountPause()
{
    ++g_pauses;
    // The value 0 lets the game continue, which the pending room check in the test relies on.
    return 0;
}

TEST_F(ErrorReportTest, WithADebuggerConnectedTheErrorGoesToItAndTheGameWaitsThere)
{
    g_pauses = 0;
    std::string sent;
    {
        // The hook must be in place before the error is shown, and the block ends its life before
        // the checks run.
        ScopedHook<DebugPauseHook> pause(&Debug_SetPauseHook, &CountPause);
        Debug_SetConnected(true);
        // Throws away output queued earlier, so that what is taken after the error belongs to the
        // error alone.
        Debug_TakeOutput();
        Error_Show("for the debugger", false);
        sent = Debug_TakeOutput();
        Debug_SetConnected(false);
    }
    EXPECT_NE(sent.find(kRule + "\r\nfor the debugger"), std::string::npos) << sent;
    EXPECT_EQ(g_pauses, 1);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_NONE) << "the debugger's answer is to go on";
}

TEST_F(ErrorReportTest, SuppressedErrorsAreOnlyNoted)
{
    Error_SetSuppressed(true);
    ConsoleCapture console;
    // No try block is needed: while suppressed, VM_Error returns even on the main thread and
    // leaves only the two flags checked below.
    VM_Error("quiet %d", 1);
    EXPECT_TRUE(Error_WasSuppressedErrorRaised());
    EXPECT_TRUE(Code_HasPendingError());
    EXPECT_EQ(console.Text(), "");
    EXPECT_FALSE(Error_HasOccurred());
}

TEST_F(ErrorReportTest, WarningsNameTheInnermostStackFrame)
{
    ConsoleCapture console;
    // With no stack frame open the place is given as "<unknown>(0)".
    VM_Warning("careful %d", 1);
    {
        // The frame's line counts from zero and the warning's from one, so 4 is printed as 5. The
        // stack lines of an exception print the number unchanged.
        StackTraceScope frame("scr_move", 4);
        VM_Warning("%s", "%s%n");
    }
    EXPECT_EQ(console.Text(), "Warning! - <unknown>(0) : careful 1\nWarning! - scr_move(5) : %s%n\n");
    // From here a warning takes the path of an error and throws. The fixture's reset switches this
    // off again.
    VM_SetWarningsAsErrors(true);
    RValue value = RValue_MakeUndefined();
    try {
        VM_Warning("now an error");
    } catch (const KVTDLException& exception) {
        RValue_CopyInit(&value, &exception.Value());
    }
    EXPECT_EQ(MemberText(value, "message"), "now an error");
    RValue_Free(&value);
}

TEST_F(ErrorReportTest, AnAllocationFailureIsARunTimeError)
{
    RValue value = RValue_MakeUndefined();
    try {
        // 2 to the power of 60 bytes is more than a 64-bit process can address, so the request
        // fails at once without using up real memory.
        MEMORY_ALLOC(1ull << 60);
        ADD_FAILURE() << "the allocation returned";
    } catch (const KVTDLException& exception) {
        RValue_CopyInit(&value, &exception.Value());
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check and leaves the rest of the message open.
    EXPECT_EQ(MemberText(value, "message").rfind("Memory allocation failed: Attempting to allocate", 0), 0u);
    RValue_Free(&value);
    // Allocations that promise not to throw give null instead.
    EXPECT_EQ(new (std::nothrow) char[1ull << 60], nullptr);
}

TEST_F(ErrorReportTest, AnExecutionFaultInsideATryBlockIsCaught)
{
    // The division faults between hook and unhook, so control jumps to the label "caught" with the
    // exception on the stack. The handler stores it in a local, unhooks, finishes the catch and
    // returns the exception, which lets the test read its message. Each call's result is dropped
    // with popz to keep the stack level.
    const std::string program = TryHook("caught", "") + "push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v\n" +
                                "caught:\npop.v.v local 100001\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
                                Call("@@finish_catch@@", 0) + "popz.v\npush.l.v local 100001\nret.v\n";
    CCode* code = Code(program);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop);
        EXPECT_EQ(MemberText(result, "message"), "DoDiv :: Divide by zero") << LoopName(loop);
        RValue_Free(&result);
    }
    // While errors are suppressed the fault only ends the frame.
    Error_SetSuppressed(true);
    RValue result = Run(Code("push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v\n"), Loop::Threaded);
    // The frame ends at the division, so ret.v is not reached and the result keeps the undefined
    // value Run gave it.
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(Error_WasSuppressedErrorRaised());
}

TEST(ErrorDialogText, LineEndsFoldAndTabsBecomeSpaces)
{
    struct Case {
        const char* name;
        const char* text;
        const char* body;
    };
    // A line end character together with a directly following one, CR or LF in either order or
    // twice the same, becomes one CR LF. Three LF therefore give two breaks: the first two fold
    // and the third stands alone. A tab is always seven spaces, whatever its column.
    const Case cases[] = {
        {"plain", "boom", "boom"},
        {"a tab", "a\tb", "a       b"},
        {"LF", "one\ntwo", "one\r\ntwo"},
        {"two LF in a row are one break", "one\n\ntwo", "one\r\ntwo"},
        {"CR LF", "one\r\ntwo", "one\r\ntwo"},
        {"LF CR", "one\n\rtwo", "one\r\ntwo"},
        {"three line ends", "one\n\n\ntwo", "one\r\n\r\ntwo"},
        {"a trailing line end", "one\r", "one\r\n"},
        {"printf characters stay text", "%s%n%d", "%s%n%d"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // The text comes back in memory from the memory manager and belongs to the caller, so it
        // is released with MEMORY_FREE and not with delete.
        char* text = Error_BuildDialogText(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), "\r\n" + kRule + "\r\n" + c.body) << c.name;
        MEMORY_FREE(text);
    }
}

TEST(ErrorDialogText, AnyNumberOfTabsFits)
{
    // Seven spaces per tab: far more than twice the text's length.
    const std::string tabs(5000, '\t');
    const std::string input = tabs + "%s%n";
    char* text = Error_BuildDialogText(input.c_str());
    ASSERT_NE(text, nullptr);
    const std::string built(text);
    MEMORY_FREE(text);
    // Line end, rule, line end, 5000 tabs of seven spaces each and the four format characters: the
    // tabs alone grow from 5000 to 35000 characters.
    EXPECT_EQ(built.size(), 2 + kRule.size() + 2 + 5000 * 7 + 4);
    EXPECT_EQ(built.substr(built.size() - 4), "%s%n");
    EXPECT_EQ(built.find('\t'), std::string::npos);
}

TEST_F(ErrorReportTest, ATextFullOfTabsAndFormatCharactersReachesTheDialogSafely)
{
    // The texts fit the error text and console limits; the tabs alone need 7 x their count.
    const std::string input = std::string(400, '\t') + "%s%n%x";
    ConsoleCapture console;
    // Raised on a worker because on the main thread the error would throw and never reach the
    // dialog. The reference to the input holds, as the thread is joined before the input goes
    // away.
    std::thread worker([&input] { VM_ErrorText(input.c_str()); });
    worker.join();
    const std::string logged = console.Text();
    EXPECT_NE(logged.find(kRule), std::string::npos);
    EXPECT_NE(logged.find("%s%n%x"), std::string::npos);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
}

}  // namespace
