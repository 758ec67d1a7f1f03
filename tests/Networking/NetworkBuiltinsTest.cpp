// The network built-ins: what each kind makes, the argument and id checks with their texts, network_set_config's options, sends bounded by the buffer, a large packet to a late reader, a rebind in TIME_WAIT, broadcasts through the capture and the live-wallpaper refusal.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/NetGroup.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RunLoop.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "NetworkTestSupport.h"

namespace {

// Calls the network built-ins by name and checks their results, the script errors and the console
// texts. Streams run over real loopback sockets, with PollForEvents running frames until the
// expected events are in g_netEvents. Broadcast and group calls go to CaptureGroupCall instead,
// which notes them in g_groupCalls. Checks on a socket's inner state take SocketLockGuard before
// they look into the table. The hook, the interface set and the wallpaper flag are global, so the
// tests that change them put them back.
class NetworkBuiltinsTest : public NetworkTest {
protected:
    static SOCKET HandleOf(int32_t id)
    {
        // The lock covers the lookup and the read of the handle, so the socket cannot go away in
        // between. INVALID_SOCKET comes back both for an unknown id and for a socket that has no
        // system handle yet.
        SocketLockGuard lock;
        kvSocket* socket = Socket_GetSocketOrListener(id);
        return socket != nullptr ? socket->handle() : INVALID_SOCKET;
    }
    // A client of the program's own server, connected with the handshake; the server's id for the
    // client in *accepted.
    int32_t ConnectedPair(int32_t* server, int32_t* accepted)
    {
        *server = static_cast<int32_t>(Call("network_create_server", {Num(eSocketType_tcp), Num(0), Num(4)}));
        const auto client = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_tcp)}));
        // The server was made with port 0, which lets the system choose a free one, so the port to
        // connect to has to be asked for.
        EXPECT_EQ(Call("network_connect", {Num(client), Text("127.0.0.1"), Num(ListenPort(*server))}), 0.0);
        EXPECT_TRUE(PollForEvents(1));
        *accepted = static_cast<int32_t>(g_netEvents.front().Number("socket"));
        g_netEvents.clear();
        return client;
    }
};

TEST_F(NetworkBuiltinsTest, EachKindMakesItsSocketOrIsRefused)
{
    struct Case {
        int32_t kind;
        bool made;
        bool handleAtOnce;
        const char* error;
    };
    // A TCP socket gets its id at once but no system handle, while UDP has its handle right away.
    // Kinds 3 and 4 behave like TCP here. Bluetooth is refused with a text, 8 and -1 are refused
    // without one.
    const Case cases[] = {
        {eSocketType_tcp, true, false, nullptr},
        {eSocketType_udp, true, true, nullptr},
        {eSocketType_bluetooth, false, false, "Error: Bluetooth not yet implemented"},
        {3, true, false, nullptr},
        {4, true, false, nullptr},
        {8, false, false, nullptr},
        {-1, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScriptErrorCapture errors;
        const auto id = static_cast<int32_t>(Call("network_create_socket", {Num(c.kind)}));
        EXPECT_EQ(id >= 0, c.made);
        if (c.made) {
            EXPECT_EQ(HandleOf(id) != INVALID_SOCKET, c.handleAtOnce);
        } else {
            EXPECT_EQ(id, -1);
        }
        EXPECT_EQ(errors.LastError(), c.error != nullptr ? c.error : "");
    }
}

TEST_F(NetworkBuiltinsTest, ServersCheckTheirClientLimitAndKind)
{
    struct Case {
        int32_t kind;
        int32_t maxClients;
        bool made;
        const char* error;
    };
    // The limits are tried on both sides: kMaxClients is accepted and one more is not, and 0 is
    // refused as less than 1. Kind 9 is refused without a text.
    const Case cases[] = {
        {eSocketType_tcp, kvServer::kMaxClients, true, ""},
        {eSocketType_tcp, kvServer::kMaxClients + 1, false,
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {eSocketType_tcp, 0, false, "Maximum number of clients for server cannot be less than 1"},
        {eSocketType_bluetooth, 1, false, "Error: Bluetooth not yet implemented"},
        {eSocketType_wss, 1, false, "Error: WSS not yet implemented"},
        {9, 1, false, ""},
        {eSocketType_udp, 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptErrorCapture errors;
        const auto id = static_cast<int32_t>(Call("network_create_server", {Num(c.kind), Num(0), Num(c.maxClients)}));
        EXPECT_EQ(id >= 0, c.made);
        EXPECT_EQ(errors.LastError(), c.error);
        if (id >= 0) {
            EXPECT_GT(ListenPort(id), 0);
            Call("network_destroy", {Num(id)});
        }
    }
}

TEST_F(NetworkBuiltinsTest, IdsThatNameNoSocketAreRefusedNegativeOnesToo)
{
    const auto server = static_cast<int32_t>(Call("network_create_server", {Num(eSocketType_tcp), Num(0), Num(1)}));
    // The server is the only socket this test has made, so the slot after it is empty. It gives an
    // id that is in range but unused, next to two negative ids and the first one past the table's
    // end.
    const int32_t freeSlot = server + 1;
    const int32_t buffer = BufferWith("data");
    for (const int32_t id : {-1, -1025, kSocketTableSize, freeSlot}) {
        SCOPED_TRACE(id);
        ScriptErrorCapture errors;
        ConsoleCapture log(&ErrorConsole);
        EXPECT_EQ(Call("network_connect", {Num(id), Text("127.0.0.1"), Num(1)}), -1.0);
        EXPECT_EQ(errors.LastError(), "Illegal socket index");
        EXPECT_EQ(Call("network_connect_raw_async", {Num(id), Text("127.0.0.1"), Num(1)}), -1.0);
        EXPECT_EQ(Call("network_send_packet", {Num(id), Num(buffer), Num(4)}), -1.0);
        EXPECT_EQ(Call("network_send_raw", {Num(id), Num(buffer), Num(4)}), -1.0);
        EXPECT_EQ(Call("network_send_udp", {Num(id), Text("127.0.0.1"), Num(1), Num(buffer), Num(4)}), -1.0);
        // These two answer 0 even for an id that names nothing, unlike the calls above.
        EXPECT_EQ(Call("network_set_timeout", {Num(id), Num(10), Num(10)}), 0.0);
        EXPECT_EQ(Call("network_set_config", {Num(2), Num(id)}), 0.0);
        log.Clear();
        EXPECT_EQ(Call("network_send_broadcast", {Num(id), Num(1), Num(buffer), Num(4)}), -1.0);
        EXPECT_TRUE(log.Contains("network_send_broadcast - invalid socket ID specified (" + std::to_string(id) + ")"));
        // The message about an invalid socket is expected for ids outside the table only, so the
        // empty slot is left out.
        if (id != freeSlot) {
            Call("network_destroy", {Num(id)});
            EXPECT_TRUE(log.Contains("FreeSocket: Specified socket " + std::to_string(id) + " invalid"));
        }
    }
    // A server's id is no socket to connect or to send on as a stream.
    ScriptErrorCapture errors;
    ConsoleCapture log(&ErrorConsole);
    EXPECT_EQ(Call("network_connect", {Num(server), Text("127.0.0.1"), Num(1)}), -1.0);
    EXPECT_EQ(errors.LastError(), "Illegal socket index");
    EXPECT_EQ(Call("network_send_packet", {Num(server), Num(buffer), Num(4)}), -1.0);
    EXPECT_TRUE(log.Contains("network_send_packet() - can only be used on TCP sockets (not servers)\n"));
    // A server is refused with -1 and a text here, whereas the ids without a socket got 0 from the
    // same option.
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(server)}), -1.0);
    EXPECT_EQ(errors.LastError(), "unable to enable reliable UDP on a server it must be a socket");
}

TEST_F(NetworkBuiltinsTest, ConfigOptionsAndTheirRefusals)
{
    ScriptErrorCapture errors;
    const int32_t timeout = g_network_connect_timeout;
    EXPECT_EQ(Call("network_set_config", {Num(0), Num(-5)}), -1.0);
    EXPECT_EQ(g_network_connect_timeout, timeout);
    EXPECT_EQ(Call("network_set_config", {Num(0), Num(1234)}), 0.0);
    EXPECT_EQ(g_network_connect_timeout, 1234);
    EXPECT_EQ(Call("network_set_config", {Num(1), Num(1)}), 0.0);
    EXPECT_TRUE(g_network_async_connect);
    EXPECT_EQ(Call("network_set_config", {Num(1), Num(0)}), 0.0);
    const auto udp = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_udp)}));
    EXPECT_EQ(Call("network_set_config", {Num(8), Num(udp), Num(0)}), -1.0) << "a limit that discards everything";
    EXPECT_EQ(Call("network_set_config", {Num(8), Num(udp), Num(100)}), 0.0);
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(udp)}), 0.0);
    {
        // The slot's socket is read directly, so the lock is needed. It has its own block, so it
        // is released before the next built-in is called.
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSlot(udp)->socket->maxMessageSize(), 100);
        EXPECT_TRUE(Socket_GetSlot(udp)->socket->isReliable());
    }
    EXPECT_EQ(Call("network_set_config", {Num(3), Num(udp)}), 0.0);
    // Nothing has been reported so far, so the refusals of -5 and of the limit 0 give only their
    // -1 and no script error.
    EXPECT_TRUE(errors.Errors().empty());
    EXPECT_EQ(Call("network_set_config", {Num(9), Num(udp)}), -1.0);
    EXPECT_EQ(errors.LastError(), "network_set_config : unknown parameter");
}

TEST_F(NetworkBuiltinsTest, SendsTakeNoMoreThanWasWrittenToTheBuffer)
{
    RawPeer peer;
    const int32_t id = ConnectToRawServer(peer);
    // Room for 64 bytes, five of them written.
    const int32_t buffer = Buffer_Create(64, buffer_fixed, 1);
    Buffer_WriteBytesByIndex(buffer, reinterpret_cast<const uint8_t*>("12345"), 5);
    // Of the 1000 bytes asked for, 5 were written, so the packet has 5 bytes of data and the
    // result adds the frame header.
    EXPECT_EQ(Call("network_send_packet", {Num(id), Num(buffer), Num(1000)}), 5 + kFrameHeaderBytes);
    EXPECT_EQ(peer.Receive(5 + kFrameHeaderBytes), Net_Frame("12345"));
    EXPECT_EQ(Call("network_send_packet", {Num(id), Num(buffer), Num(-3)}), -1.0);
    EXPECT_EQ(Call("network_send_raw", {Num(id), Num(buffer), Num(-3)}), -1.0);
    // A stream keeps its order, so bytes from the two refused sends would come out ahead of this
    // packet and spoil the comparison below.
    EXPECT_EQ(Call("network_send_packet", {Num(id), Num(buffer), Num(2)}), 2 + kFrameHeaderBytes);
    EXPECT_EQ(peer.Receive(2 + kFrameHeaderBytes), Net_Frame("12")) << "nothing of the refused sends went out";
    EXPECT_EQ(Call("network_send_packet", {Num(id), Num(buffer + 100), Num(2)}), -1.0) << "no such buffer";
}

TEST_F(NetworkBuiltinsTest, RawSendOptionsAreChecked)
{
    RawPeer peer;
    const int32_t id = ConnectToRawServer(peer);
    const int32_t buffer = BufferWith("raw");
    struct Case {
        int32_t options;
        double result;
        const char* error;
    };
    // Option 3 is 1 and 2 together and 4 is unknown; both stop the send. Options 1 and 2 alone are
    // reported as errors as well, yet the three bytes still go out.
    const Case cases[] = {
        {0, 3, ""},
        {3, -1, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {4, -1, "network_send_raw() - Invalid 'options' parameter"},
        {1, 3, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {2, 3, "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ScriptErrorCapture errors;
        ConsoleCapture log(&ErrorConsole);
        EXPECT_EQ(Call("network_send_raw", {Num(id), Num(buffer), Num(3), Num(c.options)}), c.result);
        EXPECT_EQ(errors.LastError(), c.error);
        // Reading after each accepted send also shows that the refused cases before it sent
        // nothing, as their bytes would come first. The NON-RAW warning goes to the console and is
        // not a script error, so option 0 has an empty error text.
        if (c.result > 0) {
            EXPECT_EQ(peer.Receive(3), "raw");
            EXPECT_TRUE(log.Contains("WARNING: network_send_raw() called on NON-RAW socket"));
        }
    }
}

TEST_F(NetworkBuiltinsTest, ALargePacketToALateReaderArrivesWhole)
{
    int32_t server = -1;
    int32_t accepted = -1;
    const int32_t client = ConnectedPair(&server, &accepted);
    constexpr size_t kLarge = 16 * 1024 * 1024;
    std::string payload(kLarge, '\0');
    for (size_t i = 0; i < kLarge; ++i) {
        // The i / 251 part keeps the pattern from repeating every 256 bytes: byte 0 is 0, while
        // byte 256 is (1792 + 1) & 0xFF = 1. A piece moved by 256 bytes therefore shows up in the
        // comparison.
        payload[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    const int32_t buffer = BufferWith(payload);
    // The system takes part of it now; the rest goes out frame by frame as the reader catches up.
    EXPECT_EQ(Call("network_send_packet", {Num(accepted), Num(buffer), Num(kLarge)}), kLarge + kFrameHeaderBytes);
    // Sent while the large packet may still be queued. It has to line up behind it, otherwise its
    // bytes would land inside the other frame.
    EXPECT_EQ(Call("network_send_packet", {Num(accepted), Num(BufferWith("after")), Num(5)}), 5 + kFrameHeaderBytes);
    ASSERT_TRUE(PollForEvents(2));
    ASSERT_EQ(g_netEvents.size(), 2u);
    EXPECT_EQ(g_netEvents[0].Number("id"), client);
    EXPECT_EQ(g_netEvents[0].data.size(), kLarge);
    EXPECT_TRUE(g_netEvents[0].data == payload);
    EXPECT_EQ(g_netEvents[1].data, "after");
    EXPECT_EQ(Buffer_Get(g_netEvents[0].bufferIndex), nullptr) << "the event's buffer goes after the event";
}

TEST_F(NetworkBuiltinsTest, AServerRebindsAPortLeftInTimeWaitOrHeldForReuse)
{
    // A raw server reports a client without a handshake, so the plain RawPeer is enough to get the
    // connect event.
    const auto first = static_cast<int32_t>(Call("network_create_server_raw", {Num(eSocketType_tcp), Num(0), Num(4)}));
    const int32_t port = ListenPort(first);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(PollForEvents(1));
    // The server's side closes first, the peer then: the server's end waits in TIME_WAIT on the port.
    Call("network_destroy", {Num(first)});
    // Waiting for the server's close before closing the peer fixes the order. Closed the other way
    // round, TIME_WAIT would be on the peer's side and the server's port would not be left in it.
    EXPECT_TRUE(peer.ClosedByPeer());
    peer.Close();
    const auto again = static_cast<int32_t>(Call("network_create_server", {Num(eSocketType_tcp), Num(port), Num(4)}));
    ASSERT_GE(again, 0);
    EXPECT_EQ(ListenPort(again), port);
    Call("network_destroy", {Num(again)});

    // A socket that allows reuse holds the port: the first bind fails, the one with SO_REUSEADDR does not.
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL reuse = TRUE;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ConsoleCapture log(&ErrorConsole);
    const auto held = static_cast<int32_t>(Call("network_create_server", {Num(eSocketType_tcp), Num(port), Num(4)}));
    closesocket(holder);
    EXPECT_GE(held, 0) << log.Text();
    // The text shows that the first bind failed and the retry was needed; the check after it shows
    // that the retry worked.
    EXPECT_TRUE(log.Contains("Can't bind port\nSetting SO_REUSEADDR and retrying...")) << log.Text();
    EXPECT_FALSE(log.Contains("even with SO_REUSEADDR"));
}

std::vector<std::string> g_groupCalls;
bool g_refuseBroadcast = false;

// Takes the place of the system calls and answers as they would: 0 for an option or a membership,
// the number of bytes for a send, SOCKET_ERROR for a failure.
int CaptureGroupCall(const NetGroupCall& call)
{
    char text[80] = {};
    switch (call.op) {
    case NetGroupOp::EnableBroadcast:
        g_groupCalls.push_back("broadcast on");
        if (g_refuseBroadcast) {
            // A failing Winsock call leaves its code for WSAGetLastError, so the pretended refusal
            // does too.
            WSASetLastError(WSAEACCES);
            return SOCKET_ERROR;
        }
        return 0;
    case NetGroupOp::Send:
        Net_AddressToText(reinterpret_cast<const sockaddr*>(call.to), text, sizeof(text));
        // The port is in network byte order and needs ntohs. The text is built with the call's
        // length, so it shows exactly the bytes that would be sent.
        g_groupCalls.push_back(std::string("send ") + text + ":" + std::to_string(ntohs(call.to->sin6_port)) + " " +
                               std::string(static_cast<const char*>(call.data), static_cast<size_t>(call.length)));
        return call.length;
    case NetGroupOp::Join:
        g_groupCalls.push_back("join " + std::to_string(call.interfaceIndex));
        return 0;
    case NetGroupOp::Leave:
        g_groupCalls.push_back("leave " + std::to_string(call.interfaceIndex));
        return 0;
    }
    return SOCKET_ERROR;
}

TEST_F(NetworkBuiltinsTest, BroadcastsAndGroupsGoThroughOneCall)
{
    const NetGroupHook previous = Net_SetGroupHook(&CaptureGroupCall);
    const std::set<uint32_t> interfaces = Net_LinkLocalInterfaces();
    // Fixed indices keep the expected calls from depending on the machine. The copy taken above is
    // put back at the end.
    Net_LinkLocalInterfaces() = {7, 9};
    g_groupCalls.clear();
    g_refuseBroadcast = false;
    const auto udp = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_udp)}));
    const int32_t buffer = BufferWith("hello");
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(4000), Num(buffer), Num(5)}), 5.0);
    EXPECT_EQ(g_groupCalls, (std::vector<std::string>{"broadcast on", "send 255.255.255.255:4000 hello"}));

    g_groupCalls.clear();
    EXPECT_EQ(Call("network_set_config", {Num(6), Num(udp)}), 0.0);
    // The IPv4 broadcast goes out once and then one copy to ff02::1 for each of the two
    // interfaces. The result counts one send, 3 and not 9. Broadcasting was already switched on
    // for this socket, so that call is not repeated.
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(4000), Num(buffer), Num(3)}), 3.0);
    EXPECT_EQ(g_groupCalls, (std::vector<std::string>{"join 7", "join 9", "send 255.255.255.255:4000 hel",
                                                      "send ff02::1:4000 hel", "send ff02::1:4000 hel"}));

    // Where SO_BROADCAST is refused, the group copies still go and the result says -1.
    g_groupCalls.clear();
    g_refuseBroadcast = true;
    // A new socket is needed, because the first one already has broadcasting on and would not ask
    // again.
    const auto other = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_udp)}));
    Call("network_set_config", {Num(6), Num(other)});
    EXPECT_EQ(Call("network_send_broadcast", {Num(other), Num(4000), Num(buffer), Num(5)}), -1.0);
    EXPECT_EQ(g_groupCalls, (std::vector<std::string>{"join 7", "join 9", "broadcast on", "send ff02::1:4000 hello",
                                                      "send ff02::1:4000 hello"}));
    g_groupCalls.clear();
    Call("network_set_config", {Num(7), Num(other)});
    EXPECT_EQ(g_groupCalls, (std::vector<std::string>{"leave 7", "leave 9"}));

    ScriptErrorCapture errors;
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(4000), Num(buffer)}), -1.0);
    EXPECT_EQ(errors.LastError(), "Illegal argument count");
    const auto tcp = static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_tcp)}));
    ConsoleCapture log(&ErrorConsole);
    EXPECT_EQ(Call("network_send_broadcast", {Num(tcp), Num(4000), Num(buffer), Num(5)}), -1.0);
    EXPECT_TRUE(log.Contains("network_send_broadcast - can only send broadcast on UDP sockets\n"));
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(4000), Num(buffer + 100), Num(5)}), -1.0);
    EXPECT_EQ(errors.LastError(), "Illegal Buffer ID");
    Net_LinkLocalInterfaces() = interfaces;
    Net_SetGroupHook(previous);
}

TEST_F(NetworkBuiltinsTest, LocalhostResolvesToTheIPv4Loopback)
{
    RValue resolved = Builtin_CallRow("network_resolve", {Text("localhost")});
    EXPECT_STREQ(RValue_StringText(&resolved), "127.0.0.1");
    // The text belongs to the value, so it is freed only after the comparison.
    RValue_Free(&resolved);
}

TEST_F(NetworkBuiltinsTest, ALiveWallpaperRefusesEveryNetworkBuiltin)
{
    const char* const names[] = {
        "network_create_socket", "network_create_socket_ext", "network_create_server", "network_create_server_raw",
        "network_connect", "network_connect_raw", "network_connect_async", "network_connect_raw_async",
        "network_send_packet", "network_send_raw", "network_send_broadcast", "network_send_udp",
        "network_send_udp_raw", "network_resolve", "network_destroy", "network_set_timeout", "network_set_config",
    };
    Run_GetLoopConfig().wallpaperMode = true;
    for (const char* name : names) {
        // With kThrow a script error ends the call, so a built-in that is refused does not go on
        // with the arguments.
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        try {
            Call(name, {Num(-1), Num(-1), Num(-1), Num(-1), Num(-1)});
            ADD_FAILURE() << name << " ran";
        } catch (const ScriptErrorThrown& thrown) {
            EXPECT_EQ(thrown.text, std::string("Error :: ") + name + " invalid in a Live Wallpaper\n");
        }
    }
    // The flag is global, so it has to be off again or later network tests would be refused too.
    // The catch above lets the loop reach this line.
    Run_GetLoopConfig().wallpaperMode = false;
}

}  // namespace
