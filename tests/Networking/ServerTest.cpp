// Servers with plain peers: the client limit and "TD:BYE", connect and disconnect events of raw and framed servers, datagram servers, message limits, destroying a server, and the debugger's server.
#include <gtest/gtest.h>

#include "Files/Code/ScriptDebug.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "NetworkTestSupport.h"

namespace {

// Each test makes its server through the script functions, talks to it with RawPeer sockets, and
// reads what came back from g_netEvents. Event type 1 is a connect, 2 a disconnect and 3 data.
// Nothing arrives by itself: a test has to poll before it looks at the events.
class ServerTest : public NetworkTest {
protected:
    // Port 0 lets the system pick a free port, so tests ask ListenPort for the real one. The check
    // is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    int32_t Server(const char* maker, int32_t kind, int32_t maxClients)
    {
        const auto id = static_cast<int32_t>(Call(maker, {Num(kind), Num(0), Num(maxClients)}));
        EXPECT_GE(id, 0);
        return id;
    }
    // Connects the peer and reads the greeting.
    static void Greeted(RawPeer& peer, int32_t port)
    {
        ASSERT_TRUE(peer.Connect(port));
        // The greeting may arrive in pieces, so the read waits until all its bytes are there.
        ASSERT_TRUE(PollUntil([&] { return peer.Available() >= kHandshakeGreetingBytes; }));
        EXPECT_EQ(peer.Receive(kHandshakeGreetingBytes), Net_Greeting());
    }
    // Connects the peer through the whole handshake; the connect event's client id.
    static int32_t Handshaken(RawPeer& peer, int32_t port)
    {
        Greeted(peer, port);
        // Counting first keeps an earlier client's connect event from ending the wait. For a
        // second client the count is 1, so the wait lasts until there are 2, and back() is then
        // the new client's event.
        const size_t before = EventsOfType(1).size();
        peer.Send(Net_Answer());
        EXPECT_TRUE(PollUntil([&] { return EventsOfType(1).size() > before; }));
        // Reading the acceptance also takes it out of the stream, so a later read by the test
        // starts at what follows the handshake.
        EXPECT_EQ(peer.Receive(kHandshakeAcceptanceBytes), Net_Acceptance());
        return static_cast<int32_t>(EventsOfType(1).back().Number("socket"));
    }
};

TEST_F(ServerTest, ClientsBeyondTheLimitAreToldByeAndALeavingClientMakesRoom)
{
    // With a limit of 1 the first client fills the server, and the second must be turned away.
    const int32_t server = Server("network_create_server", eSocketType_tcp, 1);
    const int32_t port = ListenPort(server);
    RawPeer first;
    const int32_t firstId = Handshaken(first, port);
    RawPeer second;
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(PollUntil([&] { return second.Available() > 0; }));
    EXPECT_EQ(second.Receive(kServerRefusalBytes), "TD:BYE");
    EXPECT_TRUE(second.ClosedByPeer());

    // The port is read while the socket is still open, to compare it with the disconnect event's
    // other_port.
    const int32_t firstPort = first.LocalPort();
    first.Close();
    ASSERT_TRUE(PollUntil([] { return !NetworkTest::EventsOfType(2).empty(); }));
    const NetEvent left = EventsOfType(2).front();
    // In a disconnect event "id" is the server and "socket" the client that left.
    EXPECT_EQ(left.Number("id"), server);
    EXPECT_EQ(left.Number("socket"), firstId);
    EXPECT_EQ(left.Number("other_port"), firstPort);
    EXPECT_EQ(left.texts.at("ip"), "127.0.0.1");
    {
        // The block holds the lock just for the table lookup and releases it before the next
        // peer's polling.
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSlot(firstId), nullptr) << "the client's slot is freed";
    }
    // Being greeted instead of told "TD:BYE" shows that the freed place can be used again.
    RawPeer third;
    Greeted(third, port);
}

TEST_F(ServerTest, ARawServerReportsAConnectAtOnceAFramedOneAfterTheAnswer)
{
    // A raw server has no handshake, so the TCP connection alone is enough for the connect event.
    const int32_t raw = Server("network_create_server_raw", eSocketType_tcp, 4);
    RawPeer rawPeer;
    ASSERT_TRUE(rawPeer.Connect(ListenPort(raw)));
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(g_netEvents.front().Type(), 1);
    EXPECT_EQ(g_netEvents.front().Number("id"), raw);
    EXPECT_EQ(rawPeer.Available(), 0) << "no greeting from a raw server";
    // Raw data arrives as it was sent.
    g_netEvents.clear();
    rawPeer.Send("no frame");
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(g_netEvents.front().data, "no frame");

    // The raw server is still running, so its data event is cleared before the framed server's
    // events are counted.
    g_netEvents.clear();
    const int32_t framed = Server("network_create_server", eSocketType_tcp, 4);
    RawPeer framedPeer;
    Greeted(framedPeer, ListenPort(framed));
    // A missing event cannot be waited for. Ten polls give a premature one the chance to show up.
    for (int i = 0; i < 10; ++i) {
        Poll();
    }
    EXPECT_TRUE(g_netEvents.empty()) << "no connect event before the answer";
    framedPeer.Send(Net_Answer());
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(g_netEvents.front().Type(), 1);
    EXPECT_EQ(g_netEvents.front().Number("id"), framed);
}

// No connect event was posted for this client, so scripts must not hear of a disconnect either.
// With no event to wait for, the test watches the client's slot instead.
TEST_F(ServerTest, AClientLeavingBeforeItsAnswerPostsNoDisconnect)
{
    const int32_t server = Server("network_create_server", eSocketType_tcp, 4);
    RawPeer peer;
    Greeted(peer, ListenPort(server));
    peer.Close();
    // Its slot (the one after the server's) is freed once the server has seen it go.
    ASSERT_TRUE(PollUntil([server] {
        SocketLockGuard lock;
        return Socket_GetSlot(server + 1) == nullptr;
    }));
    EXPECT_TRUE(g_netEvents.empty());
}

TEST_F(ServerTest, ADatagramServerDeliversWithItsOwnIdAndTheSendersPort)
{
    const int32_t server = Server("network_create_server", eSocketType_udp, 4);
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    // Read as a signed 32-bit number, the length 0xFFFFFFF0 is -16. Such a datagram must be
    // delivered whole, header words included.
    const std::string negative = Net_Words({kFrameMagic, 12, 0xFFFFFFF0}) + "rest";
    struct Case {
        const char* what;
        std::string datagram;
        std::string delivered;
    };
    // A valid frame loses its header on delivery, while the other two datagrams arrive byte for
    // byte.
    const Case cases[] = {
        {"a whole frame", Net_Frame("framed"), "framed"},
        {"no header", "plain datagram", "plain datagram"},
        {"a negative length is no header", negative, negative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing makes front() this case's own event. As it must be of type 3, a connect event
        // ahead of the data would fail the test.
        g_netEvents.clear();
        peer.SendTo(ListenPort(server), c.datagram);
        ASSERT_TRUE(PollForEvents(1));
        const NetEvent& event = g_netEvents.front();
        EXPECT_EQ(event.Type(), 3);
        EXPECT_EQ(event.Number("id"), server);
        EXPECT_EQ(event.Number("port"), peerPort);
        EXPECT_EQ(event.texts.at("ip"), "127.0.0.1");
        EXPECT_EQ(event.data, c.delivered);
    }
}

TEST_F(ServerTest, AServersMessageLimitIsItsListenersAlone)
{
    const int32_t server = Server("network_create_server", eSocketType_tcp, 4);
    // Setting 8 is the message limit. Given a server's id, it changes the listener's limit and not
    // that of the clients it accepts.
    EXPECT_EQ(Call("network_set_config", {Num(8), Num(server), Num(4)}), 0.0);
    {
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSocketOrListener(server)->maxMessageSize(), 4);
    }
    RawPeer peer;
    const int32_t client = Handshaken(peer, ListenPort(server));
    {
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSlot(client)->socket->maxMessageSize(), kSocketServerMessageLimit);
    }
    // The connect event is dropped, so front() below is the data event.
    g_netEvents.clear();
    // The text has 16 bytes, four times the listener's limit of 4, and still arrives because the
    // client's socket has its own limit.
    peer.Send(Net_Frame("longer than four"));
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(g_netEvents.front().data, "longer than four");
    EXPECT_EQ(g_netEvents.front().Number("server"), server);
}

TEST_F(ServerTest, DestroyingAServerFreesItsClientsIdsWithoutEvents)
{
    const int32_t server = Server("network_create_server", eSocketType_tcp, 4);
    RawPeer one;
    RawPeer two;
    const int32_t first = Handshaken(one, ListenPort(server));
    const int32_t second = Handshaken(two, ListenPort(server));
    // The two connect events go first, so that whatever is found at the end was posted by the
    // destruction.
    g_netEvents.clear();
    Call("network_destroy", {Num(server)});
    {
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSlot(server), nullptr);
        EXPECT_EQ(Socket_GetSlot(first), nullptr);
        EXPECT_EQ(Socket_GetSlot(second), nullptr);
    }
    EXPECT_TRUE(one.ClosedByPeer());
    EXPECT_TRUE(two.ClosedByPeer());
    // Disconnect events could also be posted by a later poll, so a few are run before the check.
    for (int i = 0; i < 5; ++i) {
        Poll();
    }
    EXPECT_TRUE(g_netEvents.empty());
}

TEST_F(ServerTest, TheDebuggersServerListensOnTheLoopbackTakesNoSlotsAndMarksTheConnection)
{
    // With the general setting off, the loopback address found below must come from this server's
    // own set-up.
    Net_SetListenOnLoopbackOnly(false);
    kvServer server(false);
    ASSERT_EQ(server.Start(eSocketType_tcp, 0, 1, true), 0);
    // An IPv6 address structure has room for an IPv4 address too, so getsockname can fill in
    // either.
    sockaddr_in6 bound{};
    int length = sizeof(bound);
    getsockname(server.listener()->handle(), reinterpret_cast<sockaddr*>(&bound), &length);
    char text[64];
    Net_AddressToText(reinterpret_cast<const sockaddr*>(&bound), text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.1");

    RawPeer peer;
    ASSERT_TRUE(peer.Connect(Net_LocalPort(server.listener()->handle())));
    // This server was made directly and not by a script function, so every wait in this test calls
    // Process itself.
    ASSERT_TRUE(PollUntil([&] {
        server.Process();
        return peer.Available() >= kHandshakeGreetingBytes;
    }));
    EXPECT_EQ(Socket_AllocSlot(), 0) << "a debugger client takes no slot";
    // The slot was taken just for the check and is given back.
    FreeSocket(0);
    peer.Receive(kHandshakeGreetingBytes);
    peer.Send(Net_Answer());
    ASSERT_TRUE(PollUntil([&] {
        server.Process();
        return Debug_IsConnected();
    }));
    // A debugger packet goes to the debugger link, not to scripts.
    peer.Send(Net_Words({kDebugPacketMagic, kDebugPacketMarker, 16, 7}));
    // Closing right behind the packet is fine, since TCP delivers sent data before the end of the
    // stream.
    peer.Close();
    ASSERT_TRUE(PollUntil([&] {
        server.Process();
        return !Debug_IsConnected();
    }));
    EXPECT_EQ(server.clientCount(), 0);
    // The list must be empty after a connect, a packet and a disconnect, so none of the three
    // reached scripts.
    EXPECT_TRUE(g_netEvents.empty());
}

}  // namespace
