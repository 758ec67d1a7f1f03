// The message and input dialogs: modal ones answered by a closer thread, the asynchronous queue answered between frames, the event maps, fitting and headless runs.
#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/InputQueryIds.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunAsync.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/WideText.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Win32/Win32Messages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kInternalObject = 4;
// Sleep time alone is counted: 20000 / 20 = 1000 polls, after which the closer gives up.
constexpr int kCloserPatienceMilliseconds = 20000;
constexpr int kCloserPollMilliseconds = 20;

// Each event 63's map as key -> text (numbers as "%g").
using EventMap = std::map<std::string, std::string>;
std::vector<EventMap> g_events;

// Anything that is not a string is read through its real field. "%g" keeps six significant digits,
// so ids match std::to_string only below a million: 1000000 would print as "1e+06".
std::string Text(const RValue* value)
{
    if (value->Kind() == KIND_STRING) return RValue_StringText(value);
    char number[32];
    std::snprintf(number, sizeof number, "%g", value->real);
    return number;
}

// Copies the map while the event runs, so a test can compare it after Frame has returned without
// relying on the map still existing. An unknown index gives an empty result.
EventMap Snapshot(int32_t mapIndex)
{
    EventMap seen;
    CDS_Map* map = DS_GetMap(mapIndex);
    if (map == nullptr) return seen;
    map->ForEach([&seen](const auto& entry) { seen[Text(&entry.key)] = Text(&entry.value); });
    return seen;
}

std::wstring Title(HWND window)
{
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    return title;
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

// TRUE goes on with the enumeration, FALSE ends it at the first match. Hidden windows are passed
// over, so a dialog not yet shown does not count as found.
BOOL CALLBACK FindByTitle(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    if (!IsWindowVisible(window) || Title(window) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

// The closer of a modal dialog: finds it by title on the blocked thread, types into an edit box
// (id 0: none) and presses a button; ends the modal loop when no dialog comes.
struct Closer {
    std::wstring title;
    int editId;
    std::wstring typed;
    int button;
    bool found = false;

    void Run(DWORD thread)
    {
        Search search{title};
        for (int waited = 0; waited < kCloserPatienceMilliseconds && search.found == nullptr;
             waited += kCloserPollMilliseconds) {
            Sleep(kCloserPollMilliseconds);
            EnumThreadWindows(thread, &FindByTitle, reinterpret_cast<LPARAM>(&search));
        }
        if (search.found == nullptr) {
            // Without this the test thread would stay in the modal loop and never reach join.
            // found stays false, so the test fails at that check instead of hanging.
            PostThreadMessageW(thread, WM_QUIT, 0, 0);
            return;
        }
        found = true;
        // SendMessageW returns only once the text is set. The click has to come after it, because
        // the click ends the dialog.
        if (editId != 0) SendMessageW(GetDlgItem(search.found, editId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        SendMessageW(GetDlgItem(search.found, button), BM_CLICK, 0, 0);
    }
};

// Asynchronous dialogs are answered on the test's own thread: Answer presses a button, Frame lets
// the queue complete the request, and the handler registered in SetUp copies the event's map into
// g_events. Modal ones block the caller, so a Closer answers them from another thread.
class InputQueryTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Runner_MarkMainThread();
        Run_SetCurrentRoom(m_room);
        CObject* object = AddObject(0, "obj_dialogs");
        const int32_t note = AddAction([](CInstance*, CInstance*) { g_events.push_back(Snapshot(*Async_LoadSlot())); });
        AddHandler(object, EVENT_OTHER, DIALOG_ASYNC_EVENT, note);
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
        MakeInstance(0, 0, 0);
        g_events.clear();
        Support_SetMessageBoxesEnabled(true);
        Error_SetHeadless(false);
    }
    void TearDown() override
    {
        Dialog_Shutdown();
        Support_SetMessageBoxesEnabled(false);
        Error_SetHeadless(false);
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
        MSG leftover;
        // A closer that found no dialog has posted WM_QUIT, which could end the next test's
        // message loop. One removal is enough, since a test stops at its first such closer.
        PeekMessageW(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        DS_DestroyAll();
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
    // One frame's share: window messages, then the asynchronous pass.
    static void Frame()
    {
        Win32_ProcessMessages();
        AsyncList_ProcessPass();
    }
    static HWND Shown() { return static_cast<HWND>(Dialog_GetShownWindow()); }
    // Answers the asynchronous dialog on screen: types into editId (0: nothing) and presses button.
    static void Answer(int editId, const std::wstring& typed, int button)
    {
        HWND dialog = Shown();
        // In a helper, ASSERT returns from Answer alone; the calling test goes on to its own
        // checks.
        ASSERT_NE(dialog, nullptr);
        if (editId != 0) SendMessageW(GetDlgItem(dialog, editId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
    }
};

TEST_F(InputQueryTest, ThreeQueuedInputsAppearOneAfterTheOtherInCallOrder)
{
    const int32_t first = InputQuery_ShowAsync("Ask 1", "first?", "one");
    const int32_t second = InputQuery_ShowAsync("Ask 2", "second?", nullptr);
    const int32_t third = InputQuery_ShowAsync("Ask 3", "third?", "");
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    struct Step {
        const wchar_t* title;
        const wchar_t* shownDefault;
        const wchar_t* typed;
        int button;
        EventMap map;
    };
    // value is the number the text begins with: "12abc" gives 12, while the accented text ending
    // in 3.5 gives 0 because it starts with a letter. Cancelling discards what was typed. The wide
    // \x00e9 comes back as the UTF-8 bytes C3 A9.
    const Step steps[] = {
        {L"Ask 1", L"one", L"12abc", IDOK, {{"id", std::to_string(first)}, {"result", "12abc"}, {"value", "12"}, {"status", "1"}}},
        {L"Ask 2", L"", L"typed but cancelled", IDCANCEL, {{"id", std::to_string(second)}, {"result", ""}, {"value", "0"}, {"status", "0"}}},
        {L"Ask 3", L"", L"\x00e9t\x00e9 3.5", IDOK, {{"id", std::to_string(third)}, {"result", "\xC3\xA9t\xC3\xA9 3.5"}, {"value", "0"}, {"status", "1"}}},
    };
    for (const Step& step : steps) {
        g_events.clear();
        ASSERT_NE(Shown(), nullptr);
        EXPECT_EQ(Title(Shown()), step.title);
        wchar_t shown[64] = {};
        GetDlgItemTextW(Shown(), IDC_INPUT_EDIT, shown, 64);
        EXPECT_EQ(std::wstring(shown), step.shownDefault);
        Answer(IDC_INPUT_EDIT, step.typed, step.button);
        EXPECT_EQ(Shown(), nullptr) << "the next dialog waits for the answer to be processed";
        // This one frame both fires the event and puts up the next dialog, which the check at the
        // top of the loop relies on.
        Frame();
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0], step.map);
    }
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(AsyncList_Head(), nullptr);
}

TEST_F(InputQueryTest, EscapeCancelsTheAsynchronousInputThroughTheMessageLoop)
{
    const int32_t id = InputQuery_ShowAsync("Esc", "prompt", "kept?");
    ASSERT_NE(Shown(), nullptr);
    HWND edit = GetDlgItem(Shown(), IDC_INPUT_EDIT);
    // Posted, not sent: a sent message would go straight to the edit box's window procedure and
    // bypass the message loop that has to turn Escape into a cancel.
    PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    Frame();
    Frame();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], (EventMap{{"id", std::to_string(id)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
}

TEST_F(InputQueryTest, QuestionsAndMessagesCarryExactlyTheirKeys)
{
    ConsoleCapture console(&ErrorConsole);
    const int32_t yes = QuestionDialog_ShowAsync("Q", "sure?");
    const int32_t no = QuestionDialog_ShowAsync("Q", "really?");
    const int32_t message = MessageDialog_ShowAsync("M", "hello");
    Answer(0, L"", IDC_QUESTION_YES);
    Frame();
    Answer(0, L"", IDC_QUESTION_NO);
    Frame();
    ASSERT_NE(Shown(), nullptr);
    // A message closes only through OK.
    SendMessageW(Shown(), WM_COMMAND, IDCANCEL, 0);
    ASSERT_NE(Shown(), nullptr);
    Answer(0, L"", IDOK);
    Frame();
    ASSERT_EQ(g_events.size(), 3u);
    // Whole maps are compared, so an extra key fails as well as a missing one; a message must have
    // neither result nor value.
    EXPECT_EQ(g_events[0], (EventMap{{"id", std::to_string(yes)}, {"result", "1"}, {"value", "1"}, {"status", "1"}}));
    EXPECT_EQ(g_events[1], (EventMap{{"id", std::to_string(no)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(g_events[2], (EventMap{{"id", std::to_string(message)}, {"status", "1"}}));
    // Two lines for three dialogs: yes is logged as IDOK, no as IDCANCEL, and the message's OK,
    // pressed last, adds nothing after them.
    EXPECT_EQ(console.Text(), "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
}

TEST_F(InputQueryTest, LoginAnswersSplitNameAndPassword)
{
    struct Row {
        const wchar_t* name;
        const wchar_t* password;
        int button;
        EventMap map;  // without "id"
    };
    const std::wstring longName(4097, L'\x00e9');
    // The name is cut at a character, and nothing is left for the password.
    std::string cutName;
    for (int i = 0; i < 4096; ++i) cutName += "\xC3\xA9";
    // status is the name's length in bytes plus one: "abc" gives 3 + 1 = 4, and 4096 two-byte
    // characters give 8192 + 1 = 8193. An empty name gives 0 even with OK, the same status as a
    // cancel; only the password tells the two apart.
    const Row rows[] = {
        {L"abc", L"pw#1", IDOK, {{"username", "abc"}, {"password", "pw#1"}, {"status", "4"}}},
        {L"", L"secret", IDOK, {{"username", ""}, {"password", "secret"}, {"status", "0"}}},
        {L"abc", L"pw", IDCANCEL, {{"username", ""}, {"password", ""}, {"status", "0"}}},
        {longName.c_str(), L"pw", IDOK, {{"username", cutName}, {"password", ""}, {"status", "8193"}}},
    };
    for (const Row& row : rows) {
        g_events.clear();
        const int32_t id = LoginDialog_ShowAsync("default", "hidden");
        ASSERT_NE(Shown(), nullptr);
        EXPECT_EQ(Title(Shown()), L"Login");
        wchar_t shown[32] = {};
        GetDlgItemTextW(Shown(), IDC_LOGIN_NAME, shown, 32);
        EXPECT_EQ(std::wstring(shown), L"default");
        // The password goes in first, because Answer also presses the button and leaves no dialog
        // to fill.
        SendMessageW(GetDlgItem(Shown(), IDC_LOGIN_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(row.password));
        Answer(IDC_LOGIN_NAME, row.name, row.button);
        Frame();
        ASSERT_EQ(g_events.size(), 1u);
        EventMap expected = row.map;
        expected["id"] = std::to_string(id);
        EXPECT_EQ(g_events[0], expected);
    }
}

TEST_F(InputQueryTest, AnswersLongerThanTheBufferAreCutAtACharacter)
{
    const int32_t id = InputQuery_ShowAsync("Long", "?", nullptr);
    // 4097 characters of two bytes make 8194 bytes, of which 8192 come back: whole characters,
    // with no lone C3 at the end.
    Answer(IDC_INPUT_EDIT, std::wstring(4097, L'\x00e9'), IDOK);
    Frame();
    ASSERT_EQ(g_events.size(), 1u);
    std::string expected;
    for (int i = 0; i < 4096; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(g_events[0]["result"], expected);
    EXPECT_EQ(g_events[0]["id"], std::to_string(id));
}

TEST_F(InputQueryTest, AModalDialogNeverCompletesTheWaitingAsynchronousOne)
{
    const int32_t waiting = InputQuery_ShowAsync("Async", "later", nullptr);
    // Both dialogs belong to the test thread, so the title is what keeps the closer off the
    // asynchronous one.
    Closer closer{L"Modal", IDC_INPUT_EDIT, L"modal answer", IDOK};
    // The capture initialiser runs on the test thread and so stores its id. Inside the lambda's
    // body GetCurrentThreadId would give the closer's own thread, which has no dialog to find.
    std::thread thread([&closer, id = GetCurrentThreadId()] { closer.Run(id); });
    std::string answer;
    const bool confirmed = InputQuery_Show("Modal", "now", "default", &answer);
    thread.join();
    ASSERT_TRUE(closer.found);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(answer, "modal answer");
    Frame();
    EXPECT_TRUE(g_events.empty()) << "the asynchronous request must still wait";
    Answer(IDC_INPUT_EDIT, L"async answer", IDOK);
    Frame();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["id"], std::to_string(waiting));
    EXPECT_EQ(g_events[0]["result"], "async answer");
}

TEST_F(InputQueryTest, ModalDialogsAnswerWithTheButtonPressed)
{
    struct Row {
        bool question;
        int editId;
        int button;
        bool confirmed;
    };
    // In the first row text is typed before Cancel, and answer must still be "untouched".
    // Questions have no edit box, so their editId is 0.
    const Row rows[] = {
        {false, IDC_INPUT_EDIT, IDCANCEL, false},
        {true, 0, IDC_QUESTION_YES, true},
        {true, 0, IDC_QUESTION_NO, false},
    };
    for (const Row& row : rows) {
        Closer closer{L"Modal", row.editId, L"ignored", row.button};
        std::thread thread([&closer, id = GetCurrentThreadId()] { closer.Run(id); });
        std::string answer = "untouched";
        const bool confirmed = row.question ? Dialog_ShowQuestion("Modal", "yes or no?")
                                            : InputQuery_Show("Modal", "cancel me", "x", &answer);
        thread.join();
        ASSERT_TRUE(closer.found);
        EXPECT_EQ(confirmed, row.confirmed);
        EXPECT_EQ(answer, "untouched");
    }
}

TEST_F(InputQueryTest, AThreeLinePromptMakesTheLabelFourLinesTall)
{
    MessageDialog_ShowAsync("Fit", "a\nb\nc");
    HWND dialog = Shown();
    ASSERT_NE(dialog, nullptr);
    HWND label = GetDlgItem(dialog, IDC_MESSAGE_TEXT);
    // The expected height has to come from the label's own font, since a device context starts out
    // with the system font.
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    RECT labelRect = {};
    GetWindowRect(label, &labelRect);
    RECT buttonRect = {};
    GetWindowRect(GetDlgItem(dialog, IDOK), &buttonRect);
    // Three lines plus one spare: with a 13-pixel font the label is 4 * 13 = 52 pixels tall.
    EXPECT_EQ(labelRect.bottom - labelRect.top, 4 * metrics.tmHeight);
    // The button moved with the label's bottom edge: the template's gap (label to y 65, button at 71) stays.
    RECT gap = {0, 65, 0, 71};
    // Both edges are converted, not their difference of 6, because each is rounded on its own. At
    // 13 pixels per 8 vertical units, 65 becomes 106 and 71 becomes 115, a gap of 9, where 6 alone
    // would give 10.
    MapDialogRect(dialog, &gap);
    EXPECT_EQ(buttonRect.top - labelRect.bottom, gap.bottom - gap.top);
}

TEST_F(InputQueryTest, HeadlessShowsNothingAndCompletesAsCancelled)
{
    Error_SetHeadless(true);
    std::string answer = "untouched";
    // No closer thread is needed: in headless mode the modal calls return false by themselves and
    // leave answer as it was.
    EXPECT_FALSE(InputQuery_Show("H", "?", "d", &answer));
    EXPECT_FALSE(Dialog_ShowQuestion("H", "?"));
    EXPECT_EQ(answer, "untouched");
    const int32_t input = InputQuery_ShowAsync("H", "?", "d");
    const int32_t login = LoginDialog_ShowAsync("n", "p");
    const int32_t message = MessageDialog_ShowAsync("H", "m");
    EXPECT_EQ(Shown(), nullptr);
    // One frame for each request. The checks fix the order of the events, not which frame delivers
    // which.
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0], (EventMap{{"id", std::to_string(input)}, {"result", ""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(g_events[1], (EventMap{{"id", std::to_string(login)}, {"username", ""}, {"password", ""}, {"status", "0"}}));
    EXPECT_EQ(g_events[2], (EventMap{{"id", std::to_string(message)}, {"status", "0"}}));
}

TEST_F(InputQueryTest, ShutdownClosesTheDialogAndEmptiesTheQueue)
{
    InputQuery_ShowAsync("S", "?", nullptr);
    LoginDialog_ShowAsync("n", "p");
    HWND dialog = Shown();
    ASSERT_NE(dialog, nullptr);
    // Only the first request has a window; the login still waits behind it, and both must go.
    // TearDown calls this again, so it also has to cope with nothing left to close.
    Dialog_Shutdown();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(AsyncList_Head(), nullptr);
    // Dropped requests are not reported as cancelled: a frame later there is still no event.
    Frame();
    EXPECT_TRUE(g_events.empty());
}

}  // namespace
