// The dialog and high-score rows of the interaction family: shown texts, the input reset, cancelled dialogs, errors and the table's loading and clearing.
#include "BuiltinCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/InteractionFamily.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/FileDialog.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/WindowInput.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Run/Run_Score.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_MessageBox.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// A global because the message box hook is a plain function pointer and cannot carry state of its
// own. SetUp empties it for each test.
std::vector<std::string> g_Shown;

// Stands in for the real message box, so a test neither blocks nor needs a user. It copies the
// text and does not keep the pointer.
bool RecordBox(const char* text)
{
    g_Shown.emplace_back(text);
    return true;
}

// The debugger events queued so far, as "category:text".
std::vector<std::string> TakeEvents()
{
    std::vector<std::string> events;
    int32_t category = 0;
    char text[256];
    while (Debug_TakeEvent(&category, text, sizeof text)) {
        events.push_back(std::to_string(category) + ":" + text);
    }
    return events;
}

// Sets up the file area, input, the high-score table and the event queue, and sends message boxes
// to RecordBox. Boxes are enabled by default here, and the test for cancelled dialogs switches
// them off itself.
class DialogHighscoreBuiltinsTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Function_FreeAll();
        Function_Interaction_Register();
        IO_ResetForTest();
        IO_Init();
        IO_Update();
        Highscore_Init();
        Debug_ClearEvents();
        // The debugger's events are queued as while a debugger link exists.
        Debug_SetEventQueueOpen(true);
        g_Shown.clear();
        // The replaced hook is kept so that TearDown can put it back.
        previousBox = Support_SetMessageBoxHook(&RecordBox);
        Support_SetMessageBoxesEnabled(true);
    }
    // Boxes are disabled before the old hook returns, so no real box can open in between. The base
    // class goes last, mirroring SetUp.
    void TearDown() override
    {
        Support_SetMessageBoxesEnabled(false);
        Support_SetMessageBoxHook(previousBox);
        Debug_SetConnected(false);
        Debug_SetEventQueueOpen(false);
        Debug_ClearEvents();
        IO_End();
        IO_ResetForTest();
        Function_FreeAll();
        FileAreaTest::TearDown();
    }
    // Reports a key press and runs an update, after which the key counts as held for the builtin
    // under test.
    static void HoldKey(int key)
    {
        IO_OnKeyDown(key, 0, false);
        IO_Update();
    }

    MessageBoxHook previousBox = nullptr;
};

// Key 13 is Enter, which a user would press to close the box. If the input were not cleared, the
// game would see it as held afterwards. Numbers show in their text form: 12 as "12" and 0.5 as
// "0.50".
TEST_F(DialogHighscoreBuiltinsTest, ShowMessageShowsTheValueTextAndForgetsTheClosingKey)
{
    HoldKey(13);
    CallBuiltin("show_message", {Num(12)});
    CallBuiltin("show_message", {Str("two lines\nhere")});
    CallBuiltin("show_message", {Num(0.5)});
    EXPECT_EQ(g_Shown, (std::vector<std::string>{"12", "two lines\nhere", "0.50"}));
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(13));
    // An open queue alone gives no event for a modal dialog. The note appears only once a debugger
    // counts as connected, as the next call shows.
    EXPECT_TRUE(TakeEvents().empty());
    Debug_SetConnected(true);
    CallBuiltin("show_message", {Str("x")});
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"1:Show modal dialog"});
}

// Modal dialogs return their cancel answer at once, while the async ones return a request id. The
// clearsInput column is not simply modal against async: show_message_async and show_question_async
// clear the held key too, the other three async rows do not.
TEST_F(DialogHighscoreBuiltinsTest, DialogsNoOneMayAnswerComeBackCancelled)
{
    struct Case {
        const char* name;
        int arguments;
        const char* answer;  // the result's text form; "id" for a request id
        bool clearsInput;
    };
    const Case cases[] = {
        {"show_question", 1, "0", true},
        {"show_message_async", 1, "id", true},
        {"show_question_async", 1, "id", true},
        {"get_integer", 2, "undefined", true},
        {"get_string", 2, "", true},
        {"get_integer_async", 2, "id", false},
        {"get_string_async", 2, "id", false},
        {"get_login_async", 2, "id", false},
        {"get_open_filename", 2, "", true},
        {"get_save_filename", 2, "", true},
        {"get_open_filename_ext", 4, "", true},
        {"get_save_filename_ext", 4, "", true},
    };
    // No box may be shown: every modal dialog answers as cancelled, every queued one completes so.
    Support_SetMessageBoxesEnabled(false);
    ScriptErrorCapture errors;
    std::vector<int32_t> ids;
    for (const Case& c : cases) {
        HoldKey(65);
        // Fills each call with as many "a" strings as the row needs, so even get_integer receives
        // a text as its default and must still come back without an error.
        const Value result = CallBuiltin(c.name, std::vector<Value>(static_cast<size_t>(c.arguments), Str("a")));
        TextBuilder text;
        text.AppendValue(&result.value);
        if (std::string(c.answer) == "id") {
            EXPECT_GE(result.value.real, 0.0) << c.name;
            ids.push_back(static_cast<int32_t>(result.value.real));
        } else {
            EXPECT_STREQ(text.Text(), c.answer) << c.name;
        }
        IO_Update();
        EXPECT_EQ(IO_KeyDown(65), !c.clearsInput) << c.name;
        // Releases the key for the rows that leave it held, so each row starts from a key pressed
        // by its own HoldKey.
        IO_Clear();
        IO_Update();
    }
    EXPECT_TRUE(errors.Errors().empty());
    // Each request has its own id.
    std::sort(ids.begin(), ids.end());
    // After sorting, equal ids would lie next to each other, so finding no equal neighbours proves
    // that all ids differ.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_TRUE(g_Shown.empty());
    // The dialogs are shut down before the async list is emptied, so requests made by this test do
    // not stay behind for the next one.
    Dialog_Shutdown();
    while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
}

std::wstring g_Choice;  // empty: cancel

// Plays the user in the file dialog: false means cancelled, otherwise the chosen path is written
// into the caller's buffer. The limit of nMaxFile - 1 leaves the buffer's last character alone.
bool ChoosingRunner(tagOFNW* record, bool)
{
    if (g_Choice.empty()) return false;
    wcsncpy(record->lpstrFile, g_Choice.c_str(), record->nMaxFile - 1);
    return true;
}

// A path picked by the user lies outside the game's own folders, so it is usable only through an
// allow list. An opened file joins the read list and not the write list, and a saved one joins the
// write list.
TEST_F(DialogHighscoreBuiltinsTest, ChosenFilesJoinTheirAllowList)
{
    ScopedHook<FileDialogRunner> runner{&Dialog_SetFileDialogRunner, &ChoosingRunner};
    FileAllowList_Reset();
    g_Choice = L"C:\\elsewhere\\level.txt";
    EXPECT_EQ(CallBuiltin("get_open_filename", {Str("Text|*.txt"), Str("")}).Text(), "C:\\elsewhere\\level.txt");
    EXPECT_TRUE(FileAllowList_Contains(FileAllowList_Read(), "C:\\elsewhere\\level.txt"));
    EXPECT_FALSE(FileAllowList_Contains(FileAllowList_Write(), "C:\\elsewhere\\level.txt"));
    g_Choice = L"C:\\elsewhere\\save.dat";
    EXPECT_EQ(CallBuiltin("get_save_filename_ext", {Str(""), Str("save.dat"), Str("C:\\"), Str("Save")}).Text(),
              "C:\\elsewhere\\save.dat");
    EXPECT_TRUE(FileAllowList_Contains(FileAllowList_Write(), "C:\\elsewhere\\save.dat"));
    // An empty choice makes the runner report a cancel, for which the builtin returns an empty
    // string.
    g_Choice.clear();
    EXPECT_EQ(CallBuiltin("get_save_filename", {Str(""), Str("")}).Text(), "");
    FileAllowList_Reset();
}

// The percent signs must come through unchanged, which fails if the text is ever used as a format
// string. The flag does not alter the message or the event.
TEST_F(DialogHighscoreBuiltinsTest, ShowErrorRaisesTheTextForEitherFlag)
{
    ScriptErrorCapture errors;
    for (bool abort : {true, false}) {
        // Without this the second pass could succeed on the message left by the first.
        errors.Clear();
        CallBuiltin("show_error", {Str("100% broken %s"), Num(abort ? 1 : 0)});
        EXPECT_EQ(errors.LastError(), "100% broken %s");
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{"1:Show error"});
    }
}

TEST_F(DialogHighscoreBuiltinsTest, InfoRowsOnlyNoteThatTheyAreNotSupported)
{
    ConsoleCapture console(&DebugConsole);
    CallBuiltin("show_info", {});
    EXPECT_EQ(CallBuiltin("load_info", {Str("a.txt")}).value.real, 0.0);
    EXPECT_EQ(console.Text(), "show_info(str) not supported\nload_info(str) not supported\n");
}

// Saving and then calling Highscore_Init again leaves the scores in the file alone, so the first
// query has to load them. The added 60 then lands between 70 and 50. A free place such as 4 reads
// "<nobody>", while 0, 11 and -1 lie outside the table and give an empty name.
TEST_F(DialogHighscoreBuiltinsTest, TableLoadsOnFirstUseAndNamesOutsideThePlacesAreEmpty)
{
    Highscore_Add("ada", 50);
    Highscore_Add("bob", 70);
    Highscore_Save();
    Highscore_Init();
    EXPECT_EQ(CallBuiltin("highscore_value", {Num(1)}).value.real, 70.0);
    CallBuiltin("highscore_add", {Str("cy"), Num(60)});
    struct Case {
        double place;
        const char* name;
        double value;
    };
    const Case cases[] = {{1, "bob", 70}, {2, "cy", 60}, {3, "ada", 50}, {4, "<nobody>", 0},
                          {0, "", 0},     {11, "", 0},   {-1, "", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltin("highscore_name", {Num(c.place)}).Text(), c.name) << c.place;
        EXPECT_EQ(CallBuiltin("highscore_value", {Num(c.place)}).value.real, c.value) << c.place;
    }
}

// Had the clear not counted as the table's first use, the next query would load the file and bring
// "ada" back. The last part saves and starts over to show that the empty table also reached the
// file.
TEST_F(DialogHighscoreBuiltinsTest, ClearKeepsTheOldFileFromComingBack)
{
    Highscore_Add("ada", 50);
    Highscore_Save();
    // A new run clears before anything read the file: the cleared table is what is saved.
    Highscore_Init();
    CallBuiltin("highscore_clear", {});
    EXPECT_EQ(CallBuiltin("highscore_value", {Num(1)}).value.real, 0.0);
    EXPECT_TRUE(Highscore_Changed());
    Highscore_Save();
    Highscore_Init();
    EXPECT_EQ(CallBuiltin("highscore_name", {Num(1)}).Text(), "<nobody>");
}

}  // namespace
