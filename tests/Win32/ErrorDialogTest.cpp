// The error dialog, answered by a closer thread: its text, the Ignore button only when allowed, Copy, and the answers.
#include "Files/Builtins/ClipboardBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/Win32/Clipboard.h"
#include "Files/Support/Support_MessageBox.h"
#include "Win32/ErrorDialog.h"
#include "Win32/ErrorDialogIds.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// How long the closer looks for the dialog before it gives up; far above the time it takes to open.
constexpr int CLOSER_PATIENCE_MILLISECONDS = 20000;
// The closer sleeps this long before each look, so it looks at most 20000 / 20 = 1000 times.
constexpr int CLOSER_POLL_MILLISECONDS = 20;

// Filled by the closer thread and read by the test only after join, so it needs no lock.
struct SeenDialog {
    bool found = false;
    std::wstring text;
    bool ignoreShown = false;
    std::string copied;
};

// Carries the result out of FindCodeError, which gets nothing from its caller but one LPARAM.
struct Search {
    HWND dialog = nullptr;
};

BOOL CALLBACK FindCodeError(HWND window, LPARAM parameter)
{
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    // A dialog that is not shown yet is passed over: IsWindowVisible also looks at a window's
    // parents, so its Ignore button would read as hidden whatever its own state. TRUE goes on to
    // the next window, FALSE below ends the enumeration.
    if (std::wstring(caption) != L"Code Error" || !IsWindowVisible(window)) {
        return TRUE;
    }
    reinterpret_cast<Search*>(parameter)->dialog = window;
    return FALSE;
}

// Reads the dialog, presses Copy, reads the clipboard and answers with the given button.
SeenDialog AnswerDialogOf(DWORD threadId, int answer)
{
    SeenDialog seen;
    Search search;
    for (int waited = 0; waited < CLOSER_PATIENCE_MILLISECONDS && search.dialog == nullptr;
         waited += CLOSER_POLL_MILLISECONDS) {
        Sleep(CLOSER_POLL_MILLISECONDS);
        EnumThreadWindows(threadId, &FindCodeError, reinterpret_cast<LPARAM>(&search));
    }
    if (search.dialog == nullptr) {
        // Ends the modal loop, so the test fails instead of waiting.
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        return seen;
    }
    seen.found = true;
    wchar_t text[512] = {};
    GetDlgItemTextW(search.dialog, IDC_ERROR_TEXT, text, 512);
    seen.text = text;
    seen.ignoreShown = IsWindowVisible(GetDlgItem(search.dialog, IDIGNORE)) != FALSE;
    // Sent, not posted: the call returns only after the dialog has handled Copy, so the clipboard
    // can be read on the next line.
    SendMessageW(search.dialog, WM_COMMAND, MAKEWPARAM(IDC_ERROR_COPY, BN_CLICKED), 0);
    Clipboard_GetText(seen.copied);
    // Posted, so the closer does not wait on a dialog that is about to close.
    PostMessageW(search.dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    return seen;
}

// Sets the switches that let a dialog open, and turns message boxes off again after each test.
class ErrorDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        Error_SetHeadless(false);
        Error_SetDialogsEnabled(true);
        Support_SetMessageBoxesEnabled(true);
    }
    void TearDown() override
    {
        Support_SetMessageBoxesEnabled(false);
        MSG leftover;
        // The closer posts WM_QUIT when it finds no dialog. Left in the queue, it would end the
        // next modal loop on this thread as soon as that began. The filter takes out this message
        // alone.
        PeekMessageW(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
};

TEST_F(ErrorDialogTest, ShowsTheTextAndAnswersWithTheButtonPressed)
{
    struct Case {
        const char* name;
        bool ignoreAllowed;
        int button;
        int result;
    };
    const Case cases[] = {
        {"abort decided: only Abort", false, IDABORT, 1},
        {"ignore allowed, Ignore pressed", true, IDIGNORE, 0},
        {"ignore allowed, Abort pressed", true, IDABORT, 1},
    };
    // The bytes F0 9F 98 80 are U+1F600, which takes two UTF-16 units, and C3 BC is U+00FC. The
    // dialog's text is compared as wide text and the copied text as the original bytes, so both
    // directions of the conversion are covered.
    const char* text = "ERROR in action number 1\r\nof Step Event0 \xF0\x9F\x98\x80 \xC3\xBC";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenDialog seen;
        // The thread id is taken in the capture list, which runs on the test's thread; inside the
        // body it would be the closer's own id, and the search would miss the dialog. The closer
        // has to start first, because ErrorDialog_Show holds this thread until the dialog is
        // answered.
        std::thread closer([&seen, &c, thread = GetCurrentThreadId()] { seen = AnswerDialogOf(thread, c.button); });
        int result = ErrorDialog_Show(text, c.ignoreAllowed);
        closer.join();
        ASSERT_TRUE(seen.found) << "no dialog was shown";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.ignoreShown, c.ignoreAllowed);
        EXPECT_EQ(seen.text, L"ERROR in action number 1\r\nof Step Event0 \U0001F600 \u00FC");
        EXPECT_EQ(seen.copied, text);
    }
}

TEST_F(ErrorDialogTest, NoDialogWhenNoOneMayBeAsked)
{
    // Each of the two switches is tried alone, and both calls must give 0, the value that Ignore
    // gives above. No closer runs here, so a dialog that did open would wait for an answer.
    Support_SetMessageBoxesEnabled(false);
    EXPECT_EQ(ErrorDialog_Show("quiet", true), 0);
    Support_SetMessageBoxesEnabled(true);
    Error_SetHeadless(true);
    EXPECT_EQ(ErrorDialog_Show("quiet", false), 0);
    Error_SetHeadless(false);
}

TEST(ClipboardTest, UnicodeTextRoundTripsAndOtherContentsGiveNoText)
{
    const std::string pair = "a\xF0\x9F\x98\x80z";
    ASSERT_TRUE(Clipboard_SetText(pair.c_str()));
    std::string read;
    EXPECT_TRUE(Clipboard_GetText(read));
    EXPECT_EQ(read, pair);
    EXPECT_TRUE(Clipboard_HasText());

    // The empty text leaves the clipboard empty.
    ASSERT_TRUE(Clipboard_SetText(""));
    EXPECT_FALSE(Clipboard_GetText(read));
    // read still held the text from above, so this shows that a failed read empties its output.
    EXPECT_EQ(read, "");
    EXPECT_FALSE(Clipboard_HasText());

    // A bitmap only: no text.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    // Once the clipboard has taken the bitmap the system owns it, hence no DeleteObject here.
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
    EXPECT_FALSE(Clipboard_GetText(read));
    EXPECT_EQ(read, "");
    EXPECT_FALSE(Clipboard_HasText());
}

TEST(ClipboardTest, BuiltinsExchangeTextAndHandTheWindowHandle)
{
    RValue result = RValue_MakeUndefined();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "\xF0\x9F\x98\x80 set");
    F_ClipboardSetText(result, nullptr, nullptr, 1, &text);
    // Freed before the text is read back, so the result cannot lean on the argument's string.
    RValue_Free(&text);
    F_ClipboardHasText(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 1.0);
    F_ClipboardGetText(result, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_StringText(&result), "\xF0\x9F\x98\x80 set");
    RValue_Free(&result);

    // A message-only window gives a real handle without showing anything on the screen.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uintptr_t>(window);
    F_WindowHandle(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.ptr, window);
    // Cleared before the window goes, so the shared block does not keep the handle of a destroyed
    // window.
    SharedRunnerBlock_Get()->mainWindow = 0;
    DestroyWindow(window);
}

}  // namespace
