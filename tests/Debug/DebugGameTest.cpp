// A debugger on a second thread drives a game whose frames run on this one: pausing and resuming the frames, the restart that starts a game the run loop holds for it (breakpoints back), and stepping through byte code from the pause loop.
#include "DebugLinkFixture.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CCode.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunRooms.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/Assembler.h"
#include "Harness/ByteCodeGame.h"
#include "RunTestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Frames run while the debugger holds the game, to show that none of them steps it.
constexpr int kHeldFrames = 20;

// How long a debugger stays connected, at most, while the test looks at what its requests did: a
// disconnect clears the breakpoints, so it must not come before the look; the bound only keeps a
// failed test from waiting for ever.
constexpr auto kConnectionHeldAtMost = std::chrono::seconds(60);

std::atomic<int> g_steps{0};

class DebugGameTest : public DebugLinkTest {
protected:
    void SetUp() override
    {
        DebugLinkTest::SetUp();
        RunTest_ResetAll();
        // The program's debugger rows run; the other subsystems' rows are left out.
        m_stages.emplace(TestStages::Subsystems::Left);
        m_stages->Keep(Debug_Update)
            .Keep(Debug_ResetEndOfGame)
            .Replace("debugger lets the game run", [] { return !Debug_IsPaused(); })
            .Install();
        RunTest_EmptyRooms();
        g_steps = 0;
    }
    void TearDown() override
    {
        if (m_debugger.joinable()) {
            m_debugger.join();
        }
        RunTest_DropGame(m_room);
        m_stages.reset();
        RunTest_Finish();
        DebugLinkTest::TearDown();
    }

    // One room holding an instance whose step event counts the frames, entered by the main loop
    // (unless the loop holds the game for the debugger).
    void StartSteppingGame()
    {
        CObject* stepper = AddObject(0, "obj_stepper");
        AddHandler(stepper, EVENT_STEP, EVENT_STEP_NORMAL, AddAction([](CInstance*, CInstance*) { ++g_steps; }));
        Object_LinkAll();
        const uint32_t order[] = {0};
        Room_LoadOrder(order, 1);
        Room_Get(Room_Add())->AddInstanceRecord(32, 32, 0);
        Game_Prepare(GamePrepareSettings{60.0, 0xFFFFFF, false});
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
        Run_EnterMainLoop();
    }

    // The debugger's thread: connected and through the handshake, then the script.
    void StartDebugger(std::function<void(DebuggerClient&)> script)
    {
        const int32_t port = Debug_GetServerPort();
        m_debugger = std::thread([port, script = std::move(script)] {
            DebuggerClient client;
            if (client.Connect(port) && client.Handshake()) {
                script(client);
            }
        });
    }

    // A request and its reply, on the debugger's thread.
    static std::string Ask(DebuggerClient& client, uint32_t command, std::initializer_list<uint32_t> words = {})
    {
        client.Send(DebuggerClient_Request(command, words));
        return client.ReceiveReply();
    }

    std::optional<TestStages> m_stages;
    std::thread m_debugger;
};

TEST_F(DebugGameTest, ADebuggerPausesAndResumesTheFramesOverTheLoopback)
{
    Run_SetDebuggerExpected(false);
    StartSteppingGame();
    ASSERT_TRUE(FramesUntil([] { return g_steps > 0; }));
    // 0 started, 1 paused (the pick's reply came after the pause), 2 frames seen held, 3 resumed.
    std::atomic<int> stage{0};
    StartDebugger([&](DebuggerClient& client) {
        client.Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
        Ask(client, DEBUG_COMMAND_PICKED_INSTANCE);
        stage = 1;
        while (stage == 1) {
            std::this_thread::yield();
        }
        client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
        Ask(client, DEBUG_COMMAND_PICKED_INSTANCE);
        stage = 3;
    });
    ASSERT_TRUE(FramesUntil([&] { return stage == 1; }));
    const int pausedAt = g_steps;
    for (int frame = 0; frame < kHeldFrames; ++frame) {
        Run_MainLoopIteration();
    }
    EXPECT_EQ(g_steps, pausedAt) << "no frame runs while the debugger holds the game";
    EXPECT_TRUE(Debug_IsPaused());
    stage = 2;
    ASSERT_TRUE(FramesUntil([&] { return stage == 3; }));
    ASSERT_TRUE(FramesUntil([&] { return g_steps > pausedAt; }));
    EXPECT_FALSE(Debug_IsPaused());
}

TEST_F(DebugGameTest, ARestartStartsTheHeldGameInItsFirstRoomWithTheBreakpointsBack)
{
    ByteCodeGame code;
    const uint32_t* words = nullptr;
    uint64_t address = 0;
    ASSERT_NO_FATAL_FAILURE(DebugTest_InstallAddCode(code, &words, &address));
    ASSERT_TRUE(VM_AddBreakpoint(address, 0, nullptr));

    // As the link's opening tells the run loop (whose reset came after it): a debugger is expected,
    // and the loop holds the game before its first room.
    Run_SetDebuggerExpected(true);
    StartSteppingGame();
    EXPECT_TRUE(Run_IsHeldForDebugger());
    for (int frame = 0; frame < kHeldFrames; ++frame) {
        Run_MainLoopIteration();
    }
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(g_steps, 0) << "the held game stepped";
    std::atomic<bool> restarted{false};
    std::atomic<bool> looked{false};
    StartDebugger([&](DebuggerClient& client) {
        client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESTART));
        Ask(client, DEBUG_COMMAND_PICKED_INSTANCE);
        restarted = true;
        const auto until = std::chrono::steady_clock::now() + kConnectionHeldAtMost;
        while (!looked && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
    });
    // However the test ends, the debugger may then go.
    struct LookedGuard {
        std::atomic<bool>& looked;
        ~LookedGuard() { looked = true; }
    } lookedGuard{looked};
    ASSERT_TRUE(FramesUntil([&] { return restarted.load(); }));
    EXPECT_FALSE(Run_IsDebuggerExpected());
    ASSERT_TRUE(FramesUntil([] { return g_steps > 0; }));
    EXPECT_EQ(Run_GetCurrentRoomIndex(), 0);
    EXPECT_FALSE(Run_IsHeldForDebugger());
    EXPECT_FALSE(VM_AreBreakpointsSuspended());
    EXPECT_EQ(words[2], VMI_BREAKPOINT_WORD) << "the one-room game gets its breakpoints back";
    looked = true;
    Script_ClearCode();
    Code_FreeList();
}

// Stepping: the execution-state row answers the stopped frame's line; the step row asks for a step
// into the next line from where the frame stopped.
std::atomic<bool> g_stoppedPaused{false};

const DebugCommandRow kStepRows[] = {
    {11,
     [](DebugPacketReader&, IBuffer* reply) {
         const VMFrame* frame = g_VMCurrentFrame;
         Debug_WriteS32(reply, frame != nullptr ? DebugInfo_LineAt(frame->LineTable(), frame->instructionOffset) : -1);
         Debug_WriteU32(reply, Debug_IsPaused() ? 1 : 0);
     },
     nullptr},
    {DEBUG_COMMAND_STEP, nullptr,
     [](kvSocket*, IBuffer*, const uint8_t* packet, uint32_t length) {
         DebugPacketReader request(packet, length);
         const uint8_t* header = nullptr;
         uint32_t kind = 0;
         request.ReadBytes(kDebugRequestHeaderBytes, &header);
         request.ReadU32(&kind);
         const VMFrame* frame = g_VMCurrentFrame;
         Debug_StartStep(DebugStepRequest{static_cast<int32_t>(kind),
                                          DebugInfo_LineAt(frame->LineTable(), frame->instructionOffset), frame->Source(),
                                          frame->self, frame->CallDepth()});
     }},
};
constexpr DebugCommandTable kStepTable{kStepRows};

const char kThreeLines[] = R"(
        push.i 1
        conv.i.v
    second:
        push.i 2
        conv.i.v
        add.v.v
    third:
        push.i 3
        conv.i.v
        add.v.v
        ret.v)";

int32_t LabelOffset(const char* label)
{
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(kThreeLines)) << assembler.Error();
    return assembler.LabelOffset(label);
}

TEST_F(DebugGameTest, AStepRequestStopsTheNextLineAndAStepFromThePauseLoopTheOneAfter)
{
    Debug_SetCommandTable(&kStepTable);
    std::unique_ptr<CCode> code(DispatchTest_MakeCode(kThreeLines, "three_lines"));
    const std::vector<int32_t> lines = {0, 1, LabelOffset("second"), 2, LabelOffset("third"), 3};
    code->source = "three lines";
    // The code owns its line table.
    code->lineTable = new VMBuffer(reinterpret_cast<const uint32_t*>(lines.data()),
                                   static_cast<int32_t>(lines.size() * 4), 0, 0, false);

    std::atomic<bool> running{false};
    std::vector<std::string> stops;
    StartDebugger([&](DebuggerClient& client) {
        while (!running) {
            std::this_thread::yield();
        }
        stops.push_back(Ask(client, 11));
        client.Send(DebuggerClient_Request(DEBUG_COMMAND_STEP, {static_cast<uint32_t>(DEBUG_STEP_INTO)}));
        stops.push_back(Ask(client, 11));
        client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
    });
    ASSERT_TRUE(ServeUntil([] { return Debug_IsConnected(); }));
    // A step request in the state: the run stops as soon as it reaches another line.
    *Debug_GetStepRequest() = DebugStepRequest{DEBUG_STEP_INTO, 1, code->source, nullptr, 1};
    running = true;
    RValue result = RValue_MakeUndefined();
    VM_Execute(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    m_debugger.join();
    EXPECT_DOUBLE_EQ(result.real, 6);
    const auto stop = [](int32_t line) {
        return DebuggerClient_Words({kDebugPacketMagic, 20, 11, static_cast<uint32_t>(line), 1});
    };
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], stop(2));
    EXPECT_EQ(stops[1], stop(3));
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_NONE);
}

}  // namespace
