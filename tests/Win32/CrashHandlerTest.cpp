// Crash handling: a crashing child copy prints the script stack, writes a minidump and exits with 1.
#include "Files/Code/Script.h"
#include "Files/Platform/PlatformPaths.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScratchFolder.h"
#include "Win32/CrashHandler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The parent hands the child its dump folder and save-area base through these.
const char kDumpFolderVariable[] = "TANDREL_CRASH_TEST_DUMPS";
const char kFullDumpVariable[] = "TANDREL_CRASH_TEST_FULL";
// Offset of the dump type (the header's flags) in a minidump file.
constexpr size_t MINIDUMP_FLAGS_OFFSET = 24;

std::string Variable(const char* name)
{
    char value[MAX_PATH] = "";
    return GetEnvironmentVariableA(name, value, MAX_PATH) < MAX_PATH ? value : "";
}

void InstallFromEnvironment()
{
    Win32_InstallCrashHandling(Variable(kFullDumpVariable) == "1", Variable(kDumpFolderVariable).c_str());
}

volatile int* g_Nowhere = nullptr;

void WriteNowhere()
{
    *g_Nowhere = 1;
}

// Called through a volatile pointer: the compiler cannot see that the stack list is not read, so the
// frames pushed before the call are really there.
void (*volatile g_Fault)() = &WriteNowhere;
// Deeper than any stack: the recursion ends only by overflowing.
volatile int g_OverflowLimit = 1 << 30;

int Overflow(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_OverflowLimit) {
        return frame[0];
    }
    return Overflow(depth + 1) + frame[0];
}

TEST_CHILD(CrashWithScriptFrames)
{
    InstallFromEnvironment();
    StackTraceScope outer("tdl_Script_outer", 9);
    StackTraceScope inner("tdl_Script_inner", 2);
    g_Fault();
    return 0;
}

// With an empty dump folder the dump goes to the save area.
TEST_CHILD(CrashByStackOverflow)
{
    InstallFromEnvironment();
    Win32_SetGameName("Crasher", false);
    return Overflow(0);
}

// The .dmp files of a folder, read whole.
std::vector<std::string> Dumps(const std::string& folder)
{
    std::vector<std::string> dumps;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return dumps;
    }
    do {
        dumps.push_back(ScratchFolder::ReadFile(folder + found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return dumps;
}

uint64_t DumpType(const std::string& dump)
{
    uint64_t flags = 0;
    if (dump.size() >= MINIDUMP_FLAGS_OFFSET + sizeof flags) {
        std::memcpy(&flags, dump.data() + MINIDUMP_FLAGS_OFFSET, sizeof flags);
    }
    return flags;
}

class CrashTest : public testing::Test {
protected:
    void TearDown() override
    {
        SetEnvironmentVariableA(kDumpFolderVariable, nullptr);
        SetEnvironmentVariableA(kFullDumpVariable, nullptr);
        SetEnvironmentVariableA("LOCALAPPDATA", m_oldLocal.empty() ? nullptr : m_oldLocal.c_str());
    }

    ChildResult RunCrash(const char* child, const std::string& folder, bool full)
    {
        SetEnvironmentVariableA(kDumpFolderVariable, folder.c_str());
        SetEnvironmentVariableA(kFullDumpVariable, full ? "1" : "0");
        ChildResult result = TestChild_Run(child);
        // Standard output is in text mode: lines end in CR LF.
        std::erase(result.output, '\r');
        return result;
    }

    ScratchFolder m_scratch{"crash"};
    std::string m_oldLocal = Variable("LOCALAPPDATA");
};

TEST_F(CrashTest, AccessViolationPrintsScriptStackAndWritesSmallDump)
{
    // Missing parents of the dump folder are created.
    std::string folder = m_scratch / "deep\\er\\dumps\\";
    ChildResult result = RunCrash("CrashWithScriptFrames", folder, false);
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("Exception detected during headless!\nTDL stack frame is!\n"
                                 "tdl_Script_inner:3\ntdl_Script_outer:10\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Exception happened code=c0000005 address="), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Minidump created."), std::string::npos) << result.output;
    std::vector<std::string> dumps = Dumps(folder);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].substr(0, 4), "MDMP");
    EXPECT_EQ(DumpType(dumps[0]), static_cast<uint64_t>(MINIDUMP_TYPE_SMALL));
}

// Each dump takes Wine several seconds: one child covers the overflow, the full dump type and the
// save area as the folder of an empty "-minidumpdir".
TEST_F(CrashTest, StackOverflowStillWritesFullDumpIntoSaveArea)
{
    SetEnvironmentVariableA("LOCALAPPDATA", (m_scratch / "Local").c_str());
    ChildResult result = RunCrash("CrashByStackOverflow", "", true);
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("Exception happened code=c00000fd"), std::string::npos) << result.output;
    std::vector<std::string> dumps = Dumps(m_scratch / "Local\\Crasher\\");
    ASSERT_EQ(dumps.size(), 1u) << result.output;
    EXPECT_EQ(dumps[0].substr(0, 4), "MDMP");
    EXPECT_EQ(DumpType(dumps[0]), static_cast<uint64_t>(MINIDUMP_TYPE_FULL));
}

struct DumpNameCase {
    const wchar_t* folder;
    const wchar_t* name;
};

TEST(CrashDumpName, OneSeparatorBetweenFolderAndName)
{
    const DumpNameCase cases[] = {
        {L"C:\\dumps\\", L"C:\\dumps\\u.dmp"},
        {L"C:/dumps/", L"C:/dumps/u.dmp"},
        {L"C:\\dumps", L"C:\\dumps\\u.dmp"},
        {L"C:/dumps", L"C:/dumps\\u.dmp"},
    };
    for (const DumpNameCase& c : cases) {
        wchar_t name[MAX_PATH];
        ASSERT_TRUE(Win32_MiniDumpFileName(c.folder, L"u", name, MAX_PATH));
        EXPECT_STREQ(name, c.name);
    }
    wchar_t tooSmall[8];
    EXPECT_FALSE(Win32_MiniDumpFileName(L"C:\\dumps", L"u", tooSmall, 8));
    EXPECT_STREQ(tooSmall, L"");
}

}  // namespace
