// The program's WebSocket servers: the upgrade answer and its accept value, every refusal, split requests, client frames masked or not with each length form, fragments, pings, limits, closes, and the handshake with a python client both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/HostPeer.h"
#include "WebSocketTestSupport.h"

namespace {

// Creates servers and upgraded clients for the tests, which then read the recorded events by type:
// 1 is a connect, 2 a disconnect and 3 data.
class WebSocketServerTest : public NetworkTest {
protected:
    // Port 0 leaves the choice of port to the system, so the tests ask `ListenPort` where to
    // connect. A failed creation is reported but still returns its negative id, because a fatal
    // gtest assertion cannot be used in a function that returns a value.
    int32_t Server(bool raw)
    {
        const auto id = static_cast<int32_t>(
            Call(raw ? "network_create_server_raw" : "network_create_server", {Num(eSocketType_ws), Num(0), Num(8)}));
        EXPECT_GE(id, 0);
        return id;
    }
    // Connects the peer to a raw server and upgrades it; the client's socket id (from the connect event).
    int32_t Upgraded(RawPeer& peer, int32_t server)
    {
        EXPECT_TRUE(peer.Connect(ListenPort(server)));
        // Counted before the request goes out, so the wait below needs one more connect than the
        // test has already recorded.
        const size_t before = EventsOfType(1).size();
        peer.Send(WsRequest());
        const std::string head = WsReadHead(peer);
        EXPECT_NE(head.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos) << head;
        EXPECT_TRUE(PollUntil([&] { return EventsOfType(1).size() > before; }));
        // The client's id is under "socket"; on a connect event "id" names the server. The result
        // is -1 when no connect event has been recorded.
        return EventsOfType(1).empty() ? -1 : static_cast<int32_t>(EventsOfType(1).back().Number("socket"));
    }
    // Polls until the data events reach the count.
    static bool DataEvents(size_t count)
    {
        // The count covers everything since `g_netEvents` was last cleared, so a test that does
        // not clear it passes a running total: 1, then 2, then 3.
        return PollUntil([count] { return EventsOfType(3).size() >= count; });
    }
    static bool SlotFreed(int32_t id)
    {
        // The guard lives inside the predicate, so the lock is released after each look at the
        // table and is not held while polling goes on.
        return PollUntil([id] {
            SocketLockGuard lock;
            return Socket_GetSlot(id) == nullptr;
        });
    }
};

TEST_F(WebSocketServerTest, TheUpgradeIsAnsweredWithTheAcceptValueAndARawServerReportsTheConnectThen)
{
    const int32_t server = Server(true);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(ListenPort(server)));
    // Gives the server several rounds in which a connect event that came too early would appear.
    for (int i = 0; i < 10; ++i) {
        Poll();
    }
    EXPECT_TRUE(g_netEvents.empty()) << "no connect event before the upgrade";
    peer.Send(WsRequest());
    // Compared as a whole, so the order of the lines, their spelling and the closing blank line
    // all count. `kExampleAccept` is the answer to the key that `WsRequest` sends.
    EXPECT_EQ(WsReadHead(peer), std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                            "Upgrade\r\nSec-WebSocket-Accept: ") +
                                    kExampleAccept + "\r\n\r\n");
    ASSERT_TRUE(PollForEvents(1));
    const NetEvent& connected = g_netEvents.front();
    EXPECT_EQ(connected.Type(), 1);
    EXPECT_EQ(connected.Number("id"), server);
    EXPECT_EQ(connected.Number("other_port"), peer.LocalPort());
}

TEST_F(WebSocketServerTest, RefusedUpgradesLogTheirReasonAndDropTheClient)
{
    const std::string good = WsRequest();
    // A line that is not in the request makes `find` return npos and `erase` throw, so a row
    // cannot quietly send the good request after the wording of `WsRequest` changes.
    const auto without = [&good](const std::string& line) {
        std::string request = good;
        request.erase(request.find(line), line.size());
        return request;
    };
    // Changes the first match only, and throws like `without` when there is none.
    const auto replaced = [&good](const std::string& line, const std::string& with) {
        std::string request = good;
        request.replace(request.find(line), line.size(), with);
        return request;
    };
    struct Case {
        const char* what;
        std::string request;
        std::string reason;
    };
    // Each row breaks one thing and names the reason it expects in the log. The row with the bare
    // colon leaves "Upgrade:" with nothing after it, which is refused for its value and not as a
    // missing line. The last row is 9005 bytes without a blank line, past the bound of 8192.
    const Case cases[] = {
        {"another verb", "POST /chat HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
        {"no key", without("Sec-WebSocket-Key: " + std::string(kExampleKey) + "\r\n"), "'Sec-WebSocket-Key' was not sent"},
        {"no connection line", without("Connection: Upgrade\r\n"), "'Connection' was not sent"},
        {"no upgrade line", without("Upgrade: websocket\r\n"), "'Upgrade' was not sent"},
        {"names compared with case", replaced("Upgrade: websocket", "upgrade: websocket"), "'Upgrade' was not sent"},
        {"another upgrade", replaced("Upgrade: websocket", "Upgrade: h2c"), "'Upgrade' is not 'websocket'"},
        {"a colon ending its line", replaced("Upgrade: websocket", "Upgrade:"), "'Upgrade' is not 'websocket'"},
        {"a connection without upgrade", replaced("Connection: Upgrade", "Connection: keep-alive"),
         "'Connection' does not contain 'Upgrade'"},
        {"a key past its bound", replaced(kExampleKey, std::string(100, 'k')), "'Sec-WebSocket-Key' is too long"},
        {"no blank line within the bound", "GET /" + std::string(9000, 'a'), "request has no blank line within 8192 bytes"},
    };
    const int32_t server = Server(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_netEvents.clear();
        // A capture for each row, because neighbouring rows can expect the very same line: a
        // missing "Upgrade" and a lower-case one give the same reason for the same client id.
        ConsoleCapture errors(&ErrorConsole);
        RawPeer peer;
        ASSERT_TRUE(peer.Connect(ListenPort(server)));
        // Each row expects its client in the slot after the server's. That holds because the row
        // before waited in `SlotFreed` until its own client had left it.
        const int32_t client = server + 1;
        // The slot has to be seen filled before the request is sent. Otherwise `SlotFreed` could
        // succeed at once on a slot the client had not reached yet.
        ASSERT_TRUE(PollUntil([client] {
            SocketLockGuard lock;
            return Socket_GetSlot(client) != nullptr;
        }));
        peer.Send(c.request);
        ASSERT_TRUE(SlotFreed(client));
        EXPECT_TRUE(errors.Contains("Socket(" + std::to_string(client) + "): WS handshake failed (" + c.reason + ").\n"))
            << errors.Text();
        // The dump starts with the first byte of the request, P for the POST row and G for the
        // others.
        EXPECT_TRUE(errors.Contains("Request data: P") || errors.Contains("Request data: G"));
        EXPECT_TRUE(peer.ClosedByPeer());
        // A client that was never upgraded is dropped without a connect or a disconnect event.
        EXPECT_TRUE(g_netEvents.empty());
    }
    // Control characters are dumped in hex, the rest as themselves.
    ConsoleCapture errors(&ErrorConsole);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(ListenPort(server)));
    peer.Send("PUT\r\n\r\n");
    ASSERT_TRUE(PollUntil([&] { return errors.Contains("Request data:"); }));
    EXPECT_TRUE(errors.Contains("Request data: P U T 0d 0a 0d 0a\n"));
}

TEST_F(WebSocketServerTest, ARequestSplitOverReadsIsKeptUntilItsBlankLineAndAFrameBehindItIsRead)
{
    const int32_t server = Server(true);
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(ListenPort(server)));
    const std::string request = WsRequest();
    // The pieces end inside "GET", inside a line, and between the last CR and its LF.
    const size_t pieces[] = {2, 40, request.size() - 1};
    size_t sent = 0;
    for (const size_t end : pieces) {
        // The entries of `pieces` are offsets into the request, so the chunks are 2 bytes, then
        // 38, then everything up to the last LF.
        peer.Send(request.substr(sent, end - sent));
        sent = end;
        // Polling between the sends gives the server the chance to read each piece by itself; sent
        // back to back, they could arrive as one.
        for (int i = 0; i < 5; ++i) {
            Poll();
        }
        EXPECT_EQ(peer.Available(), 0) << "no answer before the blank line";
    }
    // The last LF and a whole frame leave in one send, so the frame may reach the server in the
    // read that completes the request and must not be lost with it.
    peer.Send(request.substr(sent) + WsClientFrame(kWebSocketText, "right behind"));
    EXPECT_NE(WsReadHead(peer).find(kExampleAccept), std::string::npos);
    ASSERT_TRUE(DataEvents(1));
    EXPECT_EQ(EventsOfType(3).front().data, "right behind");
    // Text messages carry type 2 and binary ones type 1.
    EXPECT_EQ(EventsOfType(3).front().Number("message_type"), 2.0);
}

TEST_F(WebSocketServerTest, FramesMaskedOrNotInEachLengthFormArriveWhole)
{
    const int32_t server = Server(true);
    RawPeer peer;
    const int32_t client = Upgraded(peer, server);
    struct Case {
        const char* what;
        uint8_t opcode;
        size_t size;
        bool masked;
    };
    // The sizes cover the three length forms: 5 fits the second byte, 300 and 65535 take the
    // 16-bit form, and 70000 needs the 64-bit one. Masked and unmasked frames are both expected to
    // arrive.
    const Case cases[] = {
        {"short text, masked", kWebSocketText, 5, true},
        {"short binary, not masked", kWebSocketBinary, 5, false},
        {"empty binary", kWebSocketBinary, 0, true},
        {"16-bit length", kWebSocketBinary, 300, true},
        {"largest 16-bit length", kWebSocketText, 65535, false},
        {"64-bit length", kWebSocketBinary, 70000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_netEvents.clear();
        std::string payload(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) {
            // A repeating alphabet shows shifted or missing bytes, which a payload of one repeated
            // character would hide.
            payload[i] = static_cast<char>('a' + i % 26);
        }
        peer.Send(WsClientFrame(c.opcode, payload, true, c.masked));
        if (c.size == 0) {
            // An empty message gives nothing to deliver; the next one shows the stream kept in step.
            peer.Send(WsClientFrame(kWebSocketBinary, "after empty"));
            // The expected message is now the second one. Both frames are binary, so the type
            // check at the end of the loop still holds for this row.
            payload = "after empty";
        }
        ASSERT_TRUE(DataEvents(1));
        const NetEvent got = EventsOfType(3).front();
        // Compared inside `EXPECT_TRUE` so that a failure prints the size and not up to 70000
        // bytes of payload.
        EXPECT_TRUE(got.data == payload) << got.data.size() << " bytes";
        // On a data event "id" is the client and the server has its own key, unlike the connect
        // event, where "id" is the server.
        EXPECT_EQ(got.Number("id"), client);
        EXPECT_EQ(got.Number("server"), server);
        EXPECT_EQ(got.Number("message_type"), c.opcode == kWebSocketText ? 2.0 : 1.0);
    }
}

TEST_F(WebSocketServerTest, FragmentsReassembleIntoOneMessageAndPingsBetweenThemArePonged)
{
    const int32_t server = Server(true);
    RawPeer peer;
    Upgraded(peer, server);
    // The ping stands between two fragments of an unfinished message. It has to be answered on its
    // own without ending the message or adding its payload to it.
    peer.Send(WsClientFrame(kWebSocketText, "frag", false) + WsClientFrame(kWebSocketPing, "p1") +
              WsClientFrame(kWebSocketContinuation, "ment", false));
    const WsFrame pong = WsReadFrame(peer);
    ASSERT_TRUE(pong.ok);
    EXPECT_EQ(pong.opcode, kWebSocketPong);
    EXPECT_TRUE(pong.final);
    EXPECT_FALSE(pong.masked);
    EXPECT_EQ(pong.payload, "p1");
    EXPECT_TRUE(EventsOfType(3).empty()) << "no message before its last fragment";
    // The unasked pong must leave the message alone too: "frag", "ment" and "ed" still join to
    // "fragmented". The type is that of the first fragment, text, although the later ones carry
    // the continuation opcode.
    peer.Send(WsClientFrame(kWebSocketPong, "unasked") + WsClientFrame(kWebSocketContinuation, "ed", true));
    ASSERT_TRUE(DataEvents(1));
    EXPECT_EQ(EventsOfType(3).front().data, "fragmented");
    EXPECT_EQ(EventsOfType(3).front().Number("message_type"), 2.0);

    // The server's own messages are single unmasked frames.
    Call("network_send_raw", {Num(EventsOfType(1).back().Number("socket")), Num(BufferWith(std::string(200, 'q'))),
                              Num(200), Num(2)});
    // 200 bytes are more than the second header byte can hold, so this reply also exercises the
    // 16-bit length on the way out. The 2 passed last to the send is what makes it a text frame.
    const WsFrame sent = WsReadFrame(peer);
    EXPECT_EQ(sent.opcode, kWebSocketText);
    EXPECT_FALSE(sent.masked);
    EXPECT_EQ(sent.payload, std::string(200, 'q'));
}

TEST_F(WebSocketServerTest, MessagesOverTheLimitAreSkippedAndTheStreamStaysInStep)
{
    const int32_t server = Server(true);
    RawPeer peer;
    const int32_t client = Upgraded(peer, server);
    // The limit of 100 bytes is set on this client's socket, and the sizes below are chosen around
    // it.
    ASSERT_EQ(Call("network_set_config", {Num(8), Num(client), Num(100)}), 0.0);
    ConsoleCapture errors(&ErrorConsole);
    // A whole frame over the limit, then one within it.
    peer.Send(WsClientFrame(kWebSocketBinary, std::string(200, 'x')) + WsClientFrame(kWebSocketBinary, "one"));
    // Skipped messages give no event, so the first data event must already be the frame behind the
    // long one.
    ASSERT_TRUE(DataEvents(1));
    EXPECT_EQ(EventsOfType(3).back().data, "one");
    EXPECT_TRUE(errors.Contains("WARNING: Discarding 200 byte message on socket " + std::to_string(client)));
    // One over the limit arriving in pieces: the rest of it is counted off the next read.
    peer.Send(WsHeader(kWebSocketBinary, 5000) + std::string(1000, 'y'));
    // Lets the server take in the first part before the rest is sent.
    for (int i = 0; i < 5; ++i) {
        Poll();
    }
    // Exactly the missing 4000 bytes, then a new frame. A count off by one would take a payload
    // byte for a header, and "two" would not arrive.
    peer.Send(std::string(4000, 'y') + WsClientFrame(kWebSocketBinary, "two"));
    ASSERT_TRUE(DataEvents(2));
    EXPECT_EQ(EventsOfType(3).back().data, "two");
    // Fragments whose sum is over the limit, each within it.
    peer.Send(WsClientFrame(kWebSocketText, std::string(60, 'f'), false) +
              WsClientFrame(kWebSocketContinuation, std::string(60, 'g'), false) +
              WsClientFrame(kWebSocketContinuation, std::string(60, 'h'), true) + WsClientFrame(kWebSocketText, "three"));
    ASSERT_TRUE(DataEvents(3));
    EXPECT_EQ(EventsOfType(3).back().data, "three");
    // The warning gives 120 and not 180: the second fragment brings the sum to 60 + 60, which is
    // already over 100. The third must be dropped as well, or its 60 bytes would have come up as a
    // message before "three".
    EXPECT_TRUE(errors.Contains("WARNING: Discarding 120 byte message"));
    // A 64-bit length with its top bit set is no length: what follows it in the read is dropped.
    peer.Send(WsHeader(kWebSocketBinary, 0x8000000000000010ull, true, true) + WsClientFrame(kWebSocketBinary, "lost"));
    ASSERT_TRUE(PollUntil([&] { return errors.Contains("is not valid"); }));
    // Further polls after the error line, so that "lost" would have time to turn up if it had been
    // kept.
    for (int i = 0; i < 5; ++i) {
        Poll();
    }
    EXPECT_EQ(EventsOfType(3).size(), 3u);
}

TEST_F(WebSocketServerTest, ClosesAndUnknownOpcodesEndTheReadWithTheirLines)
{
    const int32_t server = Server(true);
    struct Case {
        const char* what;
        std::string frame;
        std::string line;
    };
    // A close carries its code in the first two payload bytes, high byte first: 0x03 0xE8 is 1000.
    // The unknown opcode's header reads 0x83, the final flag 0x80 with opcode 3.
    const Case cases[] = {
        {"a close with its code", WsClientFrame(kWebSocketClose, std::string("\x03\xe8", 2) + "bye"),
         "): Connection closed, error code 1000.\n"},
        {"a close without a code", WsClientFrame(kWebSocketClose, ""), "): Connection closed, no error.\n"},
        {"an unknown opcode", WsClientFrame(3, "abc"), "): Unknown WebSocket opcode 3 (header is 0x83, length is 3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer;
        const int32_t client = Upgraded(peer, server);
        // Drops the connect event of this row's client and whatever earlier clients left behind.
        g_netEvents.clear();
        ConsoleCapture debug(&DebugConsole);
        ConsoleCapture errors(&ErrorConsole);
        // The text frame goes out in the same send, to show that nothing behind the close or the
        // unknown opcode is delivered.
        peer.Send(c.frame + WsClientFrame(kWebSocketText, "after"));
        const std::string expected = "Socket(" + std::to_string(client) + c.line;
        // The line may appear on either console, so one predicate serves all the rows.
        ASSERT_TRUE(PollUntil([&] { return debug.Contains(expected) || errors.Contains(expected); }));
        for (int i = 0; i < 5; ++i) {
            Poll();
        }
        EXPECT_TRUE(EventsOfType(3).empty()) << "what followed in the same read is dropped";
    }
}

TEST_F(WebSocketServerTest, APythonClientRunsTheHandshakeOverWebSocketBothWays)
{
    const int32_t server = Server(false);
    HostPeer peer("wsclient", WsPeerScript(),
                  {"client", std::to_string(ListenPort(server)), "--framed", std::to_string(kHandshakeSignatureA),
                   std::to_string(kHandshakeSignatureB)});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    // Also stops at a disconnect, so that a client that gives up early fails the test at once and
    // not after the full wait.
    ASSERT_TRUE(PollUntil([] { return EventsOfType(3).size() == 4 || !EventsOfType(2).empty(); })) << peer.Log();
    ASSERT_EQ(EventsOfType(1).size(), 1u) << "connected once the answer came";
    const int32_t client = static_cast<int32_t>(EventsOfType(1).front().Number("socket"));
    const std::vector<NetEvent> data = EventsOfType(3);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].data, "hello");
    EXPECT_EQ(data[1].data, std::string(300, 'm'));
    EXPECT_EQ(data[2].data, std::string(70000, 'l'));
    EXPECT_EQ(data[3].data, "in fragments");
    for (const NetEvent& event : data) {
        // On this server even the message named "in fragments" comes as type 1, binary.
        EXPECT_EQ(event.Number("message_type"), 1.0);
        EXPECT_EQ(event.Number("id"), client);
    }
    // The result counts the 5 bytes of the payload, not the longer packet that `Net_Frame` makes
    // of it.
    EXPECT_EQ(Call("network_send_packet", {Num(client), Num(BufferWith("reply")), Num(5)}), 5.0);
    // Both are waited for: the result file is compared below, and the last check takes the front
    // of the disconnect events, which must not be empty.
    ASSERT_TRUE(PollUntil([&] { return peer.Has("result") && !EventsOfType(2).empty(); })) << peer.Log();
    std::string frame;
    // Spells the expected packet in lower-case hex, two digits a byte, so 0x5A becomes "5a". The
    // cast to `uint8_t` keeps bytes from 0x80 up from becoming negative indexes.
    for (const char c : Net_Frame("reply")) {
        static const char kHex[] = "0123456789abcdef";
        frame += kHex[static_cast<uint8_t>(c) >> 4];
        frame += kHex[static_cast<uint8_t>(c) & 15];
    }
    EXPECT_EQ(peer.Read("result"),
              "connected\ngreeting ok\nacceptance 12\npong\nreply binary " + frame + "\nclosed\n");
    EXPECT_EQ(EventsOfType(2).front().Number("socket"), client);
}

TEST_F(WebSocketServerTest, ARawServerTakesAPythonClientsPlainMessages)
{
    const int32_t server = Server(true);
    HostPeer peer("wsraw", WsPeerScript(), {"client", std::to_string(ListenPort(server)), "--raw"});
    ASSERT_TRUE(peer.Start()) << peer.Log();
    ASSERT_TRUE(DataEvents(2)) << peer.Log();
    const std::vector<NetEvent> data = EventsOfType(3);
    EXPECT_EQ(data[0].data, "plain text");
    EXPECT_EQ(data[0].Number("message_type"), 2.0);
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end: two control bytes and the six letters of "binary" make 8.
    EXPECT_EQ(data[1].data, std::string("\0\1binary", 8));
    EXPECT_EQ(data[1].Number("message_type"), 1.0);
    const double client = EventsOfType(1).front().Number("socket");
    // The 2 at the end asks for a text message, which the client reports as "reply text back".
    Call("network_send_raw", {Num(client), Num(BufferWith("back")), Num(4), Num(2)});
    ASSERT_TRUE(PollUntil([&] { return peer.Has("result"); })) << peer.Log();
    EXPECT_EQ(peer.Read("result"), "connected\npong\nreply text back\nclosed\n");
}

}  // namespace
