// os_version and the WebSocket sockets' version check under each Windows version the system reports: copies of this program run with a version of their own set in Wine's per-program settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/BuiltinVariables/OSVariables.h"
#include "Files/Code/Script.h"
#include "Files/Networking/Builtins/NetworkFamily.h"
#include "Files/Networking/NetProtocol.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ChildProcess.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScratchFolder.h"

namespace {

constexpr double kVersionMajorScale = 65536.0;
// Windows 8 (6.2): the first version with WebSocket sockets.
constexpr double kWebSocketVersion = 6 * kVersionMajorScale + 2;
const char kRefusal[] = "WebSocket is only available on Windows 8 and newer\n";
// Where Wine reads a program's own Windows version, by the program's file name.
const char kWineProgramSettings[] = "Software\\Wine\\AppDefaults\\";

// Prints what a script would see: os_version, whether a ws socket was made and whether it was refused.
TEST_CHILD(ReportWindowsVersionAnswers)
{
    Variable_RegisterOSVariables();
    int32_t index = -1;
    if (!Function_Find("network_create_socket", &index)) {
        Network_Init();
    }
    RValue version = RValue_MakeUnset();
    Variable_BuiltIn_Get(nullptr, Variable_BuiltIn_Find("os_version"), ARRAY_NO_INDEX, &version);
    ConsoleCapture errors(&ErrorConsole);
    const RValue socket = Builtin_CallRow("network_create_socket", {RValue_MakeReal(eSocketType_ws)});
    const bool made = socket.real >= 0;
    if (made) {
        Builtin_CallRow("network_destroy", {RValue_MakeReal(socket.real)});
    }
    std::printf("os_version %.0f made %d refused %d\n", version.real, made ? 1 : 0, errors.Contains(kRefusal) ? 1 : 0);
    return 0;
}

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Sets (or, with no version, leaves out) the Windows version Wine reports to programs of this file
// name, for the guard's lifetime.
class ScopedProgramVersion {
public:
    ScopedProgramVersion(const std::string& fileName, const char* version) : m_key(kWineProgramSettings + fileName)
    {
        if (version == nullptr) return;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                           static_cast<DWORD>(std::strlen(version) + 1));
            RegCloseKey(key);
        }
    }
    ~ScopedProgramVersion() { RegDeleteKeyA(HKEY_CURRENT_USER, m_key.c_str()); }
    ScopedProgramVersion(const ScopedProgramVersion&) = delete;
    ScopedProgramVersion& operator=(const ScopedProgramVersion&) = delete;

private:
    std::string m_key;
};

TEST(WindowsVersionTest, OsVersionAndTheWebSocketCheckGiveOneAnswer)
{
    if (!UnderWine()) {
        GTEST_SKIP() << "the versions are set through Wine's per-program settings";
    }
    struct Case {
        const char* version;  // nullptr: the prefix's own version
        double expected;      // 0: whatever the prefix reports
    };
    const Case cases[] = {
        {nullptr, 0},
        {"win7", 6 * kVersionMajorScale + 1},
        {"win8", kWebSocketVersion},
        {"win81", 6 * kVersionMajorScale + 3},
        {"win10", 10 * kVersionMajorScale},
    };
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ScratchFolder folder("windows version");
    for (const Case& c : cases) {
        const std::string name = "windows-version-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 (c.version != nullptr ? c.version : "prefix") + ".exe";
        SCOPED_TRACE(name);
        ASSERT_TRUE(CopyFileA(self, (folder / name).c_str(), FALSE));
        const ScopedProgramVersion setting(name, c.version);
        const ChildResult result = TestChild_RunProgram((folder / name).c_str(), "ReportWindowsVersionAnswers");
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        double version = -1;
        int made = -1;
        int refused = -1;
        ASSERT_EQ(std::sscanf(result.output.c_str(), "os_version %lf made %d refused %d", &version, &made, &refused), 3)
            << result.output;
        if (c.expected != 0) {
            EXPECT_EQ(version, c.expected);
        }
        EXPECT_EQ(made == 1, version >= kWebSocketVersion) << version;
        EXPECT_EQ(refused == 1, made == 0);
    }
}

}  // namespace
