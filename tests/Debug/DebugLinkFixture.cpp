// The debugger-link tests' fixture.
#include "DebugLinkFixture.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Harness/ByteCodeGame.h"

#include <chrono>
#include <cstring>

// Puts the debugger link into a known state around each test and drives it from the test's own
// thread. Setting up resets the link, swaps in the fake window services and an empty command
// table, then opens the server; tearing down restores both and clears the run loop, room and
// profiler state a test may have changed. Nothing is served unless Debug_Update runs, so waiting
// means repeating that call, in ServeUntil or in the client's pump.
FakeShell g_fakeShell;

namespace {

// Every wait of the tests gives up after this long: far beyond what loopback traffic needs.
constexpr auto kWaitBound = std::chrono::seconds(20);

}  // namespace

DebugShellHooks FakeShell::Hooks()
{
    // The lambdas capture nothing, so they all work on the one global shell, which is why SetUp
    // has to reset its fields.
    DebugShellHooks hooks{};
    hooks.processMessages = [] { ++g_fakeShell.pumps; };
    hooks.quitReceived = [] { return g_fakeShell.quit; };
    hooks.leftButtonDown = [] { return g_fakeShell.leftDown; };
    hooks.setPickMode = [](bool) {};
    hooks.pickInstanceUnderMouse = [] { return g_fakeShell.instanceUnderMouse; };
    hooks.bringWindowToFront = [] { ++g_fakeShell.broughtToFront; };
    hooks.isFullscreen = [] { return g_fakeShell.fullscreen; };
    return hooks;
}

void DebugLinkTest::SetUp()
{
    DispatchTest::SetUp();
    Debug_ResetLinkForTests();
    g_fakeShell.broughtToFront = 0;
    g_fakeShell.pumps = 0;
    g_fakeShell.fullscreen = false;
    g_fakeShell.leftDown = false;
    g_fakeShell.quit = false;
    g_fakeShell.instanceUnderMouse = -1;
    m_previousShell = Debug_SetShellHooks(FakeShell::Hooks());
    m_previousTable = Debug_SetCommandTable(nullptr);
    g_Profiler.SetPaused(false);
    g_Profiler.SetEnabled(false);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    // Opening comes last, so the link starts with the fake services and no command rows in place.
    Open();
}

void DebugLinkTest::TearDown()
{
    m_client.Close();
    Debug_ResetLinkForTests();
    Debug_SetCommandTable(m_previousTable);
    Debug_SetShellHooks(m_previousShell);
    Run_SetDebuggerExpected(false);
    Run_SetHeldForDebugger(false);
    Run_GetFrameWait().waitingEnabled = true;
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Command_SetDebuggerRestart(false);
    g_Profiler.SetPaused(false);
    g_Profiler.SetEnabled(false);
    DispatchTest::TearDown();
}

void DebugLinkTest::Open(int32_t pingPort)
{
    // Port 0 lets the system choose a free port; Debug_GetServerPort tells which.
    Debug_InitRemoteInterface(DebugLinkOptions{0, pingPort, false});
    ASSERT_TRUE(Debug_HasServer());
}

void DebugLinkTest::ConnectClient()
{
    // The pump must be set before connecting: both ends share this thread, so the handshake's
    // answer can only come from a pass made while the client waits.
    m_client.SetPump([] { Debug_Update(); });
    ASSERT_TRUE(m_client.Connect(Debug_GetServerPort()));
    ASSERT_TRUE(m_client.Handshake());
    ASSERT_TRUE(ServeUntil([] { return Debug_IsConnected(); }));
}

bool DebugLinkTest::ServeUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    // A condition that already holds returns true without a single pass.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Debug_Update();
    }
    return true;
}

std::string DebugLinkTest::Ask(uint32_t command, std::initializer_list<uint32_t> words)
{
    m_client.Send(DebuggerClient_Request(command, words));
    return m_client.ReceiveReply();
}

uint32_t ReplyWord(const std::string& reply, size_t index)
{
    uint32_t word = 0;
    EXPECT_GE(reply.size(), (index + 1) * 4) << "the reply is too short";
    // EXPECT_GE only records the failure and goes on, so this check keeps the copy inside the
    // reply; word 2 needs 12 bytes.
    if (reply.size() >= (index + 1) * 4) {
        std::memcpy(&word, reply.data() + index * 4, sizeof word);
    }
    return word;
}

void DebugTest_InstallAddCode(ByteCodeGame& game, const uint32_t** words, uint64_t* thirdWord)
{
    game.Add("bp_code", "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\nadd.v.v\nret.v\n");
    game.Install();
    // A failed ASSERT leaves only this function, with the outputs unset, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(Code_Add(0, 0), 0);
    *words = Code_Get(0)->buffer->words;
    *thirdWord = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*words)) + 8;
}
