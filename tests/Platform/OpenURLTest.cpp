// Opening addresses for real: the prefix's browser classes run a recorder (this program again) that writes the arguments it got.
#include "Files/Platform/OpenURL.h"
#include "Files/Support/WideText.h"
#include "Harness/ChildProcess.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScratchFolder.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* kRecordVariable = L"TANDREL_URL_RECORD";
// How long the shell's start of the recorder may take.
constexpr int kRecordWaitMilliseconds = 20000;
constexpr int kPollMilliseconds = 50;

// The recorder: every argument after the child flag on its own line, in the file the variable names.
TEST_CHILD(UrlRecorder)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t path[MAX_PATH] = {};
    if (arguments == nullptr || GetEnvironmentVariableW(kRecordVariable, path, MAX_PATH) == 0) return 1;
    std::string lines;
    for (int i = 2; i < count; ++i) lines += WideText_ToUTF8(arguments[i]) + "\n";
    LocalFree(arguments);
    // A name of this recorder's own: a second recorder started for the same address (the shell may
    // launch more than once) must not empty the file this one is writing.
    const std::string temporary = WideText_ToUTF8(path) + "." + std::to_string(GetCurrentProcessId()) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return 1;
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);
    // Renamed whole, so the test never reads half a record.
    return MoveFileA(temporary.c_str(), WideText_ToUTF8(path).c_str()) ? 0 : 1;
}

// The "http", "https" and "mailto" classes' open commands run the recorder while the fixture lives; the
// prefix's own commands come back after.
class OpenURLTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        const std::wstring command = L"\"" + std::wstring(program) + L"\" --tandrel-child=UrlRecorder \"%1\"";
        for (const wchar_t* scheme : {L"http", L"https", L"mailto"}) {
            const std::wstring key = std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
            wchar_t old[1024] = {};
            DWORD size = sizeof old;
            const bool had = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, old,
                                          &size) == ERROR_SUCCESS;
            saved_.push_back({key, had ? std::wstring(old) : std::wstring()});
            ASSERT_EQ(SetCommand(key, command), ERROR_SUCCESS);
        }
        SetEnvironmentVariableW(kRecordVariable, WideText_FromUTF8(record_.c_str()).c_str());
    }
    void TearDown() override
    {
        for (const auto& [key, old] : saved_) SetCommand(key, old);
        SetEnvironmentVariableW(kRecordVariable, nullptr);
    }
    static LSTATUS SetCommand(const std::wstring& key, const std::wstring& command)
    {
        return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    // The recorder's lines, or "<nothing>" when it did not run in time. The file shows under its name
    // while the recorder's rename still holds it open, and then it cannot be opened for reading: the
    // text counts once it is read up to the end of its last line and the file is gone again (or the
    // next address would find it).
    std::string Recorded()
    {
        for (int waited = 0; waited < kRecordWaitMilliseconds; waited += kPollMilliseconds) {
            const std::string text = ScratchFolder::ReadFile(record_);
            if (!text.empty() && text.back() == '\n' && DeleteFileA(record_.c_str())) {
                return text;
            }
            Sleep(kPollMilliseconds);
        }
        return "<nothing>";
    }

    ScratchFolder folder_{"openurl"};
    std::string record_ = folder_ / "record.txt";
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

TEST_F(OpenURLTest, AHostileAddressArrivesAsOneArgument)
{
    struct Row {
        const char* url;
        const char* arrived;
    };
    const Row rows[] = {
        {"http://x.example/a\" --flag \"b c", "http://x.example/a%22%20--flag%20%22b%20c\n"},
        {"mailto:a@x.example?subject=\"hi\" & more", "mailto:a@x.example?subject=%22hi%22%20&%20more\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Platform_OpenURL(row.url), 0.0) << row.url;
        EXPECT_EQ(Recorded(), row.arrived) << row.url;
    }
}

TEST_F(OpenURLTest, AGameFileReachesTheBrowserAsAFileAddress)
{
    ASSERT_TRUE(folder_.WriteFile("page one.html", "<p>"));
    std::string expected = "file:///";
    for (char c : folder_ / "page one.html") expected += c == '\\' ? std::string("/") : c == ' ' ? "%20" : std::string(1, c);
    EXPECT_EQ(Platform_OpenFileURL((folder_ / "page one.html").c_str()), 0.0);
    EXPECT_EQ(Recorded(), expected + "\n");
}

// A launch the shell cannot carry out (the class's program is missing) comes back as a failure: no
// error dialog holds the caller's thread until someone closes it.
TEST_F(OpenURLTest, ALaunchThatFailsReturnsWithoutADialog)
{
    const std::wstring missing = L"\"" + WideText_FromUTF8((folder_ / "missing.exe").c_str()) + L"\" \"%1\"";
    ASSERT_EQ(SetCommand(L"Software\\Classes\\http\\shell\\open\\command", missing), ERROR_SUCCESS);
    // The launch runs on a thread of its own, so that a dialog cannot hold the test; the result
    // outlives the test should the thread never end.
    static std::atomic<double> result{-1.0};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            result = Platform_OpenURL("http://x.example/");
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const bool returned = WaitForSingleObject(thread, kRecordWaitMilliseconds) == WAIT_OBJECT_0;
    // A dialog the shell showed is closed, so that the thread ends.
    for (int waited = 0; !returned && waited < kRecordWaitMilliseconds; waited += kPollMilliseconds) {
        if (HWND dialog = FindWindowW(nullptr, L"Error")) PostMessageW(dialog, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(thread, kPollMilliseconds) == WAIT_OBJECT_0) break;
    }
    CloseHandle(thread);
    EXPECT_TRUE(returned) << "the launch waited on a dialog";
    EXPECT_NE(result.load(), 0.0);
}

// Without any class to open with, the registry walk finds nothing.
TEST_CHILD(OpenWithoutAssociations)
{
    HKEY empty = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TandrelEmptyClasses", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &empty, nullptr) != ERROR_SUCCESS) {
        return 2;
    }
    if (RegOverridePredefKey(HKEY_CLASSES_ROOT, empty) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, empty) != ERROR_SUCCESS) {
        return 3;
    }
    ConsoleCapture console(&ErrorConsole);
    const double result = Platform_OpenFileURL("C:\\page.html");
    std::printf("[%s]", console.Text().c_str());
    return result == 1.0 ? 0 : 1;
}

TEST(OpenURLAssociations, NoBrowserClassGivesOneAndSaysSo)
{
    const ChildResult child = TestChild_Run("OpenWithoutAssociations");
    EXPECT_EQ(child.exitCode, 0u) << child.output;
    EXPECT_NE(child.output.find("[OpenURL: Failed to identify registry key.]"), std::string::npos) << child.output;
}

}  // namespace
