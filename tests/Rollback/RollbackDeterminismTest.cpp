// A local rollback game rolls back and simulates again to the same state: two runners of one sync test log the same checksums, a game that reads the clock ends with exit code 1, and a mispredicted remote player is rolled back to the state of a run fed its true inputs.
#include "ChildText.h"
#include "PredictingBackend.h"
#include "RollbackGame.h"

#include "Files/Code/Script.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScratchFolder.h"
#include "multiplayer/InputDefinition.h"
#include "multiplayer/RollbackListener.h"
#include "multiplayer/RollbackState.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPlayerObject = 0;
constexpr int32_t kSetupObject = 1;
constexpr int32_t kClockObject = 2;
// Frames a child runs: enough for the ring of saved states to turn over.
constexpr int kChildFrames = 40;
// The default input definition's bits: left is bit 1, right bit 3 of a player's first byte.
constexpr uint8_t kLeft = 0x02;
constexpr uint8_t kRight = 0x08;
constexpr int32_t kInputSize = 2;
// The remote player's input arrives this many frames late.
constexpr int32_t kDelay = 3;

std::string SyncTestSetup()
{
    return RollbackGame_Call("rollback_define_player", {kPlayerObject}) +
           RollbackGame_Call("rollback_use_random_input", {0}) + RollbackGame_Call("rollback_create_game", {2}) +
           "exit.i\n";
}

// The two players, the set-up and, for the clock game, a managed instance that keeps get_timer().
std::vector<uint8_t> Game(bool clock)
{
    GameObjectSpec setup;
    setup.name = "obj_setup";
    setup.events[kCreateEvent] = SyncTestSetup();
    GameObjectSpec watch;
    watch.name = "obj_watch";
    watch.managed = true;
    watch.events[kStepEvent] = "call.i @get_timer 0\npop.v.v self @seen\nexit.i\n";
    std::vector<int32_t> placed = {kSetupObject};
    if (clock) {
        placed.push_back(kClockObject);
    }
    return RollbackGame_Build({RollbackGame_Player(), setup, watch}, {{"rm_arena", placed}});
}

// A clock that moves on by a millisecond at every reading.
int64_t g_TickingNow = 0;
int64_t TickingNow()
{
    return g_TickingNow += 1000;
}
void NoSleep(int64_t, bool) {}
const TimeTestHook kTickingClock{TickingNow, NoSleep};

// A child runner: the game through the program's own mismatch handler; the exit code the game left.
int RunChild(bool clock)
{
    Error_SetHeadless(true);
    std::printf("pid=%lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    RollbackGameRun run(false);
    if (clock) {
        Time_SetTestHook(&kTickingClock);
    }
    if (!run.Start(Game(clock))) {
        return 2;
    }
    run.Frames(kChildFrames);
    std::printf("frame=%lld running=%d\n", static_cast<long long>(Rollback_GetState().frame), Run_IsRunning() ? 1 : 0);
    std::fflush(stdout);
    return GameEnd_GetExitCode();
}

TEST_CHILD(RollbackSyncTestRunner)
{
    return RunChild(false);
}

TEST_CHILD(RollbackClockRunner)
{
    return RunChild(true);
}

// The lines of the child's rollback log without their time prefixes.
std::vector<std::string> LogLines(const ChildResult& result, const ScratchFolder& folder)
{
    unsigned long pid = 0;
    EXPECT_EQ(std::sscanf(ChildText(result).c_str(), "pid=%lu", &pid), 1) << result.output;
    ChildResult asText;
    asText.output = ScratchFolder::ReadFile(folder / ("log-" + std::to_string(pid) + ".log"));
    std::istringstream text(ChildText(asText));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        const size_t prefix = line.find(" : ");
        lines.push_back(prefix != std::string::npos ? line.substr(prefix + 3) : line);
    }
    return lines;
}

ChildLaunch LoggingLaunch(const ScratchFolder& folder)
{
    ChildLaunch launch;
    launch.environment = {{"ggpo_log", "1"}, {"ggpo_log_file", "1"}};
    launch.workingFolder = folder.Path();
    return launch;
}

TEST(RollbackDeterminism, TwoRunnersOfOneSyncTestLogTheSameChecksums)
{
    std::vector<std::vector<std::string>> logs;
    for (int runner = 0; runner < 2; ++runner) {
        ScratchFolder folder("rollback-sync");
        const ChildResult result = TestChild_RunWith("RollbackSyncTestRunner", LoggingLaunch(folder));
        ASSERT_EQ(result.exitCode, 0u) << result.output;
        EXPECT_NE(ChildText(result).find("frame=" + std::to_string(kChildFrames) + " running=1\n"), std::string::npos)
            << result.output;
        logs.push_back(LogLines(result, folder));
    }
    size_t saves = 0;
    for (const std::string& line : logs[0]) {
        saves += line.rfind("=== Saved frame info ", 0) == 0 ? 1 : 0;
    }
    // Frame 0, then every frame once and (after the first) once more when simulated again.
    EXPECT_EQ(saves, static_cast<size_t>(2 * kChildFrames));
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(RollbackDeterminism, AGameThatReadsTheClockStopsWithExitCodeOne)
{
    ScratchFolder folder("rollback-clock");
    const ChildResult result = TestChild_RunWith("RollbackClockRunner", LoggingLaunch(folder));
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    const std::string output = ChildText(result);
    for (const char* part : {"** state summary **", "============= Diff =============", "does not match saved",
                             "ERROR!!! :: The rollback sync test found the game not deterministic: Checksum for frame",
                             "running=0\n"}) {
        EXPECT_NE(output.find(part), std::string::npos) << part << "\nin:\n" << output;
    }
}

// Frame f's input of one player: the byte given for the frame range that holds f.
PredictingBackend::Script Inputs(const std::vector<std::pair<int32_t, uint8_t>>& changes, int32_t frames)
{
    PredictingBackend::Script script;
    uint8_t current = 0;
    size_t next = 0;
    for (int32_t f = 0; f < frames; ++f) {
        if (next < changes.size() && changes[next].first == f) {
            current = changes[next++].second;
        }
        script.push_back({current, 0});
    }
    return script;
}

struct PredictedRun {
    std::vector<uint8_t> state;
    int64_t frame = 0;
    std::vector<int32_t> loaded;
    int32_t resimulated = 0;
};

PredictedRun RunPredicted(int32_t delay)
{
    constexpr int32_t kFrames = 24;
    // The remote player keeps still for the last frames, so every prediction there is right.
    const PredictingBackend::Script local = Inputs({{1, kRight}, {6, 0}, {15, kLeft}, {17, 0}}, kFrames);
    const PredictingBackend::Script remote = Inputs({{2, kRight}, {7, 0}, {9, kLeft}, {13, 0}}, kFrames);
    PredictedRun outcome;
    RollbackGameRun run;
    EXPECT_TRUE(run.Start(Game(false)));
    EXPECT_EQ(RollbackInput_GetInputSize(), kInputSize);
    auto* backend = new PredictingBackend(Rollback_GetListener(), kInputSize, local, remote, delay);
    RollbackSession_Install(Rollback_GetState().session, backend);
    run.Frames(kFrames);
    const SavedFrame& last = backend->GetSync().GetLastSavedFrame();
    outcome.state.assign(last.state, last.state + last.stateSize);
    outcome.frame = Rollback_GetState().frame;
    outcome.loaded = backend->loadedFrames;
    outcome.resimulated = backend->resimulatedFrames;
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
    return outcome;
}

TEST(RollbackDeterminism, AMispredictedPlayerIsRolledBackToTheStateOfItsTrueInputs)
{
    const PredictedRun truth = RunPredicted(0);
    EXPECT_TRUE(truth.loaded.empty()) << "inputs known at once are never predicted";
    const PredictedRun predicted = RunPredicted(kDelay);
    // Each change of the remote input was mispredicted, found three frames later and simulated again
    // from the frame it belongs to.
    EXPECT_EQ(predicted.loaded, (std::vector<int32_t>{2, 7, 9, 13}));
    EXPECT_EQ(predicted.resimulated, kDelay * static_cast<int32_t>(predicted.loaded.size()));
    EXPECT_EQ(predicted.frame, truth.frame);
    ASSERT_FALSE(truth.state.empty());
    EXPECT_EQ(Sync::Checksum(predicted.state.data(), static_cast<int32_t>(predicted.state.size())),
              Sync::Checksum(truth.state.data(), static_cast<int32_t>(truth.state.size())));
    EXPECT_EQ(predicted.state, truth.state);
}

}  // namespace
