// Framing as a script socket cuts what a plain peer sends: split, joined, empty, over-long, malformed and debugger messages on a stream, and datagrams with and without a header.
#include <gtest/gtest.h>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvSocket.h"
#include "Harness/ConsoleCapture.h"
#include "NetworkTestSupport.h"

namespace {

// Plays one connection from both ends: a raw peer writes chosen bytes, and the script-made socket
// under test reads them and posts events into g_netEvents. Deliver makes each write arrive as one
// read, and Payloads turns the events gathered so far into a list to compare, so a test decides
// exactly where a stream is cut.
class FramingTest : public NetworkTest {
protected:
    // Sends the bytes and, once all of them are waiting, lets the socket read them in one pass.
    void Deliver(RawPeer& peer, int32_t id, const std::string& bytes)
    {
        peer.Send(bytes);
        // TCP may hand over one send in pieces, so a poll straight after Send could read only some
        // of the bytes and shift the cut under test. The slot is looked up afresh under the socket
        // lock on each try.
        ASSERT_TRUE(WaitUntil([&] {
            SocketLockGuard lock;
            return Socket_GetSlot(id)->socket->Available() >= static_cast<int32_t>(bytes.size());
        }));
        Poll();
    }
    // Events pile up until a test clears g_netEvents, so the result covers all reads since then,
    // not just the last one. Each event must be of type 3 with a size equal to its data, which an
    // empty message meets with size 0.
    static std::vector<std::string> Payloads()
    {
        std::vector<std::string> payloads;
        for (const NetEvent& event : g_netEvents) {
            EXPECT_EQ(event.Type(), 3);
            EXPECT_EQ(event.Number("size"), static_cast<double>(event.data.size()));
            payloads.push_back(event.data);
        }
        return payloads;
    }
};

// Takes the half-open range from..to, so Cut(s, 0, 5) and Cut(s, 5) join up to s again. A to below
// from would wrap around and run to the end.
std::string Cut(const std::string& bytes, size_t from, size_t to = std::string::npos)
{
    return bytes.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST_F(FramingTest, AStreamIsCutIntoTheMessagesThatWereSent)
{
    const std::string six = Net_Frame("abcdef");
    const std::string ten = Net_Frame("0123456789");
    // The length word of a debugger packet counts the whole packet: three words of 4 bytes plus 8
    // bytes of text make 20. In an ordinary frame it counts the payload alone.
    const std::string debugPacket = Net_Words({kDebugPacketMagic, kDebugPacketMarker, 20}) + "8 bytes!";
    struct Read {
        std::string bytes;
        // Cumulative: lists the messages of the earlier reads of the case too.
        std::vector<std::string> deliveredSoFar;
    };
    struct Case {
        const char* what;
        int32_t messageLimit;  // 0: the default
        std::vector<Read> reads;
        const char* warning;
    };
    // Offsets count from the 12-byte header. Cutting the 18-byte frame at 15 leaves 3 payload
    // bytes for the second read, and cutting at 5 splits the header itself. With a limit of 4, the
    // 22-byte frame arrives as header plus 2 payload bytes, then 6, then the last 2 joined to the
    // next frame, so the skip must remember how much is left. Malformed data drops the rest of its
    // read, and the next read starts on a fresh header.
    const std::vector<Case> cases = {
        {"one message", 0, {{Net_Frame("hello"), {"hello"}}}, nullptr},
        {"a message split over two reads", 0, {{Cut(six, 0, 15), {}}, {Cut(six, 15), {"abcdef"}}}, nullptr},
        {"fewer than a header kept", 0, {{Cut(six, 0, 5), {}}, {Cut(six, 5), {"abcdef"}}}, nullptr},
        {"a kept tail that ends one message and starts the next", 0,
         {{Cut(six, 0, 5), {}}, {Cut(six, 5) + Cut(ten, 0, 7), {"abcdef"}}, {Cut(ten, 7), {"abcdef", "0123456789"}}},
         nullptr},
        {"two messages in one read", 0, {{Net_Frame("one") + Net_Frame("two"), {"one", "two"}}}, nullptr},
        {"empty and one-byte messages", 0, {{Net_Frame("") + Net_Frame("x"), {"", "x"}}}, nullptr},
        {"an over-long message skipped", 4, {{ten + Net_Frame("ok"), {"ok"}}}, "WARNING: Discarding 10 byte message"},
        {"an over-long message skipped across reads", 4,
         {{Cut(ten, 0, 14), {}}, {Cut(ten, 14, 20), {}}, {Cut(ten, 20) + Net_Frame("ok"), {"ok"}}},
         "WARNING: Discarding 10 byte message"},
        {"a negative length is malformed", 0,
         {{Net_Words({kFrameMagic, 12, 0xFFFFFFFF}) + "abcd", {}}, {Net_Frame("after"), {"after"}}},
         "WARNING: Discarding malformed data"},
        {"raw bytes are malformed", 0, {{"plain text, no header", {}}, {Net_Frame("next"), {"next"}}},
         "are you mixing raw/non-raw network APIs?"},
        {"a debugger packet is handed on whole", 0, {{debugPacket, {debugPacket}}}, nullptr},
        {"a debugger length below its header is malformed", 0,
         {{Net_Words({kDebugPacketMagic, kDebugPacketMarker, 8}) + "tail", {}}}, "WARNING: Discarding malformed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_netEvents.clear();
        ConsoleCapture errors(&ErrorConsole);
        RawPeer peer;
        // A new connection for each case, so no kept tail or unfinished skip reaches the next one.
        const int32_t id = ConnectToRawServer(peer);
        if (c.messageLimit > 0) {
            EXPECT_EQ(Call("network_set_config", {Num(8), Num(id), Num(c.messageLimit)}), 0.0);
        }
        for (const Read& read : c.reads) {
            Deliver(peer, id, read.bytes);
            EXPECT_EQ(Payloads(), read.deliveredSoFar);
        }
        for (const NetEvent& event : g_netEvents) {
            EXPECT_EQ(event.Number("id"), id);
            // The socket is the connecting side; only sockets accepted by a server carry that key.
            EXPECT_FALSE(event.Has("server"));
            EXPECT_EQ(event.texts.at("ip"), "127.0.0.1");
        }
        if (c.warning != nullptr) {
            EXPECT_TRUE(errors.Contains(c.warning)) << errors.Text();
        }
        Call("network_destroy", {Num(id)});
    }
}

TEST_F(FramingTest, DatagramsAreDeliveredWholeUnlessTheyCarryAWholeFrame)
{
    const auto id = static_cast<int32_t>(Call("network_create_socket_ext", {Num(eSocketType_udp), Num(0)}));
    ASSERT_GE(id, 0);
    const int32_t port = ListenPort(id);
    ASSERT_GT(port, 0);
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    struct Case {
        const char* what;
        std::string datagram;
        std::string delivered;
    };
    // The header promises 50 payload bytes but 13 follow. A datagram is not joined with later
    // ones, so it is delivered as it came, header included.
    const std::string cutShort = Net_Words({kFrameMagic, 12, 50}) + "only a little";
    const Case cases[] = {
        {"no header", "no header at all here", "no header at all here"},
        {"shorter than a header", "hi", "hi"},
        {"a whole frame", Net_Frame("payload"), "payload"},
        {"a frame cut short", cutShort, cutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_netEvents.clear();
        peer.SendTo(port, c.datagram);
        ASSERT_TRUE(PollForEvents(1));
        // One datagram gives one event, even when its frame is incomplete.
        ASSERT_EQ(g_netEvents.size(), 1u);
        const NetEvent& event = g_netEvents.front();
        EXPECT_EQ(event.Type(), 3);
        EXPECT_EQ(event.data, c.delivered);
        EXPECT_EQ(event.Number("id"), id);
        EXPECT_EQ(event.texts.at("ip"), "127.0.0.1");
        // The port is the sender's, not the one the socket is bound to.
        EXPECT_EQ(event.Number("port"), peerPort);
    }
}

}  // namespace
