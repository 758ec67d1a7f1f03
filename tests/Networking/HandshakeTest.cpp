// The handshake between the program's own client and server, both ways and asynchronously, and against peers that greet wrongly, answer wrongly, stay silent or refuse.
#include <gtest/gtest.h>

#include <thread>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "NetworkTestSupport.h"

namespace {

// Connect time-outs of the failing cases: long enough for loopback, short for the test.
constexpr int32_t kShortTimeoutMs = 300;

// Microseconds: the time-out test adds 999 * 1000 to stay just below a limit of 1000 ms. It lives
// at namespace scope so that the captureless lambda of the hook can read it.
int64_t g_now = 0;
const TimeTestHook kTestClock{[] { return g_now; }, [](int64_t, bool) {}};

// Gives the tests script-made servers and sockets. Servers ask for port 0, so the system picks a
// free one and ListenPort has to tell which. Both helpers return ids of the shared socket table,
// whose slots are read under SocketLockGuard.
class HandshakeTest : public NetworkTest {
protected:
    int32_t Server(bool raw = false, int32_t maxClients = 4)
    {
        const auto id = static_cast<int32_t>(
            Call(raw ? "network_create_server_raw" : "network_create_server", {Num(eSocketType_tcp), Num(0), Num(maxClients)}));
        EXPECT_GE(id, 0);
        return id;
    }
    int32_t Socket() { return static_cast<int32_t>(Call("network_create_socket", {Num(eSocketType_tcp)})); }
};

TEST_F(HandshakeTest, TheProgramsClientAndServerConnectAndExchangeMessagesBothWays)
{
    const int32_t server = Server();
    const int32_t port = ListenPort(server);
    const int32_t client = Socket();
    ASSERT_EQ(Call("network_connect", {Num(client), Text("127.0.0.1"), Num(port)}), 0.0);
    // The connect call answers for the client only; the server reports its new client through an
    // event that a later poll delivers.
    ASSERT_TRUE(PollForEvents(1));
    const NetEvent connected = g_netEvents.front();
    EXPECT_EQ(connected.Type(), 1);
    EXPECT_EQ(connected.Number("id"), server);
    EXPECT_EQ(connected.Number("port"), 0.0) << "the port the server was made with";
    EXPECT_EQ(connected.texts.at("ip"), "127.0.0.1");
    {
        SocketLockGuard lock;
        // The client's local port is what the server sees as the other end, which ties the event
        // to this very client.
        EXPECT_EQ(connected.Number("other_port"), Net_LocalPort(Socket_GetSlot(client)->socket->handle()));
    }
    // The server talks to the client through a socket of its own, with an id distinct from both
    // the listener and the client.
    const auto accepted = static_cast<int32_t>(connected.Number("socket"));
    EXPECT_NE(accepted, client);
    EXPECT_NE(accepted, server);

    g_netEvents.clear();
    // The result counts the bytes put on the wire: 9 of payload plus the frame header.
    EXPECT_EQ(Call("network_send_packet", {Num(client), Num(BufferWith("to server")), Num(9)}), 9 + kFrameHeaderBytes);
    EXPECT_EQ(Call("network_send_packet", {Num(accepted), Num(BufferWith("to client")), Num(9)}), 9 + kFrameHeaderBytes);
    ASSERT_TRUE(PollForEvents(2));
    // The two messages travel on separate connections and may arrive in either order, so they are
    // looked up by receiving socket.
    std::map<int, NetEvent> byId;
    for (const NetEvent& event : g_netEvents) {
        EXPECT_EQ(event.Type(), 3);
        byId[static_cast<int>(event.Number("id"))] = event;
    }
    EXPECT_EQ(byId[accepted].data, "to server");
    // An accepted socket names its server in its data events, while the client has no such key and
    // reports the server's port.
    EXPECT_EQ(byId[accepted].Number("server"), server);
    EXPECT_EQ(byId[client].data, "to client");
    EXPECT_FALSE(byId[client].Has("server"));
    EXPECT_EQ(byId[client].Number("port"), port);
}

TEST_F(HandshakeTest, AsynchronousConnectsPostOneResultEachAlsoWhenRefused)
{
    const int32_t server = Server();
    const int32_t port = ListenPort(server);
    // A port nothing listens on: taken from the system, then let go.
    int32_t refusedPort = 0;
    {
        // The listener closes at the end of this block, before the connects begin.
        RawPeer closed;
        refusedPort = closed.Listen();
    }
    g_network_connect_timeout = 5000;

    const int32_t first = Socket();
    const int32_t second = Socket();
    const int32_t refused = Socket();
    EXPECT_EQ(Call("network_connect_async", {Num(first), Text("127.0.0.1"), Num(port)}), first);
    EXPECT_EQ(Call("network_connect_async", {Num(second), Text("localhost"), Num(port)}), second);
    EXPECT_EQ(Call("network_connect_async", {Num(refused), Text("127.0.0.1"), Num(refusedPort)}), refused);
    EXPECT_FALSE(g_network_async_connect) << "the call's own setting is put back";
    // Three connects give three results of type 4, but the server accepts just two of them, so two
    // events of type 1.
    ASSERT_TRUE(PollUntil([] { return NetworkTest::EventsOfType(4).size() == 3 && NetworkTest::EventsOfType(1).size() == 2; }));
    std::map<int, double> succeeded;
    for (const NetEvent& result : EventsOfType(4)) {
        EXPECT_EQ(result.Number("socket"), result.Number("id"));
        // Holds for the socket that was given "localhost" as well: the event carries the resolved
        // address.
        EXPECT_EQ(result.texts.at("ip"), "127.0.0.1");
        succeeded[static_cast<int>(result.Number("socket"))] = result.Number("succeeded");
    }
    EXPECT_EQ(succeeded, (std::map<int, double>{{first, 1.0}, {second, 1.0}, {refused, 0.0}}));
    // Nothing more arrives for them.
    g_netEvents.clear();
    // Further polls would bring out a second result for a socket that has already reported.
    for (int i = 0; i < 20; ++i) {
        Poll();
    }
    EXPECT_TRUE(EventsOfType(4).empty());
}

TEST_F(HandshakeTest, ASynchronousConnectFailsOnAWrongOrMissingGreeting)
{
    g_network_connect_timeout = kShortTimeoutMs;
    std::string wrongZero = Net_Greeting();
    // The last byte of the greeting is its terminating zero. Changing it alone leaves the visible
    // text right, so the case fails only if that byte is compared too.
    wrongZero.back() = 'X';
    struct Case {
        const char* what;
        std::string greeting;  // empty: the peer stays silent
        const char* log;
    };
    const Case cases[] = {
        {"another text", std::string("TD:Kelvoq-Konnect", kHandshakeGreetingBytes), "Handshake step 1 failed (format mismatch)"},
        {"the terminating zero is compared", wrongZero, "Handshake step 1 failed (format mismatch)"},
        {"no greeting", "", "Handshake step 1 timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture errors(&ErrorConsole);
        RawPeer peer;
        const int32_t port = peer.Listen();
        // The connect blocks this thread until the handshake ends, so the peer has to answer from
        // another. Listening starts before the thread does, so the port is known and the
        // connection can queue until it is accepted.
        std::thread server([&] {
            // In the silent case the peer accepts and keeps the connection open, so the client
            // runs into its 300 ms limit rather than a closed connection.
            if (peer.Accept() && !c.greeting.empty()) {
                peer.Send(c.greeting);
            }
        });
        const int32_t id = Socket();
        // An EXPECT, because leaving the test here would destroy a thread that is not yet joined
        // and end the program.
        EXPECT_EQ(Call("network_connect", {Num(id), Text("127.0.0.1"), Num(port)}), -1.0);
        server.join();
        EXPECT_TRUE(errors.Contains(c.log)) << errors.Text();
        SocketLockGuard lock;
        // A failed connect closes the handle but keeps the slot, so the id remains valid for the
        // script.
        EXPECT_EQ(Socket_GetSlot(id)->socket->handle(), INVALID_SOCKET) << "the socket stays, without a handle";
    }
    EXPECT_TRUE(g_netEvents.empty()) << "synchronous connects post nothing";
}

TEST_F(HandshakeTest, AWrongAcceptanceFailsTheConnect)
{
    g_network_connect_timeout = kShortTimeoutMs;
    ConsoleCapture errors(&ErrorConsole);
    RawPeer peer;
    const int32_t port = peer.Listen();
    std::thread server([&] {
        if (peer.Accept()) {
            peer.Send(Net_Greeting());
            // Waiting for the client's answer keeps the steps in order: the greeting passes step
            // 1, and the acceptance is then judged in step 2.
            peer.Receive(kHandshakeAnswerBytes);
            // Signature C stands in both of the first two words, so the length of 12, three words,
            // is right and the contents are wrong.
            peer.Send(Net_Words({kHandshakeSignatureC, kHandshakeSignatureC, 12}));
        }
    });
    EXPECT_EQ(Call("network_connect", {Num(Socket()), Text("127.0.0.1"), Num(port)}), -1.0);
    server.join();
    EXPECT_TRUE(errors.Contains("Handshake step 2 failed (format mismatch)")) << errors.Text();
}

TEST_F(HandshakeTest, AWrongAnswerIsRefusedWithoutAnEventAndFreesTheSlot)
{
    ConsoleCapture errors(&ErrorConsole);
    const int32_t server = Server();
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(ListenPort(server)));
    // The server runs on this thread, so it accepts and greets only while the test polls.
    ASSERT_TRUE(PollUntil([&] { return peer.Available() >= kHandshakeGreetingBytes; }));
    EXPECT_EQ(peer.Receive(kHandshakeGreetingBytes), Net_Greeting());
    // Signature B comes ahead of A; the length word still matches the four words, 16 bytes.
    peer.Send(Net_Words({kHandshakeSignatureB, kHandshakeSignatureA, 16, 0}));
    ASSERT_TRUE(PollUntil([&] { return errors.Contains("ERROR: login failed\n"); }));
    EXPECT_TRUE(peer.ClosedByPeer());
    // The script learns nothing of a client that failed to log in: neither a connect nor a
    // disconnect is posted.
    EXPECT_TRUE(g_netEvents.empty());
    // The client's slot (the one after the server's) is free again.
    EXPECT_EQ(Socket(), server + 1);
}

TEST_F(HandshakeTest, AnAsynchronousHandshakeWithoutAnswerTimesOutOnTheClock)
{
    // The clock now stands still unless the test moves it, so however long the polls below take,
    // the time-out cannot pass early.
    const TimeTestHook* previous = Time_SetTestHook(&kTestClock);
    g_now = 1000000;
    g_network_connect_timeout = 1000;
    RawPeer peer;
    const int32_t port = peer.Listen();
    const int32_t id = Socket();
    ASSERT_EQ(Call("network_connect_async", {Num(id), Text("127.0.0.1"), Num(port)}), id);
    // Can run on this thread, since the asynchronous connect has already returned.
    ASSERT_TRUE(peer.Accept());
    // Connected, and waiting for a greeting that never comes.
    ASSERT_TRUE(PollUntil([&] {
        SocketLockGuard lock;
        return Socket_GetSlot(id)->socket->isHandshaking();
    }));
    ConsoleCapture errors(&ErrorConsole);
    // At 999 ms of the 1000 allowed the poll must post nothing; 2 ms more make 1001 and the next
    // poll gives up.
    g_now += 999 * 1000;
    Poll();
    EXPECT_TRUE(g_netEvents.empty());
    g_now += 2 * 1000;
    Poll();
    // Put back before the checks, since a failing ASSERT leaves the test at once.
    Time_SetTestHook(previous);
    ASSERT_EQ(g_netEvents.size(), 1u);
    EXPECT_EQ(g_netEvents.front().Type(), 4);
    EXPECT_EQ(g_netEvents.front().Number("succeeded"), 0.0);
    EXPECT_TRUE(errors.Contains("Handshake step 1 timed out")) << errors.Text();
}

}  // namespace
