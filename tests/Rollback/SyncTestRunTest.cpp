// The sync test over the toy game: every frame simulated again and verified, random input, the
// sync-on-frame exemption, and the report of a game that is not deterministic.
#include "ChildText.h"
#include "ToyGame.h"

#include "Files/Support/ScopedHook.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRunInputSize = 3;

int32_t g_Mismatches = 0;

void CountMismatch(const char*)
{
    ++g_Mismatches;
}

// The local player's input of a frame: a step and two more bytes that change with the frame.
std::vector<uint8_t> LocalInput(int32_t frame)
{
    return {static_cast<uint8_t>(frame % 5 - 2), static_cast<uint8_t>(frame * 7), static_cast<uint8_t>(frame >> 2)};
}

class SyncTestRun : public testing::Test {
protected:
    void Start(int32_t players)
    {
        // The old back end gives its blocks back to the old toy first.
        RollbackSession_Init(m_session);
        m_toy = std::make_unique<ToyGame>(m_session, players, kRunInputSize);
        RollbackSession_StartSyncTest(m_session, m_toy.get(), players, kRunInputSize, false, false);
        for (uint32_t number = 1; number <= static_cast<uint32_t>(players); ++number) {
            uint32_t handle = 0;
            const SessionPlayer player{number == 1 ? SESSION_PLAYER_LOCAL : SESSION_PLAYER_SIMULATED, number};
            ASSERT_EQ(RollbackSession_AddPlayer(m_session, player, &handle), SESSION_OK);
        }
        g_Mismatches = 0;
    }
    void RunFrames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            m_toy->RunFrame(LocalInput(m_toy->state.frame));
        }
    }
    void TearDown() override
    {
        RollbackSession_Init(m_session);
        if (m_toy != nullptr) {
            EXPECT_EQ(m_toy->liveBlocks, 0);
        }
    }

    RollbackSession m_session;
    std::unique_ptr<ToyGame> m_toy;
    ScopedHook<SyncTestMismatchHandler> m_handler{&SyncTest_SetMismatchHandler, &CountMismatch};
};

TEST_F(SyncTestRun, EveryFrameAfterTheFirstIsSimulatedAgainAndVerified)
{
    Start(2);
    m_toy->keepStepInputs = true;
    RunFrames(100);

    EXPECT_EQ(m_toy->state.frame, 100);
    EXPECT_EQ(m_toy->resimulations, 99);
    EXPECT_EQ(g_Mismatches, 0);
    EXPECT_TRUE(m_toy->dumps.empty());
    EXPECT_EQ(m_toy->compares, 0);
    // Each verification loaded the frame before the one just run.
    ASSERT_EQ(m_toy->loadedFrames.size(), 99u);
    for (int32_t i = 0; i < 99; ++i) EXPECT_EQ(m_toy->loadedFrames[static_cast<size_t>(i)], i + 1);

    // The steps alternate from frame 2 on: first run, then the same frame again, with the same inputs
    // (the simulated player's random bytes included).
    const auto& steps = m_toy->stepInputs;
    ASSERT_EQ(steps.size(), 199u);
    bool randomSeen = false;
    for (size_t i = 1; i + 1 < steps.size(); i += 2) {
        EXPECT_EQ(steps[i], steps[i + 1]) << "frame " << (i + 3) / 2;
        EXPECT_EQ(steps[i][0], LocalInput(static_cast<int32_t>((i + 1) / 2))[0]);
        randomSeen = randomSeen || steps[i][kRunInputSize] != 0 || steps[i][kRunInputSize + 1] != 0;
    }
    EXPECT_TRUE(randomSeen);

    // The same inputs fed once each to a toy without a session end in the same state.
    RollbackSession none;
    ToyGame straight(none, 2, kRunInputSize);
    straight.Step(steps[0].data());
    for (size_t i = 1; i < steps.size(); i += 2) straight.Step(steps[i].data());
    EXPECT_EQ(std::memcmp(&straight.state, &m_toy->state, sizeof straight.state), 0);
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(m_session), 99);
}

TEST_F(SyncTestRun, RandomInputFillsOnlyTheSimulatedPlayers)
{
    const struct {
        const char* name;
        int32_t players;
        bool random;
    } cases[] = {{"one player draws nothing", 1, true}, {"random input off", 3, false}, {"random input on", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.players);
        EXPECT_EQ(RollbackSession_SetRandomInput(m_session, c.random), SESSION_OK);
        m_toy->keepStepInputs = true;
        std::srand(1234);
        const int first = std::rand();
        std::srand(1234);
        RunFrames(6);
        const bool drew = std::rand() != first;
        EXPECT_EQ(drew, c.random && c.players > 1);
        bool simulatedNonzero = false;
        for (const auto& step : m_toy->stepInputs) {
            for (size_t i = kRunInputSize; i < step.size(); ++i) simulatedNonzero = simulatedNonzero || step[i] != 0;
        }
        EXPECT_EQ(simulatedNonzero, c.random && c.players > 1);
        EXPECT_EQ(g_Mismatches, 0);
        RollbackSession_Init(m_session);
    }
}

TEST_F(SyncTestRun, SyncOnFrameExemptsTheAdvancesFromThatFrameAndTheNext)
{
    Start(2);
    RunFrames(5);
    EXPECT_EQ(m_toy->resimulations, 4);
    EXPECT_EQ(RollbackSession_SyncOnFrame(m_session, true), SESSION_OK);
    RunFrames(2);
    EXPECT_EQ(m_toy->resimulations, 4) << "the advances from frames 5 and 6 pass unchecked";
    RunFrames(1);
    EXPECT_EQ(m_toy->resimulations, 5);
    EXPECT_EQ(m_toy->loadedFrames.back(), 7);
    EXPECT_EQ(g_Mismatches, 0);
}

// A game that reads the clock: the frame simulated again never matches the first run.
uint32_t g_Clock = 0;
uint32_t TickingClock()
{
    return ++g_Clock;
}

void PrintMismatch(const char* line)
{
    std::printf("handler: %s\n", line);
    std::fflush(stdout);
}

int RunMismatchChild(bool skipAdvance)
{
    RollbackSession session;
    ToyGame toy(session, 2, kRunInputSize);
    toy.clock = &TickingClock;
    toy.skipAdvanceOnResimulation = skipAdvance;
    SyncTest_SetMismatchHandler(&PrintMismatch);
    RollbackSession_StartSyncTest(session, &toy, 2, kRunInputSize, false, false);
    RollbackSession_SetRandomInput(session, false);
    toy.RunFrame(LocalInput(0));
    toy.RunFrame(LocalInput(1));
    std::printf("dumps:");
    for (const std::string& dump : toy.dumps) std::printf(" %s", dump.c_str());
    std::printf("\ncompares: %d\n", toy.compares);
    RollbackSession_Init(session);
    return 0;
}

TEST_CHILD(RollbackClockGame)
{
    return RunMismatchChild(false);
}

TEST_CHILD(RollbackResimulationWithoutAdvance)
{
    return RunMismatchChild(true);
}

// Counts the places where part occurs in text.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SyncTestMismatch, IsReportedAndHandedToTheHandlerWithoutABreak)
{
    const struct {
        const char* child;
        std::vector<std::string> inOrder;
        size_t mismatchTexts;  // the standard-error lines and the handler's copies
    } cases[] = {
        {"RollbackClockGame",
         {"Checksum for frame 2 does not match saved (", "handler: Checksum for frame 2 does not match saved (",
          "dumps: state-original.log state-rollback.log\ncompares: 1\n"},
         2},
        // Without the advance the frame count stays at the loaded frame, and its state is frame 1's.
        {"RollbackResimulationWithoutAdvance",
         {"Frame number 2 does not match saved frame number 1\n", "Checksum for frame 2 does not match saved (",
          "handler: Frame number 2 does not match saved frame number 1\n", "handler: Checksum for frame 2"},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        const ChildResult result = TestChild_Run(c.child);
        const std::string output = ChildText(result);
        // A break without a debugger would end the child as an unhandled breakpoint.
        EXPECT_EQ(result.exitCode, 0u) << output;
        size_t at = 0;
        for (const std::string& part : c.inOrder) {
            at = output.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << " in\n" << output;
        }
        EXPECT_EQ(Occurrences(output, "does not match"), c.mismatchTexts) << output;
    }
}

}  // namespace
