// The WebSocket client over WinHTTP: a python echo peer (text, binary, queued sends, fragments, pings, its close, sub-protocols, a refused upgrade), connects synchronous and asynchronous with their time-outs, a secure peer with a self-signed certificate, a missing WinHTTP function, the client's life after its handles, and the program's own client and server with the handshake.
#include <gtest/gtest.h>

#include <string>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WinHTTPWebSocketClient.h"
#include "Files/Networking/WinHttpApi.h"
#include "Files/Networking/kvSocket.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/HostPeer.h"
#include "WebSocketTestSupport.h"

namespace {

// network_send_raw's options.
constexpr int kBinary = 1;
// Data events report the same values as message_type: 1 for binary and 2 for text.
constexpr int kText = 2;

// Most tests start a python peer, connect a socket to it through the script functions and poll for
// events: type 3 carries data and type 4 the result of an asynchronous connect. The raw functions
// leave out the program's own handshake and framing, which a plain WebSocket peer does not know.
class WebSocketClientTest : public NetworkTest {
protected:
    static int32_t WebSocketSocket(int32_t kind = eSocketType_ws)
    {
        const auto id = static_cast<int32_t>(Call("network_create_socket", {Num(kind)}));
        EXPECT_GE(id, 0);
        return id;
    }
    static std::string Url(const HostPeer& peer, const char* path = "/", const char* scheme = "ws")
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(peer.port()) + path;
    }
    // A raw client connected (synchronously) to the echo peer.
    static int32_t ConnectedClient(const HostPeer& peer)
    {
        const int32_t id = WebSocketSocket();
        EXPECT_EQ(Call("network_connect_raw", {Num(id), Text(Url(peer).c_str()), Num(0)}), 0.0);
        return id;
    }
    // The result is the number of bytes taken, or -1 once the connection is closed. The size is
    // passed separately, so the bytes may hold zeros.
    static double SendRaw(int32_t id, const std::string& bytes, int options)
    {
        return Call("network_send_raw", {Num(id), Num(BufferWith(bytes)), Num(static_cast<double>(bytes.size())), Num(options)});
    }
    // Polls until the socket's data events reach the count.
    static bool DataFor(int32_t id, size_t count)
    {
        // The count is a total since g_netEvents was last cleared, not the number of new events. A
        // test that waits for three replies one by one asks for 1, then 2, then 3.
        return PollUntil([id, count] {
            size_t found = 0;
            for (const NetEvent& event : EventsOfType(3)) {
                found += event.Number("id") == id ? 1 : 0;
            }
            return found >= count;
        });
    }
};

TEST_F(WebSocketClientTest, TextAndBinaryMessagesGoOutWithTheirTypesAndInOrder)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    const int32_t id = ConnectedClient(peer);
    EXPECT_EQ(SendRaw(id, "hello", kText), 5.0);
    ASSERT_TRUE(DataFor(id, 1)) << peer.Log();
    EXPECT_EQ(EventsOfType(3)[0].data, "hello");
    EXPECT_EQ(EventsOfType(3)[0].Number("message_type"), 2.0);
    EXPECT_EQ(EventsOfType(3)[0].texts.count("ip"), 1u);

    // A second send right behind the first goes out with its own type once the first is done.
    g_netEvents.clear();
    // The three sends follow each other without a poll between them, so the later ones have to
    // queue. Mixing the types shows that a queued message keeps its own and does not take over
    // that of the one before it.
    EXPECT_EQ(SendRaw(id, std::string("\x01\x02\x03", 3), kBinary), 3.0);
    EXPECT_EQ(SendRaw(id, "second", kText), 6.0);
    EXPECT_EQ(SendRaw(id, std::string(10000, 'b'), kBinary), 10000.0);
    ASSERT_TRUE(DataFor(id, 3));
    // The peer echoes over a single connection, so the order of the echoes is the order in which
    // the messages went out.
    const std::vector<NetEvent> echoed = EventsOfType(3);
    EXPECT_EQ(echoed[0].data, std::string("\x01\x02\x03", 3));
    EXPECT_EQ(echoed[0].Number("message_type"), 1.0);
    EXPECT_EQ(echoed[1].data, "second");
    EXPECT_EQ(echoed[1].Number("message_type"), 2.0);
    EXPECT_EQ(echoed[2].data, std::string(10000, 'b')) << "a message longer than one receive arrives whole";
}

TEST_F(WebSocketClientTest, AMessageOverTheSocketsLimitIsDroppedAndTheNextArrives)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    const int32_t id = WebSocketSocket();
    // Setting 8 is the message limit, here 5000 bytes. The 9000 bytes sent below exceed it and the
    // 5 of "small" do not.
    ASSERT_EQ(Call("network_set_config", {Num(8), Num(id), Num(5000)}), 0.0);
    ASSERT_EQ(Call("network_connect_raw", {Num(id), Text(Url(peer).c_str()), Num(0)}), 0.0);
    ConsoleCapture errors(&ErrorConsole);
    // Longer than the limit, and longer than one receive: it is dropped however it is pieced.
    SendRaw(id, std::string(9000, 'x'), kBinary);
    SendRaw(id, "small", kText);
    ASSERT_TRUE(DataFor(id, 1));
    // The extra polls give a leftover piece of the dropped message time to appear as an event of
    // its own. Exactly one event may be there afterwards.
    for (int i = 0; i < 5; ++i) {
        Poll();
    }
    ASSERT_EQ(EventsOfType(3).size(), 1u);
    EXPECT_EQ(EventsOfType(3)[0].data, "small");
    EXPECT_TRUE(errors.Contains("WARNING: Discarding")) << errors.Text();
}

TEST_F(WebSocketClientTest, FragmentedMessagesPingsAndThePeersClose)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    const int32_t id = ConnectedClient(peer);
    // Texts starting with "cmd:" make the peer do something instead of echoing them. Each reply is
    // awaited before the next command, which keeps the replies at fixed places in the list.
    SendRaw(id, "cmd:fragments", kText);
    ASSERT_TRUE(DataFor(id, 1)) << peer.Log();
    SendRaw(id, "cmd:binary-fragments", kText);
    ASSERT_TRUE(DataFor(id, 2)) << peer.Log();
    SendRaw(id, "cmd:ping", kText);
    ASSERT_TRUE(DataFor(id, 3)) << peer.Log();
    const std::vector<NetEvent> got = EventsOfType(3);
    // The fragments must come out as one event with the joined text and the type of the whole
    // message.
    EXPECT_EQ(got[0].data, "fragmented");
    EXPECT_EQ(got[0].Number("message_type"), 2.0);
    EXPECT_EQ(got[1].data, std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(got[1].Number("message_type"), 1.0);
    EXPECT_EQ(got[2].data, "pong received") << "the peer's ping was answered";

    ConsoleCapture errors(&ErrorConsole);
    SendRaw(id, "cmd:close", kText);
    const std::string lost = "Socket(" + std::to_string(id) + ") - Lost connection to 127.0.0.1\n";
    // The loss is noticed while polling and shows up as a console line, so the test waits for that
    // text.
    ASSERT_TRUE(PollUntil([&] { return errors.Contains(lost); })) << errors.Text();
    // Sending after the close must fail with -1 and a message, not be counted as sent.
    EXPECT_EQ(SendRaw(id, "late", kText), -1.0);
    EXPECT_TRUE(errors.Contains("Attempted to send packet on closed WebSocket\n"));
}

TEST_F(WebSocketClientTest, TheSubProtocolGoesIntoTheRequestAndHeaderBreakingTextsAreRefused)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo", "--protocol", "tandrel.echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    const int32_t id = WebSocketSocket();
    // Setting 5 is the sub-protocol. It is set before the connect because it travels in the
    // upgrade request.
    ASSERT_EQ(Call("network_set_config", {Num(5), Num(id), Text("tandrel.echo")}), 0.0);
    struct Case {
        const char* text;
        double result;
    };
    // The value becomes a request header holding a comma-separated list of names. A line break
    // would end the header early; spaces inside a name, semicolons, an empty last item and
    // non-ASCII bytes do not belong in such a list. A space after a comma is allowed, so "chat,
    // superchat" passes.
    const Case cases[] = {
        {"tandrel.echo\r\nX-Injected: 1", -1.0},
        {"line\nfeed", -1.0},
        {"two words", -1.0},
        {"semi;colon", -1.0},
        {"a,", -1.0},
        {"caf\xc3\xa9", -1.0},
        {"chat, superchat", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new socket for each case starts without a sub-protocol, so a refused text must leave
        // it empty and an accepted one is stored unchanged.
        const int32_t other = WebSocketSocket();
        EXPECT_EQ(Call("network_set_config", {Num(5), Num(other), Text(c.text)}), c.result);
        SocketLockGuard lock;
        EXPECT_EQ(Socket_GetSlot(other)->socket->webSocketProtocol(), c.result == 0.0 ? c.text : "");
    }
    ASSERT_EQ(Call("network_connect_raw", {Num(id), Text(Url(peer).c_str()), Num(0)}), 0.0) << peer.Log();
    // The peer answers with the sub-protocol of the connection, which shows that the setting
    // reached it in the request.
    SendRaw(id, "cmd:protocol", kText);
    ASSERT_TRUE(DataFor(id, 1));
    EXPECT_EQ(EventsOfType(3)[0].data, "tandrel.echo");
}

TEST_F(WebSocketClientTest, AsynchronousAndSynchronousConnectsEndWithTheirResultsAndTimeOuts)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    // An asynchronous connect returns the socket's id at once. Whether it worked is told later by
    // a type 4 event.
    const int32_t good = WebSocketSocket();
    EXPECT_EQ(Call("network_connect_raw_async", {Num(good), Text(Url(peer).c_str()), Num(0)}), good);
    ASSERT_TRUE(PollUntil([] { return EventsOfType(4).size() == 1; }));
    EXPECT_EQ(EventsOfType(4)[0].Number("socket"), good);
    EXPECT_EQ(EventsOfType(4)[0].Number("succeeded"), 1.0);
    // A port that listens but never answers the request: the connect time-out ends it.
    RawPeer silent;
    // The system completes the TCP connection for a listening socket by itself, so what never
    // comes here is the answer to the upgrade request.
    const int32_t silentPort = silent.Listen();
    g_network_connect_timeout = 300;
    const int32_t waiting = WebSocketSocket();
    // This URL names no port, so the port argument supplies it.
    EXPECT_EQ(Call("network_connect_raw_async", {Num(waiting), Text("ws://127.0.0.1/"), Num(silentPort)}), waiting);
    ConsoleCapture errors(&ErrorConsole);
    // The first connect's event is still in the list, so the second result makes the count 2 and
    // is found at index 1.
    ASSERT_TRUE(PollUntil([] { return EventsOfType(4).size() == 2; }));
    EXPECT_EQ(EventsOfType(4)[1].Number("socket"), waiting);
    EXPECT_EQ(EventsOfType(4)[1].Number("succeeded"), 0.0);
    EXPECT_TRUE(errors.Contains("Socket(" + std::to_string(waiting) + "): WebSocket connection timed out"));
    // A refused upgrade fails the connect. WinHTTP reports the refusal's status and then its body is
    // logged line by line; Wine's WinHTTP fails the response itself instead (12152).
    g_network_connect_timeout = 10000;
    // The time-out was raised again just before, so that the peer's refusal ends this connect and
    // not the clock.
    const int32_t refused = WebSocketSocket();
    EXPECT_EQ(Call("network_connect_raw", {Num(refused), Text(Url(peer, "/refuse").c_str()), Num(0)}), -1.0);
    const std::string prefix = "Socket(" + std::to_string(refused) + "): ";
    // Both outcomes are accepted, as the tests may run on Windows or on Wine. On Windows each line
    // of the two-line body carries the socket's prefix.
    const bool statusAndBody = errors.Contains(prefix + "Bad HTTP response code from server (403)\n") &&
                               errors.Contains(prefix + "no entry\n" + prefix + "for you\n");
    EXPECT_TRUE(statusAndBody || errors.Contains(prefix + "WebSocket connection failed (error code 12152)\n"))
        << errors.Text();
    // Synchronous connects: the time-out, nothing listening, and a text that is no WebSocket URL.
    g_network_connect_timeout = 300;
    // The silent port is used again with the short time-out, this time blocking: the failure is
    // the call's own result, -1.
    const int32_t blocked = WebSocketSocket();
    EXPECT_EQ(Call("network_connect_raw", {Num(blocked), Text(("ws://127.0.0.1:" + std::to_string(silentPort)).c_str()),
                                           Num(0)}),
              -1.0);
    int32_t closedPort = 0;
    {
        // A port that was listening a moment ago and is free now.
        RawPeer closed;
        // The peer goes out of scope at the end of the block and its port with it, which leaves a
        // number that nothing should be listening on.
        closedPort = closed.Listen();
    }
    const int32_t nobody = WebSocketSocket();
    // The long time-out makes sure that the refused connection fails the call, not a time-out of
    // 300.
    g_network_connect_timeout = 10000;
    EXPECT_EQ(Call("network_connect_raw", {Num(nobody), Text("127.0.0.1"), Num(closedPort)}), -1.0);
    // The socket can be tried again after a failed connect. This time the "http" scheme is turned
    // down while the URL is parsed.
    EXPECT_EQ(Call("network_connect_raw", {Num(nobody), Text("http://127.0.0.1/"), Num(0)}), -1.0);
    EXPECT_TRUE(errors.Contains("Unable to parse WebSocket URL 'http://127.0.0.1/'\n"));
    // The two events are those of the asynchronous connects above; the four synchronous failures
    // added none.
    EXPECT_TRUE(EventsOfType(4).size() == 2) << "synchronous connects post nothing";
}

TEST_F(WebSocketClientTest, ASecurePeerWithASelfSignedCertificateIsRefused)
{
    HostPeer peer("wss", WsPeerScript(), {"echo", "--tls"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    ConsoleCapture errors(&ErrorConsole);
    const int32_t secure = WebSocketSocket(eSocketType_wss);
    // Kind 7 takes a plain URL as a secure one.
    EXPECT_EQ(Call("network_connect_raw_async", {Num(secure), Text(Url(peer).c_str()), Num(0)}), secure);
    EXPECT_TRUE(errors.Contains("Socket type is eSocketType_wss, but URL (" + Url(peer) + ") is insecure - upgrading to wss://\n"));
    ASSERT_TRUE(PollUntil([] { return !EventsOfType(4).empty(); }));
    EXPECT_EQ(EventsOfType(4)[0].Number("succeeded"), 0.0);
    // The error code is left open, and just the text before it is compared.
    EXPECT_TRUE(errors.Contains("Socket(" + std::to_string(secure) + "): WebSocket connection failed (error code "))
        << errors.Text();
    EXPECT_TRUE(EventsOfType(3).empty());
}

TEST_F(WebSocketClientTest, AMissingWinHttpFunctionFailsTheConnectAndTheProcessGoesOn)
{
    // The system's own library, which has none of WinHTTP's functions.
    const char* previous = WinHttp_SetLibraryName("kernel32.dll");
    ConsoleCapture errors(&ErrorConsole);
    const int32_t id = WebSocketSocket();
    // Nothing has to listen at this address, as the connect already fails on loading the library.
    EXPECT_EQ(Call("network_connect_raw", {Num(id), Text("ws://127.0.0.1:1/"), Num(0)}), -1.0);
    EXPECT_TRUE(errors.Contains("Error loading winhttp.dll\n"));
    // The asynchronous call still returns the id, even though the library cannot be used. The
    // failure follows as an event, like that of any other asynchronous connect.
    EXPECT_EQ(Call("network_connect_raw_async", {Num(id), Text("ws://127.0.0.1:1/"), Num(0)}), id);
    ASSERT_TRUE(PollUntil([] { return !EventsOfType(4).empty(); }));
    EXPECT_EQ(EventsOfType(4)[0].Number("succeeded"), 0.0);
    // The library name outlasts the test, so it must be put back or later connects in this process
    // would fail too.
    WinHttp_SetLibraryName(previous);
}

TEST_F(WebSocketClientTest, AClientsStateOutlivesItsSocketUntilWinHttpHasClosedItsHandles)
{
    HostPeer peer("wsecho", WsPeerScript(), {"echo"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    // The count is compared with its value at the start and not with zero, so clients left over
    // from elsewhere do not matter.
    const int32_t before = WinHTTPWebSocketClient::LiveCount();
    // Three rounds, each with a new client: a state that is never released would keep the count
    // above the starting value.
    for (int round = 0; round < 3; ++round) {
        const int32_t id = ConnectedClient(peer);
        // A receive is in flight when the socket goes.
        Poll();
        Poll();
        Call("network_destroy", {Num(id)});
    }
    // WinHTTP reports a closed handle through a callback that may come after the destroy call has
    // returned, so the count is waited for and not checked at once.
    EXPECT_TRUE(WaitUntil([before] { return WinHTTPWebSocketClient::LiveCount() == before; }));
}

TEST_F(WebSocketClientTest, TheProgramsOwnClientAndServerRunTheHandshakeOverWebSocket)
{
    const auto server = static_cast<int32_t>(Call("network_create_server", {Num(eSocketType_ws), Num(0), Num(4)}));
    ASSERT_GE(server, 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ListenPort(server)) + "/";
    // Synchronous: the wait serves the server.
    const int32_t sync = WebSocketSocket();
    ASSERT_EQ(Call("network_connect", {Num(sync), Text(url.c_str()), Num(0)}), 0.0);
    // The connect event comes from the server, and its "socket" is the server's end of the
    // connection. The client's own end is sync, so each side can be addressed by its id.
    ASSERT_TRUE(PollUntil([] { return EventsOfType(1).size() == 1; }));
    const auto accepted = static_cast<int32_t>(EventsOfType(1)[0].Number("socket"));
    // Asynchronous: the result event once the handshake is done.
    const int32_t async = WebSocketSocket();
    ASSERT_EQ(Call("network_connect_async", {Num(async), Text(url.c_str()), Num(0)}), async);
    // The client's result and the server's second connect event may come in either order, so the
    // wait covers both. The synchronous connect posted no type 4 event, which makes index 0 the
    // asynchronous one.
    ASSERT_TRUE(PollUntil([] { return !EventsOfType(4).empty() && EventsOfType(1).size() == 2; }));
    EXPECT_EQ(EventsOfType(4)[0].Number("succeeded"), 1.0);

    // Both texts have 13 bytes, and 13 is also the result: the frame's header is not counted.
    EXPECT_EQ(Call("network_send_packet", {Num(sync), Num(BufferWith("to the server")), Num(13)}), 13.0);
    EXPECT_EQ(Call("network_send_packet", {Num(accepted), Num(BufferWith("to the client")), Num(13)}), 13.0);
    ASSERT_TRUE(DataFor(accepted, 1));
    ASSERT_TRUE(DataFor(sync, 1));
    for (const NetEvent& event : EventsOfType(3)) {
        // Here "id" is the receiving end, so an event for accepted must hold what the client sent,
        // and the other way round.
        EXPECT_EQ(event.data, event.Number("id") == accepted ? "to the server" : "to the client");
        // Framed packets travel as binary messages, hence type 1 even though the contents are
        // text.
        EXPECT_EQ(event.Number("message_type"), 1.0);
    }
}

}  // namespace
