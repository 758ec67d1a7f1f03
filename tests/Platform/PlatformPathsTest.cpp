// Platform paths: the save-area prefix from the game name, the game directory, the program path.
#include "Files/Platform/PlatformPaths.h"
#include "Harness/ScratchFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Points the application-data folders at scratch folders for one test and puts them back after.
class PlatformPathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatformPaths_Reset();
        Save("LOCALAPPDATA", m_oldLocal);
        Save("APPDATA", m_oldRoaming);
        SetEnvironmentVariableA("LOCALAPPDATA", (m_local.Path() + "Local").c_str());
        SetEnvironmentVariableA("APPDATA", (m_roaming.Path() + "Roaming").c_str());
    }

    void TearDown() override
    {
        SetEnvironmentVariableA("LOCALAPPDATA", m_oldLocal.empty() ? nullptr : m_oldLocal.c_str());
        SetEnvironmentVariableA("APPDATA", m_oldRoaming.empty() ? nullptr : m_oldRoaming.c_str());
        PlatformPaths_Reset();
    }

    static void Save(const char* name, std::string& into)
    {
        char value[MAX_PATH] = "";
        if (GetEnvironmentVariableA(name, value, MAX_PATH) < MAX_PATH) {
            into = value;
        }
    }

    ScratchFolder m_local{"local"};
    ScratchFolder m_roaming{"roaming"};
    std::string m_oldLocal;
    std::string m_oldRoaming;
};

struct SavePrefixCase {
    const char* gameName;
    bool roaming;
    const char* expectedFolder;  // the one folder under the base folder
};

TEST_F(PlatformPathsTest, SavePrefixIsOneFolderNamedAfterTheGame)
{
    const SavePrefixCase cases[] = {
        {"Puzzle", false, "Puzzle"},
        {"Puzzle", true, "Puzzle"},
        {"My Game \xc3\xa9", false, "My Game \xc3\xa9"},
        {"..\\..\\Windows", false, ".._.._Windows"},
        {"a/b\\c", false, "a_b_c"},
        {"C:\\evil", false, "C__evil"},
        {"..", false, "__"},
        {".", false, "_"},
        {"tab\there\nnew", false, "tab_here_new"},
        {"...", false, "..."},
    };
    for (const SavePrefixCase& c : cases) {
        SCOPED_TRACE(c.gameName);
        Win32_SetGameName(c.gameName, c.roaming);
        std::string base = c.roaming ? m_roaming.Path() + "Roaming" : m_local.Path() + "Local";
        EXPECT_EQ(std::string(Win32_GetSavePrePend()), base + "\\" + c.expectedFolder + "\\");
    }
}

TEST_F(PlatformPathsTest, SavePrefixEmptyWithoutGameNameAndResetBeforeRestart)
{
    EXPECT_STREQ(Win32_GetSavePrePend(), "");
    Win32_SetGameName("First", false);
    std::string first = Win32_GetSavePrePend();
    EXPECT_NE(first.find("\\First\\"), std::string::npos);
    // Cached: a changed folder is not seen until the prefix is reset.
    SetEnvironmentVariableA("LOCALAPPDATA", (m_roaming.Path() + "Other").c_str());
    EXPECT_EQ(std::string(Win32_GetSavePrePend()), first);
    Win32_ResetSavePrePend();
    EXPECT_STREQ(Win32_GetGameName(), "");
    EXPECT_STREQ(Win32_GetSavePrePend(), "");
    Win32_SetGameName("Second", false);
    EXPECT_EQ(std::string(Win32_GetSavePrePend()), m_roaming.Path() + "Other\\Second\\");
}

struct GameDirectoryCase {
    const char* gameFile;
    const char* directory;
};

TEST_F(PlatformPathsTest, GameDirectoryFromTheGameFile)
{
    const GameDirectoryCase cases[] = {
        {"C:\\games\\demo\\data.win", "C:\\games\\demo\\"},
        {"C:/games/demo/data.win", "C:/games/demo\\"},
        {"data.win", "\\"},
        {"", "\\"},
    };
    for (const GameDirectoryCase& c : cases) {
        SCOPED_TRACE(c.gameFile);
        Win32_SetGameFilePath(c.gameFile);
        EXPECT_STREQ(Win32_GetGameDirectory(), c.directory);
    }
    // Another game file (a restart) gives its own folder, not the first one's.
    Win32_SetGameFilePath("D:\\second\\game.win");
    EXPECT_STREQ(Win32_GetGameDirectory(), "D:\\second\\");
}

TEST_F(PlatformPathsTest, ProgramPathIsThisExecutable)
{
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    char expected[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, module, -1, expected, sizeof expected, nullptr, nullptr);
    EXPECT_STREQ(Win32_GetProgramPath(), expected);
}

TEST_F(PlatformPathsTest, ProgramPathLongerThanTheFirstReadIsReadWhole)
{
    // A path longer than the first read (1024 characters in the program) grows the buffer until it fits.
    const std::string whole = Win32_GetProgramPath();
    for (unsigned firstRead : {1u, 8u, 16u}) {
        EXPECT_EQ(PlatformPaths_ReadModulePath(firstRead), whole);
    }
}

}  // namespace
