// The debugger link over 127.0.0.1: where it listens, packet framing and dispatch, replies and batches, pause and resume, the pick, disconnects, quit, samples, events, the dialog thread, stalled debuggers, the ping and the start-up wait.
#include "DebugLinkFixture.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/DialogBuiltins.h"
#include "Files/Code/CCode.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkSockets.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/Profiler.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/WindowInput.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunLoop.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Support_MessageBox.h"
#include "Harness/ByteCodeGame.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/PacketDecoder.h"
#include "Win32/DebugShellServices.h"
#include "Win32/PickInstance.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the debugger link against a real client on a loopback socket and checks both the bytes that
// come back and the state left in the game. Client and link mostly share the test's thread: a
// request sits in the socket until a Debug_Update pass reads it, made directly, by ServeUntil or
// by the client's pump. Commands without a reply are therefore checked by polling state, or by a
// following pick request whose reply shows that the earlier ones were read. Only the dialog and
// start-up tests bring in a second thread.
constexpr uint32_t kNoInstance = 0xFFFFFFFF;
// Replies of the long-reply row: larger than the reply buffer's first size and than what loopback
// buffers take at once.
constexpr uint32_t kLongReplyBytes = 1u << 20;

// Atomic because a row runs on whichever thread serves the link, which during a dialog is not the
// test's.
std::atomic<int> g_longReplies{0};
std::atomic<bool> g_rowRanOnDebuggerThread{false};

// Test rows: status echoes its request's word plus one, references write a text, instances write a
// long reply, game data notes the thread it ran on.
const DebugCommandRow kTestRows[] = {
    {DEBUG_COMMAND_STATUS,
     [](DebugPacketReader& request, IBuffer* reply) {
         // The row takes exactly its own argument from the request; in a batch that leaves the
         // reader at the next command.
         uint32_t word = 0;
         request.ReadU32(&word);
         Debug_WriteU32(reply, word + 1);
     },
     nullptr},
    {DEBUG_COMMAND_REFERENCES, [](DebugPacketReader&, IBuffer* reply) { Debug_WriteString(reply, "ref"); }, nullptr},
    {7,
     [](DebugPacketReader&, IBuffer* reply) {
         // 0x5A is the letter Z, which the long-reply check looks for.
         const std::vector<uint8_t> bytes(kLongReplyBytes, 0x5A);
         reply->WriteArray(BUFFER_TYPE_U8, bytes.data(), static_cast<int>(bytes.size()));
         // Counts replies written to the buffer, not replies sent: the bytes may still be waiting
         // for the socket.
         ++g_longReplies;
     },
     nullptr},
    {DEBUG_COMMAND_GAME_DATA, nullptr,
     [](kvSocket*, IBuffer*, const uint8_t*, uint32_t) { g_rowRanOnDebuggerThread = Debug_OnDebuggerThread(); }},
};
// A row fills one of two handlers: the first writes into a reply that the link sends, the second
// gets the raw packet and here answers nothing.
constexpr DebugCommandTable kTestTable{kTestRows};

std::string PickedReply(uint32_t id)
{
    // The second word is the length of the whole reply, header included: four words of 4 bytes
    // make 16.
    return DebuggerClient_Words({kDebugPacketMagic, 16, DEBUG_COMMAND_PICKED_INSTANCE, id});
}

TEST_F(DebugLinkTest, ListensOnTheLoopbackAtThePortTheSystemChoseAndLogsIt)
{
    // SetUp has already opened a link, so it is dropped and opened again with the console
    // captured.
    Debug_ResetLinkForTests();
    ConsoleCapture release(&ReleaseConsole);
    Open();
    const int32_t port = Debug_GetServerPort();
    EXPECT_GT(port, 0);
    // The IPv6 structure is large enough for an address of either family, and its port lies at the
    // same offset as in the IPv4 one.
    sockaddr_in6 bound{};
    int length = sizeof(bound);
    ASSERT_EQ(getsockname(Debug_LinkState().server->listener()->handle(), reinterpret_cast<sockaddr*>(&bound), &length),
              0);
    char text[64];
    Net_AddressToText(reinterpret_cast<const sockaddr*>(&bound), text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(ntohs(bound.sin6_port), port);
    EXPECT_TRUE(release.Contains("Debugger listening on 127.0.0.1:" + std::to_string(port) + "\n"));
    EXPECT_TRUE(Run_IsDebuggerExpected());
    EXPECT_TRUE(Debug_LinkState().waiting);

    // No port, or a header that disables debugging: no link at all.
    for (const DebugLinkOptions& options : {DebugLinkOptions{-1, -1, false}, DebugLinkOptions{0, -1, true}}) {
        Debug_ResetLinkForTests();
        // The first opening set this flag, so it is cleared for the check below to show that this
        // opening leaves it alone. The second options give a usable port, 0, so there the
        // disabling flag alone prevents the link.
        Run_SetDebuggerExpected(false);
        Debug_InitRemoteInterface(options);
        EXPECT_FALSE(Debug_HasServer());
        EXPECT_FALSE(Run_IsDebuggerExpected());
        Debug_AddEvent(DEBUG_EVENT_CATEGORY_GAME, "no link");
        EXPECT_EQ(Debug_EventCount(), 0) << "events are queued only while a link exists";
    }
}

// One exchange on a connection that all the cases share. An empty reply is checked too: a stray
// one would be taken for the answer to the request that follows the case.
struct FramingCase {
    const char* name;
    std::vector<std::string> sends;  // served in between
    std::string reply;               // what comes back (empty: nothing)
    const char* log;                 // a part of the error console's text, when one is expected
};

TEST_F(DebugLinkTest, PacketsAreCutAndAnsweredInOrderAndHostileOnesLeaveTheLinkUp)
{
    ConnectClient();
    const std::string picked = DebuggerClient_Request(DEBUG_COMMAND_PICKED_INSTANCE);
    std::string overLong = DebuggerClient_Words({kDebugPacketMagic, kDebugPacketMarker, 5u << 20, 15});
    // The message really is as long as its header claims, 5242880 bytes against a limit of
    // 4194304, so the link has to skip all of it before the next request can be read in step.
    overLong.resize(5u << 20, 'x');
    // The fixture left no command table, so only the commands the link handles itself are known
    // here. The cut packet is sent as 6, 7 and 3 bytes, which splits both its second and its last
    // word.
    const FramingCase cases[] = {
        {"the picked instance: 16 bytes", {picked}, PickedReply(kNoInstance), nullptr},
        {"a packet cut into pieces waits for its last byte", {picked.substr(0, 6), picked.substr(6, 7), picked.substr(13)},
         PickedReply(kNoInstance), nullptr},
        {"a reply command without a row: its header alone", {DebuggerClient_Request(DEBUG_COMMAND_STATUS, {5})},
         DebuggerClient_Words({kDebugPacketMagic, 12, DEBUG_COMMAND_STATUS}), "Debug_ReadCommand: unknown command 1\n"},
        {"command 5", {DebuggerClient_Request(DEBUG_COMMAND_UNUSED)}, "",
         "ProcessDebugPacket called with unknown command 5\n"},
        {"a packet command without a row", {DebuggerClient_Request(DEBUG_COMMAND_GAME_DATA)}, "",
         "ProcessDebugPacket called with unknown command 2\n"},
        {"a command past the last", {DebuggerClient_Request(23)}, "", "ProcessDebugPacket called with unknown command 23\n"},
        {"references alone", {DebuggerClient_Request(DEBUG_COMMAND_REFERENCES)}, "",
         "ProcessDebugPacket called with unknown command 22\n"},
        {"a header cut before its command", {DebuggerClient_Words({kDebugPacketMagic, kDebugPacketMarker, 12})}, "",
         "ProcessDebugPacket called with unknown command -3\n"},
        {"a second word that is not 44", {DebuggerClient_Words({kDebugPacketMagic, 43, 16, 15})}, "",
         "WARNING: Discarding malformed data"},
        {"a length below the header", {DebuggerClient_Words({kDebugPacketMagic, kDebugPacketMarker, 8, 15})}, "",
         "WARNING: Discarding malformed data"},
        {"a length over the 4 MiB limit", {overLong}, "", "WARNING: Discarding 5242880 byte message"},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture errors(&ErrorConsole);
        for (const std::string& bytes : c.sends) {
            m_client.Send(bytes);
            // The passes between sends let the link read each piece by itself; sent back to back,
            // the pieces could arrive as one.
            for (int pass = 0; pass < 3; ++pass) {
                Debug_Update();
            }
        }
        if (!c.reply.empty()) {
            EXPECT_EQ(m_client.Receive(c.reply.size()), c.reply);
        }
        if (c.log != nullptr) {
            // Polled, because an oversized message may take many more passes than the three above
            // to arrive.
            EXPECT_TRUE(ServeUntil([&] { return errors.Contains(c.log); })) << errors.Text();
        } else {
            EXPECT_EQ(errors.Text(), "");
        }
        // The link is up and the stream in step: the next request is answered, and nothing else came.
        EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(kNoInstance));
        // Checked after the extra request has been answered, so any surplus bytes from the case
        // would be left over here.
        EXPECT_EQ(m_client.Available(), 0);
        EXPECT_TRUE(Debug_IsConnected());
    }
}

TEST_F(DebugLinkTest, BatchesAndLongRepliesCarryTheirLengthWrittenLast)
{
    Debug_SetCommandTable(&kTestTable);
    ConnectClient();
    {
        ConsoleCapture errors(&ErrorConsole);
        // Status (5), references, a nested batch (unknown inside a batch), status (9).
        const std::string reply = [&] {
            // The first word is the number of entries. Each entry is a command followed by its own
            // arguments: one word for status, none for references or the nested batch.
            m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_BATCH, {4, DEBUG_COMMAND_STATUS, 5, DEBUG_COMMAND_REFERENCES,
                                                                      DEBUG_COMMAND_BATCH, DEBUG_COMMAND_STATUS, 9}));
            return m_client.ReceiveReply();
        }();
        PacketDecoder decoder(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
        EXPECT_EQ(decoder.U32(), kDebugPacketMagic);
        // The length can only be known once all entries are written, yet it stands in the second
        // word and must match what arrived.
        EXPECT_EQ(decoder.U32(), reply.size());
        EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_BATCH);
        EXPECT_EQ(decoder.U32(), 4u);
        EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_STATUS);
        // Status answers its word plus one, so 5 comes back as 6 and, below, 9 as 10.
        EXPECT_EQ(decoder.U32(), 6u);
        EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_REFERENCES);
        EXPECT_EQ(decoder.Text(), "ref");
        // The refused entry leaves just its command number in the reply, and the batch goes on
        // with the entry after it.
        EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_BATCH);
        EXPECT_EQ(decoder.U32(), DEBUG_COMMAND_STATUS);
        EXPECT_EQ(decoder.U32(), 10u);
        EXPECT_TRUE(decoder.AtEnd());
        EXPECT_TRUE(errors.Contains("Debug_ReadCommand: unknown command 19\n"));
    }

    // A batch that claims more entries than it holds ends with its request; the count says so.
    const std::string cut = Ask(DEBUG_COMMAND_BATCH, {1000000, DEBUG_COMMAND_STATUS, 1});
    // One entry was answered, so the count is 1 and not the claimed 1000000. The six words make 24
    // bytes, and the last is 1 + 1 = 2.
    EXPECT_EQ(cut, DebuggerClient_Words({kDebugPacketMagic, 24, DEBUG_COMMAND_BATCH, 1, DEBUG_COMMAND_STATUS, 2}));

    // A reply eight times the reply buffer's first size comes whole, its length in front.
    const std::string longReply = Ask(7);
    ASSERT_EQ(longReply.size(), kDebugReplyHeaderBytes + kLongReplyBytes);
    EXPECT_EQ(ReplyWord(longReply, 1), kDebugReplyHeaderBytes + kLongReplyBytes);
    EXPECT_EQ(ReplyWord(longReply, 2), 7u);
    // No position found means that every byte after the header is a Z, so nothing was lost or
    // mixed in between partial sends.
    EXPECT_EQ(longReply.find_first_not_of('Z', kDebugReplyHeaderBytes), std::string::npos);
}

// Whether the game is fullscreen, and how many times resuming should then bring its window to the
// front.
struct ResumeCase {
    bool fullscreen;
    int broughtToFront;
};

TEST_F(DebugLinkTest, PauseAndResumeHoldTheProfilerAndResumingBringsAWindowForward)
{
    ConnectClient();
    for (const ResumeCase& c : {ResumeCase{false, 1}, ResumeCase{true, 0}}) {
        g_fakeShell.fullscreen = c.fullscreen;
        // Both cases run over one connection, so the count starts again for each.
        g_fakeShell.broughtToFront = 0;
        *Debug_GetStepRequest() = DebugStepRequest{DEBUG_STEP_OVER, 7, "source", nullptr, 2};
        m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
        ASSERT_TRUE(ServeUntil([] { return Debug_IsPaused(); }));
        EXPECT_TRUE(g_Profiler.IsPaused());
        // The step planted before the pause has to be gone, both its kind and its line, or it
        // would still be pending when the game resumes.
        EXPECT_EQ(Debug_GetStepRequest()->kind, DEBUG_STEP_NONE);
        EXPECT_EQ(Debug_GetStepRequest()->line, -1);
        m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_RESUME));
        // Pause and resume send no reply, so the state itself is polled.
        ASSERT_TRUE(ServeUntil([] { return !Debug_IsPaused(); }));
        EXPECT_FALSE(g_Profiler.IsPaused());
        EXPECT_EQ(g_fakeShell.broughtToFront, c.broughtToFront) << "fullscreen " << c.fullscreen;
    }
}

TEST_F(DebugLinkTest, AClickWhilePausedPicksTheInstanceThatCommand15Names)
{
    // The real window services are needed because the fake ones answer every pick with a fixed
    // instance.
    Debug_SetShellHooks(Win32_DebugShellServices());  // the fixture puts its table back after the test
    PickInstance_Reset();
    IO_Init();
    AddObject(0, "obj_pick");
    const int32_t sprite = AddSquareSprite();
    CInstance* square = MakeInstance(100, 100, 0);
    square->SetSpriteIndex(sprite);
    ConnectClient();

    // A click while the game runs picks nothing.
    IO_OnMouseButtonDown(1, 100, 100);
    // A pass while the button is down gives the link its chance to see the click, which it must
    // ignore as the game is not paused.
    Debug_Update();
    IO_OnMouseButtonUp(1, 100, 100);
    Debug_Update();
    EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(kNoInstance));

    m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
    ASSERT_TRUE(ServeUntil([] { return Debug_IsPaused(); }));
    // The click lies 5 right of and 2 above the instance's position, so the pick has to go by the
    // sprite's area and not by the exact point.
    IO_SetWindowMousePosition(105, 98);
    IO_OnMouseButtonDown(1, 105, 98);
    Debug_Update();
    EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(static_cast<uint32_t>(square->id)));
    // Held down and moved away: no new click, the pick stays.
    IO_SetWindowMousePosition(300, 300);
    // The pointer is now off the square with the button still down. A pick is made when the button
    // goes down, not for as long as it is held.
    Debug_Update();
    EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(static_cast<uint32_t>(square->id)));
    // A new click on nothing.
    IO_OnMouseButtonUp(1, 300, 300);
    // This pass has to see the button up; without it the next press would look like the old one
    // still held.
    Debug_Update();
    IO_OnMouseButtonDown(1, 300, 300);
    Debug_Update();
    EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(kNoInstance));
    IO_OnMouseButtonUp(1, 300, 300);
    // The pick outlives the link, so it is cleared for the tests that follow.
    PickInstance_Reset();
}

TEST_F(DebugLinkTest, ADisconnectClearsTheBreakpointsLeavesThePauseAndStopsProfiling)
{
    ByteCodeGame game;
    const uint32_t* words = nullptr;
    uint64_t address = 0;
    ASSERT_NO_FATAL_FAILURE(DebugTest_InstallAddCode(game, &words, &address));
    // Read before the breakpoint is added, to compare with once the break word has been taken out
    // again.
    const uint32_t original = words[2];
    ASSERT_TRUE(VM_AddBreakpoint(address, 0, nullptr));
    ConnectClient();
    EXPECT_EQ(words[2], VMI_BREAKPOINT_WORD) << "a service pass puts the break words in";
    m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
    ASSERT_TRUE(ServeUntil([] { return Debug_IsPaused(); }));
    // Profiling is switched on and frame waiting off so that the disconnect has something to undo;
    // with the usual values the checks below would pass by themselves.
    g_Profiler.SetEnabled(true);
    Run_GetFrameWait().waitingEnabled = false;

    ConsoleCapture release(&ReleaseConsole);
    m_client.Close();
    ASSERT_TRUE(ServeUntil([] { return !Debug_IsConnected(); }));
    EXPECT_EQ(VM_FindBreakpoint(address), nullptr);
    // Forgetting the breakpoint is not enough: the instruction it covered must be back in the byte
    // code, or the game would still break there.
    EXPECT_EQ(words[2], original);
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_FALSE(g_Profiler.IsPaused());
    EXPECT_FALSE(g_Profiler.IsEnabled());
    EXPECT_TRUE(Run_GetFrameWait().waitingEnabled);
    EXPECT_TRUE(release.Contains("Debugger disconnected\n"));
    // The server stays for the next debugger.
    EXPECT_TRUE(Debug_HasServer());
    // A second full handshake shows that the server does accept another debugger.
    ConnectClient();
    // The code is dropped while the game object that supplied it still exists.
    Script_ClearCode();
    Code_FreeList();
}

TEST_F(DebugLinkTest, QuitDestroysTheServerOnlyOnceTheDebuggerHasGone)
{
    ConnectClient();
    ConsoleCapture release(&ReleaseConsole);
    m_client.Send(DebuggerClient_Request(DEBUG_COMMAND_QUIT));
    ASSERT_TRUE(ServeUntil([&] { return release.Contains("Got Debugger quit command\n"); }));
    // Quit has been read by now, so these passes would destroy the server if the command alone
    // were enough.
    for (int pass = 0; pass < 5; ++pass) {
        Debug_Update();
    }
    EXPECT_TRUE(Debug_HasServer());
    EXPECT_EQ(Ask(DEBUG_COMMAND_PICKED_INSTANCE), PickedReply(kNoInstance)) << "still served";
    EXPECT_FALSE(release.Contains("Killing debug server"));
    m_client.Close();
    // Serving has to go on after the close, as it is a pass that notices the debugger has gone and
    // then removes the server.
    ASSERT_TRUE(ServeUntil([] { return !Debug_HasServer(); }));
    EXPECT_TRUE(release.Contains("Killing debug server\n"));
    DebuggerClient late;
    // The link state still holds the old port number, which makes it possible to try it.
    EXPECT_FALSE(late.Connect(Debug_LinkState().port)) << "nothing listens any more";
}

TEST_F(DebugLinkTest, ServicePassesKeepTheFirst128FrameRatesAndNoneWhilePaused)
{
    // A frame of 20000 microseconds gives 1000000 / 20000 = 50 frames per second, the value each
    // sample should have.
    DebugTest_RunOverlayFrame(20000);
    for (int frame = 0; frame < 200; ++frame) {
        // Each pass adds one sample until 128 are held; the remaining 72 of the 200 passes add
        // nothing.
        Debug_Update();
    }
    const std::vector<float> samples = Debug_TakeFrameSamples();
    ASSERT_EQ(samples.size(), static_cast<size_t>(kDebugFrameSampleCapacity));
    EXPECT_FLOAT_EQ(samples.front(), 50.0f);
    EXPECT_FLOAT_EQ(samples.back(), 50.0f);
    Debug_SetPaused(true);
    for (int frame = 0; frame < 10; ++frame) {
        Debug_Update();
    }
    // Taking the samples above emptied the store, so anything found here would come from the
    // paused passes.
    EXPECT_TRUE(Debug_TakeFrameSamples().empty());
    Debug_SetPaused(false);
    Debug_Update();
    EXPECT_EQ(Debug_TakeFrameSamples().size(), 1u);
    DebugView_ResetFrameForTest();
}

TEST_F(DebugLinkTest, TheEventQueueKeeps4096EventsCutsLongTextsAndMarksWhatItDropped)
{
    // The long text goes in first, so it is sure of a place in the queue and is the first event
    // taken out.
    Debug_AddEvent(DEBUG_EVENT_CATEGORY_GAME, "%s", std::string(600, 'a').c_str());
    for (int i = 1; i < 5000; ++i) {
        // With the long one this makes 5000 events. The queue keeps that one and numbers 1 to
        // 4095, and the last 904 are dropped.
        Debug_AddEvent(1, "event %d", i);
    }
    EXPECT_EQ(Debug_EventCount(), kDebugEventCapacity);
    EXPECT_TRUE(Debug_EventsOverflowed());
    int32_t category = 0;
    char text[1024];
    ASSERT_TRUE(Debug_TakeEvent(&category, text, sizeof text));
    EXPECT_EQ(category, DEBUG_EVENT_CATEGORY_GAME);
    // One byte of the event's text space goes to the terminating zero.
    EXPECT_EQ(std::string(text), std::string(kDebugEventTextBytes - 1, 'a'));
    std::string last;
    while (Debug_TakeEvent(&category, text, sizeof text)) {
        last = text;
    }
    // The last event kept is 4095 and not 4999, so a full queue refuses new events and does not
    // push out old ones.
    EXPECT_EQ(last, "event 4095");
    // Taken events make room for new ones; emptying clears the mark.
    Debug_AddEvent(1, "after");
    EXPECT_EQ(Debug_EventCount(), 1);
    Debug_ClearEvents();
    EXPECT_FALSE(Debug_EventsOverflowed());
    // Without a server nothing is queued.
    Debug_ShutdownRemoteInterface();
    Debug_AddEvent(1, "no server");
    EXPECT_EQ(Debug_EventCount(), 0);
}

// The dialog: while it blocks this thread the client asks the link through the debugger thread.
std::atomic<bool> g_threadDuringDialog{false};
std::string g_repliesDuringDialog;
// The message box hook is a plain function that gets only the text, so the client reaches it
// through this pointer.
DebuggerClient* g_dialogClient = nullptr;

// Takes the place of the message box, so it runs on the test's thread inside F_ShowMessage. As
// long as it has not returned, the game counts as blocked in the dialog.
bool AnswerWhileShown(const char*)
{
    g_threadDuringDialog = Debug_IsThreadRunning();
    // Answered in order by the debugger thread: once the pick's reply is here the others were read.
    g_dialogClient->Send(DebuggerClient_Request(DEBUG_COMMAND_PAUSE));
    g_dialogClient->Send(DebuggerClient_Request(DEBUG_COMMAND_GAME_DATA));
    g_dialogClient->Send(DebuggerClient_Request(DEBUG_COMMAND_PICKED_INSTANCE));
    // Only one reply is due, since pause and the game data row send none.
    g_repliesDuringDialog = g_dialogClient->ReceiveReply();
    // The pause waits for the dialog to return.
    g_repliesDuringDialog += Debug_IsPaused() ? " paused" : " running";
    return true;
}

TEST_F(DebugLinkTest, AShowMessageIsServedByTheDebuggerThreadWhichIsGoneAfterIt)
{
    Debug_SetCommandTable(&kTestTable);
    // Connecting still needs the pump, so it is taken away only afterwards.
    ConnectClient();
    m_client.SetPump(nullptr);  // this thread is in the dialog: only the debugger thread serves
    g_dialogClient = &m_client;
    g_rowRanOnDebuggerThread = false;
    const ScopedHook<MessageBoxHook> box(&Support_SetMessageBoxHook, &AnswerWhileShown);
    Support_SetMessageBoxesEnabled(true);
    RValue result = RValue_MakeUndefined();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "hello");
    F_ShowMessage(result, nullptr, nullptr, 1, &text);
    Support_SetMessageBoxesEnabled(false);

    EXPECT_TRUE(g_threadDuringDialog);
    EXPECT_TRUE(g_rowRanOnDebuggerThread);
    EXPECT_EQ(g_repliesDuringDialog, PickedReply(kNoInstance) + " running");
    // The thread has ended by the time the call returns, so the link is again served from one
    // thread only.
    EXPECT_FALSE(Debug_IsThreadRunning());
    // The pause asked for during the dialog holds the game once it returned.
    EXPECT_TRUE(Debug_IsPaused());
    EXPECT_TRUE(g_Profiler.IsPaused());
    g_dialogClient = nullptr;

    // Without a pause, the profiler a taken break had paused measures again after a dialog.
    Debug_SetPaused(false);
    // Only the profiler is paused, not the game: that is the state the dialog's end has to clear
    // up.
    g_Profiler.SetPaused(true);
    // The earlier hook is still in scope; scoped objects go in reverse order, so this one is
    // undone first.
    const ScopedHook<MessageBoxHook> quiet(&Support_SetMessageBoxHook, [](const char*) { return true; });
    Support_SetMessageBoxesEnabled(true);
    F_ShowMessage(result, nullptr, nullptr, 1, &text);
    Support_SetMessageBoxesEnabled(false);
    EXPECT_FALSE(g_Profiler.IsPaused());
    EXPECT_FALSE(Debug_IsThreadRunning());
    // The value owns its string and was used by both calls, so it is freed only here.
    RValue_Free(&text);
}

TEST_F(DebugLinkTest, ADebuggerThatReadsSlowlyGetsEveryReplyAndOneThatReadsNothingIsDropped)
{
    constexpr int kRequests = 16;
    Debug_SetCommandTable(&kTestTable);
    // Set before connecting, because TCP settles how its window is scaled during the handshake. A
    // small buffer fills at once and leaves the replies waiting on the link's side.
    m_client.SetReceiveBuffer(4096);
    ConnectClient();
    g_longReplies = 0;
    for (int i = 0; i < kRequests; ++i) {
        m_client.Send(DebuggerClient_Request(7));
    }
    // Waits until all sixteen rows have run, about 16 MiB of replies, while the client reads
    // nothing. The link must hold what the socket does not take and still read further requests.
    ASSERT_TRUE(ServeUntil([] { return g_longReplies == kRequests; }));
    // Read late: every reply is whole and in order, the link still up.
    for (int i = 0; i < kRequests; ++i) {
        // Each receive pumps the link while it waits, which lets the held replies move on as the
        // client makes room.
        const std::string reply = m_client.ReceiveReply();
        ASSERT_EQ(reply.size(), kDebugReplyHeaderBytes + kLongReplyBytes) << "reply " << i;
        EXPECT_EQ(ReplyWord(reply, 2), 7u);
    }
    EXPECT_TRUE(Debug_IsConnected());

    // Never read: once its replies have waited past the limit, the debugger is dropped.
    const ScopedHook<int64_t> limit(&Debug_SetLinkStallLimit, 0);
    ConsoleCapture errors(&ErrorConsole);
    g_longReplies = 0;
    for (int i = 0; i < kRequests; ++i) {
        m_client.Send(DebuggerClient_Request(7));
    }
    // ServeUntil runs only the link's passes, never the client's reads, so the replies stay stuck
    // and a limit of 0 is soon passed.
    EXPECT_TRUE(ServeUntil([] { return !Debug_IsConnected(); }));
    EXPECT_TRUE(errors.Contains("takes no replies: dropped"));
    EXPECT_TRUE(Debug_HasServer());
}

TEST_F(DebugLinkTest, ThePingTellsTheExpectedDebuggerWhereTheGameIsUntilItConnects)
{
    SOCKET receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(receiver, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 for the system to choose, and getsockname then tells which one the ping
    // must be sent to.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    int length = sizeof(address);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    // Winsock takes this timeout as milliseconds in a DWORD; without it a ping that never came
    // would block recv for ever.
    const DWORD wait = 20000;
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));

    // The fixture opened its link without a ping port, so the link is opened anew with the
    // receiver's.
    Debug_ResetLinkForTests();
    Open(ntohs(address.sin_port));
    // Kept now, since the check after connecting needs the number of a socket that is gone by
    // then.
    const int32_t pingSocket = Debug_LinkState().pingSocket;
    ASSERT_NE(Socket_GetSlot(pingSocket), nullptr);
    Debug_Update();
    char datagram[64] = {};
    const int got = recv(receiver, datagram, sizeof datagram, 0);
    // A failed recv gives a negative count, which is turned into an empty text so that the
    // comparison fails cleanly. The 8 in the frame is the length of the text after it.
    EXPECT_EQ(std::string(datagram, got > 0 ? static_cast<size_t>(got) : 0),
              DebuggerClient_Words({kFrameMagic, kFrameHeaderBytes, 8}) + "TDS:Ping");

    ConsoleCapture debug(&DebugConsole);
    ConnectClient();
    EXPECT_EQ(Socket_GetSlot(pingSocket), nullptr) << "the ping socket goes when the debugger connects";
    EXPECT_FALSE(Debug_LinkState().pingEnabled);
    EXPECT_TRUE(debug.Contains("DebuggerDestroyIPSocket " + std::to_string(pingSocket) + "\n"));
    closesocket(receiver);
}

TEST_F(DebugLinkTest, TheStartUpWaitsForTheDebuggerAndAClosedWindowEndsTheGameInstead)
{
    std::atomic<bool> connected{false};
    std::atomic<bool> waitOver{false};
    // Read before the thread starts, so the thread never touches the link's own state.
    const int32_t port = Debug_GetServerPort();
    std::thread debugger([&] {
        DebuggerClient client;
        connected = client.Connect(port) && client.Handshake();
        // The client stays until the wait is over, as leaving the scope earlier would drop the
        // connection being waited for.
        while (connected && !waitOver) {
            std::this_thread::yield();
        }
    });
    {
        ConsoleCapture release(&ReleaseConsole);
        Debug_WaitForConnection();
        waitOver = true;
        // Joining ends the client's connection, but no service pass follows before the checks, so
        // the link still counts the debugger as connected.
        debugger.join();
        EXPECT_TRUE(connected);
        EXPECT_TRUE(Debug_IsConnected());
        EXPECT_FALSE(Debug_LinkState().waiting);
        EXPECT_GT(g_fakeShell.pumps, 0) << "the window is pumped while the start-up waits";
        EXPECT_TRUE(release.Contains("Waiting for debugger to connect...\n"));
        EXPECT_TRUE(Run_IsDebuggerExpected()) << "the run loop still holds the game for the debugger";
    }

    Debug_ResetLinkForTests();
    Open();
    // No client exists this time, so only the quit answer can end the wait.
    g_fakeShell.quit = true;
    Debug_WaitForConnection();
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_STOP);
    EXPECT_FALSE(Run_IsDebuggerExpected()) << "the game ends before its first room, which nothing holds";
}

}  // namespace
