// The open and save dialogs: the record they fill (through a replaced runner), the paths they return, and the system's dialogs answered by a closer thread.
#include "Files/Code/Script.h"
#include "Files/Debug/FileDialog.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/WideText.h"
#include "Harness/ScratchFolder.h"

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCloserPatienceMilliseconds = 20000;
// At this pace the closer looks for its dialog up to 400 times before it gives up.
constexpr int kCloserPollMilliseconds = 50;

// What the replaced runner saw, and what it answers.
struct Seen {
    DWORD size = 0;
    HWND owner = nullptr;
    std::vector<std::string> filter;  // the zero-separated pieces
    std::string name;
    std::string directory;
    std::string title;
    std::string extension;
    DWORD flags = 0;
    DWORD nameUnits = 0;
    bool customFilter = false;
};

// The runner is a plain function without state of its own, so the tests talk to it through these
// two globals: g_Choice is set before a dialog call and g_Seen is read after it.
Seen g_Seen;
std::wstring g_Choice;  // empty: cancel

// Gives null a visible text, so a test can tell a field that was not set from an empty one.
std::string Utf8(const wchar_t* text)
{
    return text != nullptr ? WideText_ToUTF8(text) : std::string("<null>");
}

// Stands in for the system's dialog. It copies every field it reports into g_Seen before it
// answers, so a cancelled call is recorded as well.
bool RecordingRunner(tagOFNW* record, bool)
{
    g_Seen = Seen();
    g_Seen.size = record->lStructSize;
    g_Seen.owner = record->hwndOwner;
    // The filter is a run of zero-terminated pieces closed by an empty one. The + 1 steps over
    // each piece's zero.
    for (const wchar_t* piece = record->lpstrFilter; piece != nullptr && *piece != L'\0'; piece += wcslen(piece) + 1) {
        g_Seen.filter.push_back(WideText_ToUTF8(piece));
    }
    g_Seen.name = Utf8(record->lpstrFile);
    g_Seen.directory = Utf8(record->lpstrInitialDir);
    g_Seen.title = Utf8(record->lpstrTitle);
    g_Seen.extension = Utf8(record->lpstrDefExt);
    g_Seen.flags = record->Flags;
    g_Seen.nameUnits = record->nMaxFile;
    g_Seen.customFilter = record->lpstrCustomFilter != nullptr && record->nMaxCustFilter == 520;
    // The dialog leaves the current directory where the player browsed.
    SetCurrentDirectoryW(L"C:\\windows");
    if (g_Choice.empty()) return false;
    // Copies at most 259 units into a name buffer of 260. A choice of exactly 259 gets no
    // terminator from wcsncpy, so the last unit has to be zero already.
    wcsncpy(record->lpstrFile, g_Choice.c_str(), record->nMaxFile - 1);
    return true;
}

std::wstring CurrentDirectory()
{
    wchar_t directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory);
    return directory;
}

// The current directory and the headless switch belong to the whole process. The fixture notes the
// directory before each test and puts it back afterwards, so a failing test does not move the ones
// after it.
class FileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        Support_SetMessageBoxesEnabled(true);
        // In headless mode the dialogs return null without asking, so it has to be off here.
        Error_SetHeadless(false);
        // Each test starts out with a cancelling user.
        g_Choice.clear();
        start_ = CurrentDirectory();
    }
    void TearDown() override
    {
        Support_SetMessageBoxesEnabled(false);
        SetCurrentDirectoryW(start_.c_str());
    }
    std::wstring start_;
};

class RecordedFileDialogTest : public FileDialogTest {
protected:
    // As a member the hook lives as long as the test object, from before SetUp until after
    // TearDown. Tests that need the system's real dialogs use the base fixture.
    ScopedHook<FileDialogRunner> runner_{&Dialog_SetFileDialogRunner, &RecordingRunner};
};

TEST_F(RecordedFileDialogTest, TheRecordCarriesFilterFlagsAndDefaultExtension)
{
    // The accented letter is one wide unit here and the two bytes C3 A9 in the result, which shows
    // that the path comes back as UTF-8.
    g_Choice = L"C:\\games\\\x00e9t\x00e9.sav";
    const char* chosen = Dialog_GetSaveFileName("Saves|*.sav|All files|*.*", "slot1", "C:\\games", "Save as");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), "C:\\games\\\xC3\xA9t\xC3\xA9.sav");
    // The runner has just moved to C:\windows, so this holds only if the dialog function puts the
    // directory back.
    EXPECT_EQ(CurrentDirectory(), start_);
    // The size of OPENFILENAMEW in a 64-bit build.
    EXPECT_EQ(g_Seen.size, 152u);
    EXPECT_EQ(g_Seen.owner, nullptr);
    EXPECT_EQ(g_Seen.filter, (std::vector<std::string>{"Saves", "*.sav", "All files", "*.*"}));
    EXPECT_EQ(g_Seen.name, "slot1");
    EXPECT_EQ(g_Seen.directory, "C:\\games");
    EXPECT_EQ(g_Seen.title, "Save as");
    EXPECT_EQ(g_Seen.extension, "sav");
    EXPECT_EQ(g_Seen.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER));
    EXPECT_EQ(g_Seen.nameUnits, 260u);
    EXPECT_TRUE(g_Seen.customFilter);

    g_Choice = L"C:\\games\\level.txt";
    chosen = Dialog_GetOpenFileName("Levels|*.txt", nullptr, nullptr, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), "C:\\games\\level.txt");
    EXPECT_EQ(g_Seen.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
    // Opening sets no default extension, although the filter names *.txt. The null directory and
    // title reach the record as null and not as empty texts.
    EXPECT_EQ(g_Seen.extension, "<null>");
    EXPECT_EQ(g_Seen.directory, "<null>");
    EXPECT_EQ(g_Seen.title, "<null>");
    EXPECT_FALSE(g_Seen.customFilter);
}

TEST_F(RecordedFileDialogTest, TheDefaultExtensionIsReadWithinTheFilter)
{
    struct Row {
        const char* filter;
        const char* extension;
    };
    // The extension comes from the first pattern, after the first bar, and runs to the next bar. A
    // semicolon does not end it, so "*.png;*.jpg" gives "png;*.jpg". Without a bar, without a dot,
    // or with nothing behind the dot, there is none.
    const Row rows[] = {
        {"Text|*.txt|All|*.*", "txt"},
        {"Images|*.png;*.jpg", "png;*.jpg"},
        {"Any|*", "<null>"},
        {"No bar at all.txt", "<null>"},
        {"Trailing|*.", "<null>"},
        {"", "<null>"},
        {nullptr, "<null>"},
    };
    for (const Row& row : rows) {
        // The choice is empty, so each call is cancelled, but the runner has filled g_Seen by
        // then.
        Dialog_GetSaveFileName(row.filter, nullptr, nullptr, nullptr);
        EXPECT_EQ(g_Seen.extension, row.extension) << (row.filter != nullptr ? row.filter : "null");
    }
}

TEST_F(RecordedFileDialogTest, CancelGivesNothingAndLongNamesAreCutAtACharacter)
{
    EXPECT_EQ(Dialog_GetOpenFileName("A|*.a", "x", nullptr, nullptr), nullptr);
    EXPECT_EQ(CurrentDirectory(), start_);

    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xC3\xA9";
    Dialog_GetOpenFileName(nullptr, longName.c_str(), nullptr, nullptr);
    // The name has 400 bytes, two per letter. The cut keeps 258, which is 129 whole letters; one
    // byte more would split a letter.
    EXPECT_EQ(g_Seen.name, longName.substr(0, 258));
    EXPECT_TRUE(g_Seen.filter.empty());

    // A chosen path of 259 units that each take three bytes comes back whole.
    g_Choice = std::wstring(259, L'\x4e2d');
    // 259 units of three bytes make 777 bytes of UTF-8, so the result needs far more room than the
    // 260 units of the record.
    const char* chosen = Dialog_GetOpenFileName(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), WideText_ToUTF8(g_Choice.c_str()));
}

TEST_F(RecordedFileDialogTest, HeadlessAsksNoOne)
{
    g_Choice = L"C:\\x";
    Error_SetHeadless(true);
    // The runner would store the record's size here, so a 0 afterwards proves that it was not
    // called. The choice above is not empty, which rules out a cancel as the reason for the null.
    g_Seen.size = 0;
    EXPECT_EQ(Dialog_GetSaveFileName("A|*.a", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(g_Seen.size, 0u);
    Error_SetHeadless(false);
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

// Returning TRUE goes on to the next window, FALSE ends the enumeration at the first match. Hidden
// windows are passed over even when the title fits.
BOOL CALLBACK FindByTitle(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    if (!IsWindowVisible(window) || search->title != title) return TRUE;
    search->found = window;
    return FALSE;
}

// Answers the system dialog with the title on the blocked thread: types the name (when given) and
// presses the button; reports the number of entries of the type list.
struct Closer {
    std::wstring title;
    std::wstring typed;
    int button;
    bool found = false;
    // Stays -1 when the dialog was not found.
    LRESULT types = -1;

    // Runs on a second thread, because the dialog call blocks the test's thread until somebody
    // answers. The parameter is the id of that blocked thread, whose windows are searched.
    void Run(DWORD thread)
    {
        Search search{title};
        for (int waited = 0; waited < kCloserPatienceMilliseconds && search.found == nullptr;
             waited += kCloserPollMilliseconds) {
            Sleep(kCloserPollMilliseconds);
            EnumThreadWindows(thread, &FindByTitle, reinterpret_cast<LPARAM>(&search));
        }
        if (search.found == nullptr) {
            // Ends the message loop of the blocked thread, so a dialog that was not recognised
            // does not hang the test. found stays false and the test fails on that.
            PostThreadMessageW(thread, WM_QUIT, 0, 0);
            return;
        }
        found = true;
        // SendMessageW waits for the dialog's thread to answer, so the count is read, and the name
        // below is in place, before the button is pressed.
        types = SendMessageW(GetDlgItem(search.found, cmb1), CB_GETCOUNT, 0, 0);
        if (!typed.empty()) {
            // The explorer-style dialogs take the name in the combo box; older ones in the edit box.
            HWND field = GetDlgItem(search.found, cmb13);
            if (field == nullptr) field = GetDlgItem(search.found, edt1);
            SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        }
        // Posted and not sent, so this thread does not have to wait while the dialog closes.
        PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
};

TEST_F(FileDialogTest, TheSystemDialogsAnswerAndKeepTheCurrentDirectory)
{
    ScratchFolder folder("filedialog");
    ASSERT_TRUE(folder.WriteFile("existing.txt", "x"));
    {
        Closer closer{L"Pick one", L"", IDCANCEL};
        // The id is taken in the capture, which is evaluated on the test's thread. Inside the body
        // the call would return the closer's own id.
        std::thread thread([&closer, id = GetCurrentThreadId()] { closer.Run(id); });
        const char* chosen = Dialog_GetOpenFileName("Text|*.txt|Any|*.*", nullptr, folder.Path().c_str(), "Pick one");
        // The closer's fields may be read only after the join, as the other thread writes them.
        thread.join();
        ASSERT_TRUE(closer.found);
        EXPECT_EQ(chosen, nullptr);
        // Two pairs of description and pattern in the filter make two entries.
        EXPECT_EQ(closer.types, 2);
        EXPECT_EQ(CurrentDirectory(), start_);
    }
    {
        Closer closer{L"Save it", L"newname", IDOK};
        std::thread thread([&closer, id = GetCurrentThreadId()] { closer.Run(id); });
        const char* chosen = Dialog_GetSaveFileName("Saves|*.sav", nullptr, folder.Path().c_str(), "Save it");
        thread.join();
        ASSERT_TRUE(closer.found);
        ASSERT_NE(chosen, nullptr);
        // The name was typed without an extension; .sav is the default taken from the filter.
        EXPECT_EQ(std::string(chosen), folder / "newname.sav");
        EXPECT_EQ(CurrentDirectory(), start_);
    }
    {
        // This name has to exist, since the open dialog is asked to accept existing files only. It
        // was written at the start of the test.
        Closer closer{L"Open it", L"existing.txt", IDOK};
        std::thread thread([&closer, id = GetCurrentThreadId()] { closer.Run(id); });
        const char* chosen = Dialog_GetOpenFileName("Text|*.txt", nullptr, folder.Path().c_str(), "Open it");
        thread.join();
        ASSERT_TRUE(closer.found);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(std::string(chosen), folder / "existing.txt");
    }
}

}  // namespace
