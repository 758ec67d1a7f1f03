// The frame sync core: the ring of saved frames, loading, failed saves, input queues and the assertion reports.
#include "ChildText.h"
#include "ToyGame.h"

#include "Harness/ChildProcess.h"
#include "Harness/ScratchFolder.h"
#include "multiplayer/lib/GameInput.h"
#include "multiplayer/lib/Sync.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

constexpr int32_t kRingPlayers = 2;
constexpr int32_t kRingInputSize = 2;

// A ring's configuration over the toy game's listener, with the ring's input size.
SyncConfig RingConfig(ToyGame& toy)
{
    SyncConfig config;
    config.listener = &toy;
    config.inputSize = kRingInputSize;
    return config;
}

class SyncRingTest : public testing::Test {
protected:
    void SetUp() override
    {
        SyncConfig config = RingConfig(toy);
        config.predictionWindow = 8;
        sync.Init(config);
    }

    // Saves frames 0..last, the toy's mix marking each state with its frame.
    void SaveFramesUpTo(int32_t last)
    {
        toy.state.mix = 0;
        sync.SaveCurrentFrame();
        for (int32_t frame = 1; frame <= last; ++frame) {
            toy.state.mix = static_cast<uint32_t>(frame);
            sync.IncrementFrame();
        }
    }

    RollbackSession session;
    ToyGame toy{session, kRingPlayers, kRingInputSize};
    Sync sync;
};

TEST_F(SyncRingTest, TheRingKeepsTheLast22FramesAndLoadsOneBack)
{
    SaveFramesUpTo(22);
    EXPECT_EQ(sync.GetFrameCount(), 22);
    EXPECT_EQ(sync.GetLastSavedFrame().frame, 22);
    // Frame 22 took frame 0's slot and freed its blocks: 22 frames of a state and an id list remain.
    EXPECT_EQ(toy.liveBlocks, 2 * SYNC_SAVED_FRAMES);
    const SavedFrame& last = sync.GetLastSavedFrame();
    EXPECT_EQ(last.checksum, Sync::Checksum(last.state, last.stateSize));

    toy.state.mix = 999;
    sync.LoadFrame(15);
    EXPECT_EQ(toy.state.mix, 15u);
    EXPECT_EQ(sync.GetFrameCount(), 15);
    EXPECT_EQ(sync.GetLastSavedFrameNumber(), 15);
    // Loading the current frame is never skipped.
    sync.LoadFrame(15);
    EXPECT_EQ(toy.loads, 2);
    // A later save replaces the slot of frame 16, which frame 38 would have taken.
    sync.IncrementFrame();
    EXPECT_EQ(sync.GetLastSavedFrame().frame, 16);
    EXPECT_EQ(toy.liveBlocks, 2 * SYNC_SAVED_FRAMES);
}

TEST_F(SyncRingTest, DestroyingTheRingFreesEveryBlockThroughTheListener)
{
    {
        Sync other;
        other.Init(RingConfig(toy));
        other.SaveCurrentFrame();
        for (int32_t i = 0; i < 5; ++i) other.IncrementFrame();
        EXPECT_EQ(toy.liveBlocks, 12);
    }
    EXPECT_EQ(toy.liveBlocks, 0);
}

TEST_F(SyncRingTest, AFailedSaveLeavesNoSizeWithoutBytes)
{
    toy.failSaves = true;
    sync.SaveCurrentFrame();
    const SavedFrame& slot = sync.GetLastSavedFrame();
    EXPECT_EQ(slot.frame, 0);
    EXPECT_EQ(slot.state, nullptr);
    EXPECT_EQ(slot.stateSize, 0);
    EXPECT_EQ(slot.idList, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(slot.checksum), 0xFFFFFFFFu);
    // What the failing save had allocated went back to the listener.
    EXPECT_EQ(toy.liveBlocks, 0);
}

TEST_F(SyncRingTest, InitMakesOneInputQueuePerConfiguredPlayer)
{
    EXPECT_EQ(sync.InputQueueCount(), 0);
    SyncConfig config;
    config.listener = &toy;
    config.playerCount = 3;
    config.inputSize = 5;
    sync.Init(config);
    ASSERT_EQ(sync.InputQueueCount(), 3);
    const InputQueue& queue = sync.Queue(2);
    EXPECT_EQ(queue.Index(), 2);
    EXPECT_TRUE(queue.IsFirstFrame());
    for (int32_t m = 0; m < INPUT_QUEUE_MARKERS; ++m) EXPECT_EQ(queue.Marker(m), GAMEINPUT_NO_FRAME);
    EXPECT_EQ(queue.Record(INPUT_QUEUE_RECORDS - 1).size, 5);
    EXPECT_EQ(queue.Prediction().size, 5);
    EXPECT_EQ(queue.Prediction().frame, GAMEINPUT_NO_FRAME);
    config.playerCount = 0;
    sync.Init(config);
    EXPECT_EQ(sync.InputQueueCount(), 0);
    EXPECT_EQ(sync.GetFrameCount(), 0);
}

TEST(GameInput, InitZeroesThenCopiesTheGivenBytes)
{
    GameInput input;
    input.frame = 7;
    input.bytes[29] = 0xAA;
    const uint8_t source[3] = {1, 2, 3};
    input.Init(source, 3);
    EXPECT_EQ(input.frame, GAMEINPUT_NO_FRAME);
    EXPECT_EQ(input.size, 3);
    EXPECT_EQ(input.bytes[2], 3);
    EXPECT_EQ(input.bytes[3], 0);
    EXPECT_EQ(input.bytes[29], 0);
    input.Init(nullptr, GAMEINPUT_BYTES);
    EXPECT_EQ(input.bytes[0], 0);
}

// The assertion reports, each in a child of its own: every one ends its process.
TEST_CHILD(RollbackLoadOverwrittenFrame)
{
    RollbackSession session;
    ToyGame toy(session, kRingPlayers, kRingInputSize);
    Sync sync;
    sync.Init(RingConfig(toy));
    sync.SaveCurrentFrame();
    for (int32_t i = 0; i < 22; ++i) sync.IncrementFrame();
    sync.LoadFrame(0);
    return 0;
}

TEST_CHILD(RollbackLoadFailedSave)
{
    RollbackSession session;
    ToyGame toy(session, kRingPlayers, kRingInputSize);
    toy.failSaves = true;
    Sync sync;
    sync.Init(RingConfig(toy));
    sync.SaveCurrentFrame();
    sync.LoadFrame(0);
    return 0;
}

TEST_CHILD(RollbackEmptyGameInput)
{
    GameInput input;
    input.Init(nullptr, 0);
    return 0;
}

TEST_CHILD(RollbackOversizedGameInput)
{
    GameInput input;
    input.Init(nullptr, GAMEINPUT_BYTES + 1);
    return 0;
}

TEST(RollbackAssertion, ReportsLogsAndExitsWithCodeOne)
{
    const struct {
        const char* child;
        const char* expression;
        const char* source;
    } cases[] = {
        {"RollbackLoadOverwrittenFrame", "state->frame == frame", "multiplayer/lib/sync"},
        {"RollbackLoadFailedSave", "state->state && state->state_size", "multiplayer/lib/sync"},
        {"RollbackEmptyGameInput", "new_size", "multiplayer/lib/game_input"},
        {"RollbackOversizedGameInput", "new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS",
         "multiplayer/lib/game_input"},
    };
    ScratchFolder folder("rollback-assert");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        ChildLaunch launch;
        launch.environment = {{"ggpo_log", "1"}, {"ggpo_log_file", std::nullopt}};
        launch.workingFolder = folder.Path();
        const ChildResult result = TestChild_RunWith(c.child, launch);
        const std::string output = ChildText(result);
        EXPECT_EQ(result.exitCode, 1u) << output;
        const std::string report = std::string("Assertion: ") + c.expression + " @ " + c.source + ":";
        // The log line, then the box's text on the error console (no box is shown under test).
        const std::regex logLine("\\d+\\.\\d{3} : " + std::regex_replace(report, std::regex(R"([.*+?^${}()|\[\]\\])"), R"(\$&)") +
                                 "\\d+ \\(pid:\\d+\\)");
        EXPECT_TRUE(std::regex_search(output, logLine)) << output;
        EXPECT_NE(output.find("GGPO Assertion Failed\n\n" + report), std::string::npos) << output;
    }
}

}  // namespace
