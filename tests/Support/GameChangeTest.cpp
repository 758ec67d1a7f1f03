// game_change with real processes: a new runner that takes over, one that dies first, a program path with a space; a frame during the hand-over stops the game.
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunFrame.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kParameters[] = "TANDREL_TEST_GAME_CHANGE_PARAMETERS";
const char kDirectory[] = "TANDREL_TEST_GAME_CHANGE_DIRECTORY";

void PublishBlock()
{
    SharedRunnerBlock_Init();
    SharedRunnerBlock_PublishHandle();
}

void ShutdownGame()
{
    printf("game shut down\n");
    fflush(stdout);
}

// The old runner: hands over to the runner its launch parameters name; returns only on failure.
TEST_CHILD(GameChangeOldRunner)
{
    GameChangeHooks hooks = {};
    hooks.publishWindowState = &PublishBlock;
    hooks.clearPublishedBlock = &SharedRunnerBlock_ClearHandle;
    hooks.setChildThreadId = &SharedRunnerBlock_SetChildThreadId;
    hooks.handOverCount = &SharedRunnerBlock_GetHandOverCount;
    hooks.shutdownGame = &ShutdownGame;
    Support_SetGameChangeHooks(hooks);
    Support_GameChange(getenv(kParameters), getenv(kDirectory));
    printf("returned; block variable %s\n", getenv("TANDREL_RUNNER_BLOCK_HANDLE") != nullptr ? "set" : "removed");
    return 5;
}

// A new runner that shows its first frame.
TEST_CHILD(GameChangeNewRunner)
{
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    printf("new runner in %ls\n", current);
    SharedRunnerBlock_Init();
    SharedRunnerBlock_HandOver();
    return 0;
}

// A new runner that ends before it takes over.
TEST_CHILD(GameChangeDyingRunner)
{
    return 3;
}

struct Run {
    std::string parameters;
    std::string directory;
};

ChildResult OldRunner(const Run& run, const char* program = nullptr)
{
    SetEnvironmentVariableA(kParameters, run.parameters.c_str());
    SetEnvironmentVariableA(kDirectory, run.directory.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ChildResult result = TestChild_RunProgram(program != nullptr ? program : self, "GameChangeOldRunner");
    SetEnvironmentVariableA(kParameters, nullptr);
    SetEnvironmentVariableA(kDirectory, nullptr);
    return result;
}

class GameChangeTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t current[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, current);
        m_previous = current;
        ASSERT_TRUE(CreateDirectoryA((m_folder / "sub").c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryA(m_folder.Path().c_str()));
        // The current directory without its trailing separator, as the system reports it.
        m_current = m_folder.Path().substr(0, m_folder.Path().size() - 1);
    }
    void TearDown() override { SetCurrentDirectoryW(m_previous.c_str()); }

    ScratchFolder m_folder{"game change"};
    std::wstring m_previous;
    std::string m_current;
};

TEST_F(GameChangeTest, TheOldRunnerEndsWithZeroOnceTheNewOneTookOver)
{
    const ChildResult result = OldRunner({"--tandrel-child=GameChangeNewRunner", "\\sub"});
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("Setting workingdir to " + m_current + "\\sub"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("new runner in " + m_current + "\\sub"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("game shut down"), std::string::npos);
}

TEST_F(GameChangeTest, ANewRunnerThatDiesFirstEndsTheOldOneWithAMessage)
{
    const ChildResult result = OldRunner({"--tandrel-child=GameChangeDyingRunner", ""});
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    EXPECT_NE(result.output.find("ended before it took over"), std::string::npos) << result.output;
}

TEST_F(GameChangeTest, AProgramPathWithASpaceStartsThatProgram)
{
    // A program at "...\game change\with space\runner.exe": unquoted, "...\game" would be tried first.
    const std::string folder = m_folder / "with space";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string copy = folder + "\\runner.exe";
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    const ChildResult result = OldRunner({"--tandrel-child=GameChangeNewRunner", ""}, copy.c_str());
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("new runner in " + m_current), std::string::npos) << result.output;
}

TEST_F(GameChangeTest, AFailedStartOrAnOverlongDirectoryLeavesTheGameRunning)
{
    ChildResult result = OldRunner({"--tandrel-child=GameChangeNewRunner", "\\no such folder"});
    EXPECT_EQ(result.exitCode, 5u) << result.output;
    EXPECT_NE(result.output.find("CreateProcess() failed with error code: 0x"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("block variable removed"), std::string::npos) << result.output;

    result = OldRunner({"--tandrel-child=GameChangeNewRunner", "\\" + std::string(260, 'd')});
    EXPECT_EQ(result.exitCode, 5u) << result.output;
    EXPECT_EQ(result.output.find("new runner in"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("working directory is too long"), std::string::npos) << result.output;
}

// A frame run while the hand-over is under way (a frame timer may run one) stops the game through the
// program's loop entry; a new runner that cannot be started leaves no change pending.
TEST_F(GameChangeTest, AFrameDuringTheHandOverStopsTheGame)
{
    static bool s_pendingDuringHandOver = false;
    // The present's gate as the program has it, alone in the table.
    static constexpr RunStage kPresent[] = {
        RunGate("no game change requested", [] { return !Support_IsGameChangePending(); }),
    };
    FrameStageTable stages{};
    stages.present = kPresent;
    const FrameStageTable* program = Run_SetFrameStages(&stages);
    Run_SetFrameOverride([](uint8_t*) {});
    Run_SetRunning(true);
    GameChangeHooks change = {};
    change.publishWindowState = [] {
        s_pendingDuringHandOver = Support_IsGameChangePending();
        Run_SetPendingRoom(3);
        Run_MainLoopIteration();
    };
    Support_SetGameChangeHooks(change);

    Support_GameChange("", "\\no such folder");
    EXPECT_TRUE(s_pendingDuringHandOver);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
    EXPECT_FALSE(Run_IsRunning());
    EXPECT_FALSE(Support_IsGameChangePending());

    Support_SetGameChangeHooks(GameChangeHooks{});
    Run_SetFrameOverride(nullptr);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Run_ResetLoopState();
    Run_SetFrameStages(program);
}

}  // namespace
