// The runner's message box: skipped to the error console when no one may be asked, otherwise captioned with the main window's title.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/Error/ErrorState.h"
#include "Files/Support/Support_MessageBox.h"
#include "Harness/ChildProcess.h"
#include "Win32/MainWindow.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// How long the closer looks for the box before it gives up; far above the time a box takes to open.
constexpr int kCloserPatienceMilliseconds = 20000;
constexpr int kCloserPollMilliseconds = 20;

class MessageBoxTest : public ErrorsTest {
protected:
    void TearDown() override
    {
        Support_SetMessageBoxesEnabled(false);
        ErrorsTest::TearDown();
    }
};

TEST_F(MessageBoxTest, WhenNoOneMayBeAskedTheTextGoesToTheErrorConsole)
{
    struct Case {
        const char* name;
        bool boxesEnabled;
        bool headless;
        bool dialogs;
    };
    const Case cases[] = {
        {"message boxes off (test programs)", false, false, true},
        {"headless", true, true, true},
        {"-noerrors", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Support_SetMessageBoxesEnabled(c.boxesEnabled);
        Error_SetHeadless(c.headless);
        Error_SetDialogsEnabled(c.dialogs);
        ConsoleCapture console;
        Support_MessageBox("Kein Spiel gefunden: \xC3\xBC");
        EXPECT_EQ(console.Text(), "Kein Spiel gefunden: \xC3\xBC\n");
    }
    Support_SetMessageBoxesEnabled(false);
    ConsoleCapture console;
    Support_MessageBox(nullptr);
    EXPECT_EQ(console.Text(), "\n");
}

// What the closer saw of the box it closed.
struct SeenBox {
    bool found = false;
    std::wstring caption;
    std::wstring text;
};

BOOL CALLBACK FindStaticText(HWND child, LPARAM parameter)
{
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    wchar_t text[256] = {};
    GetWindowTextW(child, text, 256);
    auto* seen = reinterpret_cast<SeenBox*>(parameter);
    if (std::wstring(className) == L"Static" && text[0] != L'\0') {
        seen->text = text;
    }
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM parameter)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // The box is inspected once it is shown, when its set-up is complete.
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    auto* seen = reinterpret_cast<SeenBox*>(parameter);
    seen->found = true;
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    seen->caption = caption;
    EnumChildWindows(window, &FindStaticText, parameter);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

// Answers the first dialog of the thread with OK, looking for it until it appears or patience ends.
// Without a box by then, WM_QUIT ends the thread's modal loop, so the test fails instead of waiting.
SeenBox CloseBoxOf(DWORD threadId)
{
    SeenBox seen;
    for (int waited = 0; waited < kCloserPatienceMilliseconds && !seen.found; waited += kCloserPollMilliseconds) {
        Sleep(kCloserPollMilliseconds);
        EnumThreadWindows(threadId, &FindDialog, reinterpret_cast<LPARAM>(&seen));
    }
    if (!seen.found) {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    }
    return seen;
}

// (Wine does not mark message boxes top-most, so the top-most style cannot be checked here.)
TEST_F(MessageBoxTest, TheBoxShowsTheTextCaptionedWithTheMainWindowsTitle)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"Puzzle \u00FC", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(window, nullptr);
    Win32_SetMainWindow(window);
    Support_SetMessageBoxesEnabled(true);
    SeenBox seen;
    std::thread closer([&seen, thread = GetCurrentThreadId()] { seen = CloseBoxOf(thread); });
    Support_MessageBox("INTERNAL ERROR: \xC3\xBC");
    closer.join();
    MSG leftover;
    PeekMessageW(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    Support_SetMessageBoxesEnabled(false);
    Win32_SetMainWindow(nullptr);
    DestroyWindow(window);
    ASSERT_TRUE(seen.found) << "no box was shown";
    EXPECT_EQ(seen.caption, L"Puzzle \u00FC");
    EXPECT_EQ(seen.text, L"INTERNAL ERROR: \u00FC");
}

}  // namespace
