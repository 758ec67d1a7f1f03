// Reliable datagrams between two of the program's sockets through a relay that drops, duplicates, holds back and corrupts chosen datagrams, on a test clock: delivery once, resends, batched and immediate acknowledgements, malformed datagrams, foreign acknowledgements, the caps and destroyed sockets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/Support_Time.h"
#include "Harness/ConsoleCapture.h"
#include "NetworkTestSupport.h"

namespace {

// The test clock: microseconds that move only when a test moves them.
int64_t g_now = 1000000;
int64_t TestNow()
{
    return g_now;
}
// A sleep through the hook returns at once and leaves g_now alone, so waiting inside the program
// cannot make a resend or a flush due.
void TestSleep(int64_t, bool) {}
const TimeTestHook kClock{&TestNow, &TestSleep};

constexpr int64_t kSecond = 1000000;

// A reliable datagram's fields as the relay sees them.
struct RelyFields {
    // Keeps this value when the datagram is shorter than a header, so From does not list it under
    // a real type.
    uint8_t type = 0xFF;
    uint32_t sequence = 0;
    std::string payload;
    std::vector<uint32_t> numbers;
};

RelyFields Fields(const std::string& datagram)
{
    RelyFields fields;
    if (datagram.size() < static_cast<size_t>(kRelyHeaderBytes)) {
        return fields;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
    fields.type = bytes[4];
    fields.sequence = Net_ReadWord(bytes + 8);
    fields.payload = datagram.substr(kRelyHeaderBytes);
    if (fields.type == kRelyAcks) {
        // Takes whole words only: 8 bytes after the header give two numbers, and a tail of 1 to 3
        // bytes is ignored.
        for (size_t at = kRelyHeaderBytes; at + 4 <= datagram.size(); at += 4) {
            fields.numbers.push_back(Net_ReadWord(bytes + at));
        }
    }
    return fields;
}

// A datagram in the reliable layout with its CRC (or a wrong one).
std::string RelyDatagram(uint8_t type, uint32_t sequence, const std::string& body, bool goodCrc = true)
{
    // Starts with a zero word that holds the CRC's place, then the type byte and three zero bytes,
    // 8 bytes in all. The sequence makes it 12.
    std::string bytes = Net_Words({0}) + std::string(1, static_cast<char>(type)) + std::string(3, '\0');
    // Unreliable data has no sequence word, so its body starts at byte 8 and the sequence argument
    // is ignored.
    if (type != kRelyUnreliable) {
        bytes += Net_Words({sequence});
    }
    bytes += body;
    // Covers everything after the CRC word itself, which is why the word can be filled in last.
    const uint32_t crc = CRC32_Buffer(bytes.data() + 4, static_cast<int>(bytes.size() - 4));
    // Flipping the lowest bit is enough to make the check fail while the rest of the datagram
    // stays well formed.
    const std::string word = Net_Words({goodCrc ? crc : crc ^ 1u});
    bytes.replace(0, 4, word);
    return bytes;
}

// A plain Winsock relay between two ports on the loopback: what one end sends to the relay goes to
// the other, unless the rule says otherwise. Every datagram it saw is kept, with its direction.
class DatagramRelay {
public:
    enum class Action { Pass, Drop, Duplicate, Hold, Corrupt };
    struct Seen {
        bool fromA = false;
        std::string bytes;
        RelyFields fields;
    };
    using Rule = std::function<Action(const Seen&)>;

    DatagramRelay(int32_t portA, int32_t portB) : m_portA(portA), m_portB(portB)
    {
        m_port = m_peer.OpenDatagram();
        // Lets Pump read until the queue is empty and come back, instead of waiting out the
        // receive timeout.
        u_long nonBlocking = 1;
        ioctlsocket(m_peer.connection(), FIONBIO, &nonBlocking);
    }

    int32_t port() const { return m_port; }
    void SetRule(Rule rule) { m_rule = std::move(rule); }
    const std::vector<Seen>& seen() const { return m_seen; }
    // The datagrams seen from one end of a type.
    std::vector<Seen> From(bool fromA, uint8_t type) const
    {
        std::vector<Seen> found;
        for (const Seen& seen : m_seen) {
            if (seen.fromA == fromA && seen.fields.type == type) {
                found.push_back(seen);
            }
        }
        return found;
    }

    // Forwards everything waiting.
    void Pump()
    {
        // Larger than the biggest UDP datagram, so nothing is cut off.
        char bytes[65536];
        for (;;) {
            sockaddr_in from{};
            int length = sizeof(from);
            const int got = recvfrom(m_peer.connection(), bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An empty queue shows as an error here and ends the loop; a datagram of zero bytes
            // would give 0 and still be handled.
            if (got < 0) {
                return;
            }
            Seen seen;
            // Only A's port is compared, so a datagram from elsewhere counts as coming from B.
            seen.fromA = ntohs(from.sin_port) == m_portA;
            seen.bytes.assign(bytes, static_cast<size_t>(got));
            seen.fields = Fields(seen.bytes);
            // Recorded before the rule decides, so dropped and held datagrams appear in seen() as
            // well. Tests use this to count what an end sent, not what arrived.
            m_seen.push_back(seen);
            Forward(seen, m_rule ? m_rule(seen) : Action::Pass);
        }
    }
    void ReleaseHeld()
    {
        // Goes straight to Send: held datagrams do not pass the rule again and are not recorded a
        // second time.
        for (const Seen& held : m_held) {
            Send(held);
        }
        m_held.clear();
    }

private:
    // Leaves from the relay's own port, so both ends see the relay as their peer and send their
    // acknowledgements back to it.
    void Send(const Seen& seen) { m_peer.SendTo(seen.fromA ? m_portB : m_portA, seen.bytes); }
    void Forward(const Seen& seen, Action action)
    {
        switch (action) {
        case Action::Pass:
            Send(seen);
            break;
        case Action::Drop:
            break;
        case Action::Duplicate:
            Send(seen);
            Send(seen);
            break;
        case Action::Hold:
            m_held.push_back(seen);
            break;
        case Action::Corrupt: {
            Seen corrupt = seen;
            // Flips one bit of the last byte, for example 0x41 to 0x01, and keeps the old CRC. The
            // change is made on a copy, so seen() keeps the bytes as they came.
            corrupt.bytes.back() = static_cast<char>(corrupt.bytes.back() ^ 0x40);
            Send(corrupt);
            break;
        }
        }
    }

    RawPeer m_peer;
    int32_t m_port = 0;
    int32_t m_portA = 0;
    int32_t m_portB = 0;
    Rule m_rule;
    std::vector<Seen> m_seen;
    std::vector<Seen> m_held;
};

class ReliableUdpTest : public NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Each test starts at the same time, whatever the one before it added.
        g_now = 1000 * kSecond;
        m_previousClock = Time_SetTestHook(&kClock);
    }
    void TearDown() override
    {
        // The base frees the sockets while the test clock is still in place; the earlier clock
        // returns after that.
        NetworkTest::TearDown();
        Time_SetTestHook(m_previousClock);
    }

    // A UDP socket bound to a port of the system's choice on the loopback, in reliable mode.
    static int32_t ReliableSocket()
    {
        const auto id = static_cast<int32_t>(Call("network_create_socket_ext", {Num(eSocketType_udp), Num(0)}));
        EXPECT_GE(id, 0);
        // Option 2 with the socket's id switches that socket to reliable mode.
        EXPECT_EQ(Call("network_set_config", {Num(2), Num(id)}), 0.0);
        return id;
    }
    static double SendReliable(int32_t from, int32_t toPort, const std::string& payload)
    {
        // Passes back the built-in's own result. The buffer made for the call stays until TearDown
        // deletes all buffers.
        return Call("network_send_udp", {Num(from), Text("127.0.0.1"), Num(toPort), Num(BufferWith(payload)),
                                         Num(static_cast<double>(payload.size()))});
    }
    // Polls and pumps the relay until the condition holds (a generous bound).
    static bool Exchange(DatagramRelay& relay, const std::function<bool()>& condition)
    {
        return PollUntil([&] {
            // Pumped inside the condition, so each turn forwards what the last network pass sent
            // before the next pass reads.
            relay.Pump();
            return condition();
        });
    }
    // A few frames of traffic, for checking that something does not happen.
    static void Settle(DatagramRelay& relay)
    {
        // Twenty passes with a millisecond between them give real traffic time to arrive, while
        // g_now stands still and nothing new becomes due.
        for (int i = 0; i < 20; ++i) {
            Poll();
            relay.Pump();
            Sleep(1);
        }
    }
    static std::vector<NetEvent> DataFor(int32_t id)
    {
        std::vector<NetEvent> found;
        for (const NetEvent& event : EventsOfType(3)) {
            // Both sockets of a pair report into g_netEvents, so the id tells which of them
            // received the data.
            if (event.Number("id") == id) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Two reliable sockets joined through a relay.
    struct Pair {
        int32_t a = -1;
        int32_t b = -1;
    };
    Pair MakePair()
    {
        // Both sockets must be bound before the relay is made, since it is told their ports.
        // Braces evaluate left to right, so a is created before b.
        Pair pair{ReliableSocket(), ReliableSocket()};
        m_relay = std::make_unique<DatagramRelay>(ListenPort(pair.a), ListenPort(pair.b));
        return pair;
    }

    std::unique_ptr<DatagramRelay> m_relay;
    const TimeTestHook* m_previousClock = nullptr;
};

TEST_F(ReliableUdpTest, DataCrossesOnceWithThePayloadSizeAsResultAndNoMoreThanTheBufferHolds)
{
    const Pair pair = MakePair();
    DatagramRelay& relay = *m_relay;
    EXPECT_EQ(SendReliable(pair.a, relay.port(), ""), -4.0) << "no more than the header went out";
    EXPECT_EQ(SendReliable(pair.a, relay.port(), "hello"), 5.0);
    // The empty packet brings no event: the first one to arrive is "hello".
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == 1; }));
    const NetEvent got = DataFor(pair.b).front();
    EXPECT_EQ(got.data, "hello");
    EXPECT_EQ(got.texts.at("ip"), "127.0.0.1");
    // The receiver knows the sender by the address the datagram came from, which is the relay's.
    EXPECT_EQ(got.Number("port"), relay.port());
    // The empty payload crossed as a data packet of its own, so "hello" is the second.
    ASSERT_EQ(relay.From(true, kRelyData).size(), 2u);
    EXPECT_EQ(relay.From(true, kRelyData)[1].bytes.size(), 5u + kRelyHeaderBytes) << "no frame header inside";

    // A size past what was written to the buffer sends only what was written.
    const int32_t buffer = BufferWith("ten bytes!");
    // Asks for 100 bytes of a buffer with 10 written, and the result is 10. The host is a name
    // here, while the acknowledgement will come from an address.
    EXPECT_EQ(Call("network_send_udp", {Num(pair.b), Text("localhost"), Num(relay.port()), Num(buffer), Num(100)}), 10.0);
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.a).size() == 1; }));
    EXPECT_EQ(DataFor(pair.a).front().data, "ten bytes!");
    // Sequence numbers are one counter for every socket.
    const std::vector<DatagramRelay::Seen> data = relay.From(false, kRelyData);
    ASSERT_EQ(data.size(), 1u);
    // B's first packet is numbered above A's first, which separate counters would not ensure.
    EXPECT_GT(data[0].fields.sequence, relay.From(true, kRelyData)[0].fields.sequence);
    // Sent to a name, settled by the acknowledgement from its address: what stays waiting is the
    // acknowledgement packet the flush itself sent.
    ASSERT_EQ(Rely_CountPending(pair.b), 1);
    // One microsecond more than the second after which acknowledgements are flushed.
    g_now += kSecond + 1;
    // The count is 1 before and after, first for the data and then for the acknowledgement packet,
    // so it proves nothing alone; A's acknowledgement must also have been seen.
    EXPECT_TRUE(Exchange(relay, [&] { return relay.From(true, kRelyAcks).size() == 1 && Rely_CountPending(pair.b) == 1; }));
    EXPECT_EQ(relay.From(true, kRelyAcks)[0].fields.numbers, std::vector<uint32_t>{data[0].fields.sequence});

}

TEST_F(ReliableUdpTest, DuplicatedAndReorderedDatagramsAreDeliveredOnceEach)
{
    const Pair pair = MakePair();
    DatagramRelay& relay = *m_relay;
    int dataSeen = 0;
    // Holds A's first datagram and doubles what follows. B's side passes untouched.
    relay.SetRule([&](const DatagramRelay::Seen& seen) {
        if (!seen.fromA) {
            return DatagramRelay::Action::Pass;
        }
        ++dataSeen;
        return dataSeen == 1 ? DatagramRelay::Action::Hold : DatagramRelay::Action::Duplicate;
    });
    ConsoleCapture debug(&DebugConsole);
    SendReliable(pair.a, relay.port(), "first");
    SendReliable(pair.a, relay.port(), "second");
    // "second" overtakes the held "first", and its extra copy must not become an event.
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == 1; }));
    // Sends "first" once, with a lower sequence number than one already received; it must still
    // count as new.
    relay.ReleaseHeld();
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == 2; }));
    Settle(relay);
    const std::vector<NetEvent> got = DataFor(pair.b);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, "second");
    EXPECT_EQ(got[1].data, "first");
    // The last data datagram recorded is "second", since releasing the held one adds no record.
    // The console line must name that number, as its copy was the one refused.
    const uint32_t second = relay.From(true, kRelyData).back().fields.sequence;
    EXPECT_TRUE(debug.Contains("Already received packet " + std::to_string(second) + " from 127.0.0.1:" +
                               std::to_string(relay.port()) + "\n"));
}

TEST_F(ReliableUdpTest, ALostAcknowledgementBringsResendsUntilTheAcknowledgementsResendGetsThrough)
{
    const Pair pair = MakePair();
    DatagramRelay& relay = *m_relay;
    bool dropAcks = true;
    // Captures dropAcks by reference, so clearing it later opens the way without setting a new
    // rule.
    relay.SetRule([&](const DatagramRelay::Seen& seen) {
        return !seen.fromA && dropAcks ? DatagramRelay::Action::Drop : DatagramRelay::Action::Pass;
    });
    SendReliable(pair.a, relay.port(), "payload");
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == 1; }));
    // The clock has not moved since the send, so this is also the packet's send time.
    const int64_t sent = g_now;
    // The acknowledgement goes out (and is lost) once a second has passed.
    g_now = sent + kSecond + 1;
    // The relay counts the acknowledgement although it drops it.
    ASSERT_TRUE(Exchange(relay, [&] { return relay.From(false, kRelyAcks).size() == 1; }));
    const uint32_t acked = relay.From(false, kRelyAcks)[0].fields.numbers.at(0);
    EXPECT_EQ(acked, relay.From(true, kRelyData)[0].fields.sequence);
    // Exactly three seconds is not yet more than the interval.
    g_now = sent + 3 * kSecond;
    // Gives a resend that comes too early the chance to show up before the count is checked.
    Settle(relay);
    EXPECT_EQ(relay.From(true, kRelyData).size(), 1u);
    // 3,000,001 microseconds after the send, the first moment past the interval.
    g_now = sent + 3 * kSecond + 1;
    ASSERT_TRUE(Exchange(relay, [&] { return relay.From(true, kRelyData).size() == 2; }));
    // The whole datagram is repeated, sequence and CRC included, which lets the receiver recognise
    // it.
    EXPECT_EQ(relay.From(true, kRelyData)[1].bytes, relay.From(true, kRelyData)[0].bytes);
    EXPECT_EQ(DataFor(pair.b).size(), 1u) << "the resend is a duplicate";
    // Still waiting, because no acknowledgement has got through so far.
    EXPECT_EQ(Rely_CountPending(pair.a), 1);

    // The receiver's acknowledgement packet waits for its own acknowledgement: its resend settles it.
    dropAcks = false;
    // The acknowledgement left 1,000,001 microseconds after the data and is due 3,000,001 later,
    // at 4,000,002. That is only about a second after the data's own resend, so the data is not
    // due again.
    g_now = sent + kSecond + 1 + 3 * kSecond + 1;
    ASSERT_TRUE(Exchange(relay, [&] { return relay.From(false, kRelyAcks).size() == 2; }));
    // The resent acknowledgement reaches A and clears its packet.
    ASSERT_TRUE(Exchange(relay, [&] { return Rely_CountPending(pair.a) == 0; }));
    // The data is never sent again.
    g_now += 10 * kSecond;
    // Several rounds, since a frame resends at most one packet and one quiet frame would say
    // little.
    for (int i = 0; i < 3; ++i) {
        Settle(relay);
    }
    EXPECT_EQ(relay.From(true, kRelyData).size(), 2u);
}

TEST_F(ReliableUdpTest, AcknowledgementsAreBatchedEachSecondAndAFullRingFlushesAtOnce)
{
    const Pair pair = MakePair();
    DatagramRelay& relay = *m_relay;
    for (int i = 0; i < 5; ++i) {
        SendReliable(pair.a, relay.port(), "m" + std::to_string(i));
    }
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == 5; }));
    // All five have arrived, so an acknowledgement sent too early would reach the relay during
    // these passes.
    Settle(relay);
    EXPECT_TRUE(relay.From(false, kRelyAcks).empty()) << "no acknowledgement within the second";
    g_now += kSecond + 1;
    ASSERT_TRUE(Exchange(relay, [&] { return !relay.From(false, kRelyAcks).empty(); }));
    std::vector<uint32_t> sent;
    for (const DatagramRelay::Seen& seen : relay.From(true, kRelyData)) {
        sent.push_back(seen.fields.sequence);
    }
    ASSERT_EQ(relay.From(false, kRelyAcks).size(), 1u);
    // One packet carries all five numbers, in the order the data was sent.
    EXPECT_EQ(relay.From(false, kRelyAcks)[0].fields.numbers, sent);
    ASSERT_TRUE(Exchange(relay, [&] { return Rely_CountPending(pair.a) == 0; })) << "all five settled";

    // 254 numbers pending fill the ring: their acknowledgement goes at once, the clock standing still.
    g_netEvents.clear();
    // One less than the ring's size is enough to fill it. Pumping after each send keeps the
    // relay's receive queue short, so that no datagram is lost to a full socket buffer.
    for (int i = 0; i < kRelyRingSize - 1; ++i) {
        SendReliable(pair.a, relay.port(), "x");
        relay.Pump();
    }
    ASSERT_TRUE(Exchange(relay, [&] { return DataFor(pair.b).size() == static_cast<size_t>(kRelyRingSize - 1); }));
    // g_now has not moved since the first flush, so the full ring is what brings the second
    // acknowledgement packet.
    ASSERT_TRUE(Exchange(relay, [&] { return relay.From(false, kRelyAcks).size() == 2; }));
    EXPECT_EQ(relay.From(false, kRelyAcks)[1].fields.numbers.size(), static_cast<size_t>(kRelyRingSize - 1));
}

TEST_F(ReliableUdpTest, MalformedDatagramsAreDroppedWithTheirLines)
{
    const int32_t socket = ReliableSocket();
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    struct Case {
        const char* what;
        std::string datagram;
        std::string delivered;  // empty: nothing
        std::string line;
    };
    // The console lines name the sender as address and port, so the expected text is built from
    // the peer's real port.
    const std::string from = "127.0.0.1:" + std::to_string(peerPort);
    // The numbered cases use different sequences, 77 to 80, so none can be refused as a repeat of
    // an earlier one.
    const Case cases[] = {
        {"seven bytes", std::string(7, '\x01'), "", "RELY: malformed packet from " + from + " (too short).  discarding!\n"},
        {"data without its sequence", RelyDatagram(kRelyData, 0, "").substr(0, 11), "",
         "RELY: malformed packet from " + from + " (too short).  discarding!\n"},
        {"a wrong CRC", RelyDatagram(kRelyData, 77, "body", false), "",
         "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"},
        {"an unknown type", RelyDatagram(9, 78, "body"), "",
         "RELY: malformed packet from " + from + " (unknown type).  discarding!\n"},
        {"unreliable data", RelyDatagram(kRelyUnreliable, 0, "plain"), "plain", ""},
        {"reliable data", RelyDatagram(kRelyData, 79, "numbered"), "numbered", ""},
        {"an empty acknowledgement", RelyDatagram(kRelyAcks, 80, ""), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_netEvents.clear();
        // A fresh capture for each case. Its whole text is compared below, so an extra line fails
        // the test, even one caused by the marker.
        ConsoleCapture errors(&ErrorConsole);
        peer.SendTo(ListenPort(socket), c.datagram);
        // A plain marker datagram after it shows when the case's datagram has been read.
        peer.SendTo(ListenPort(socket), RelyDatagram(kRelyUnreliable, 0, "marker"));
        // Looks at the last event, because a case that delivers data puts its own event before the
        // marker's.
        ASSERT_TRUE(PollUntil([] { return !g_netEvents.empty() && g_netEvents.back().data == "marker"; }));
        if (c.delivered.empty()) {
            // The marker alone: the case's datagram was read and brought no event.
            EXPECT_EQ(g_netEvents.size(), 1u);
        } else {
            ASSERT_EQ(g_netEvents.size(), 2u);
            EXPECT_EQ(g_netEvents[0].data, c.delivered);
        }
        EXPECT_EQ(errors.Text(), c.line);
    }
}

TEST_F(ReliableUdpTest, OnlyThePeerAPacketWentToCanAcknowledgeIt)
{
    const int32_t socket = ReliableSocket();
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    RawPeer stranger;
    stranger.OpenDatagram();
    SendReliable(socket, peerPort, "for the peer");
    // The payload is 12 bytes, so the single datagram satisfies the whole Receive in one read.
    const RelyFields sent = Fields(peer.Receive(kRelyHeaderBytes + 12));
    ASSERT_EQ(sent.type, kRelyData);
    EXPECT_EQ(sent.payload, "for the peer");
    ASSERT_EQ(Rely_CountPending(socket), 1);

    // The right sequence number from the wrong port; the port is all that is wrong with it.
    stranger.SendTo(ListenPort(socket), RelyDatagram(kRelyAcks, 500, Net_Words({sent.sequence})));
    // A recorded peer shows that the stranger's datagram has been processed. Without this wait the
    // next check could pass simply by being early.
    ASSERT_TRUE(PollUntil([&] { return Rely_CountPeers(socket) == 1; }));
    EXPECT_EQ(Rely_CountPending(socket), 1) << "a stranger's acknowledgement leaves the packet waiting";

    // The same number from the port the packet was sent to, which settles it.
    peer.SendTo(ListenPort(socket), RelyDatagram(kRelyAcks, 501, Net_Words({sent.sequence})));
    ASSERT_TRUE(PollUntil([&] { return Rely_CountPending(socket) == 0; }));
}

TEST_F(ReliableUdpTest, ResendsStopAfterTheirCountOneResendPerFrame)
{
    const int32_t socket = ReliableSocket();
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    u_long nonBlocking = 1;
    // The counting loop below ends when the queue is empty instead of waiting ten seconds.
    ioctlsocket(peer.connection(), FIONBIO, &nonBlocking);
    // Loopback datagrams are in the peer's queue once the send has returned.
    const auto received = [&] {
        // Empties the queue while counting, so each call reports just what came since the one
        // before.
        int count = 0;
        char bytes[256];
        while (recv(peer.connection(), bytes, sizeof(bytes), 0) > 0) {
            ++count;
        }
        return count;
    };
    SendReliable(socket, peerPort, "one");
    SendReliable(socket, peerPort, "two");
    EXPECT_EQ(received(), 2);
    // Both are due: each frame resends one.
    g_now += 3 * kSecond + 1;
    // Both packets are past the interval, yet one frame sends one of them; the other follows in
    // the next.
    Poll();
    EXPECT_EQ(received(), 1);
    Poll();
    EXPECT_EQ(received(), 1);

    ConsoleCapture errors(&ErrorConsole);
    // Counts the two resends already received above.
    int resends = 2;
    // Nine rounds of two bring the total to 2 + 18 = 20, and the packets are dropped once due
    // after that. The limit of 20 rounds keeps the test finite if they never are.
    for (int round = 0; round < 20 && Rely_CountPending(socket) > 0; ++round) {
        g_now += 3 * kSecond + 1;
        // Two frames, one for each packet due.
        Poll();
        Poll();
        resends += received();
    }
    EXPECT_EQ(Rely_CountPending(socket), 0);
    EXPECT_EQ(resends, 2 * 10) << "ten resends each";
    EXPECT_TRUE(errors.Contains("not acknowledged after 10 resends, dropping!\n"));
}

TEST_F(ReliableUdpTest, PeerRecordsAreCappedTheLongestSilentLeaving)
{
    // Records of a socket id no socket holds, made directly.
    constexpr int32_t kNoSocket = 4000;
    // One more than the 1024 records that are kept.
    constexpr int32_t kPeers = 1025;
    ConsoleCapture errors(&ErrorConsole);
    for (int32_t port = 1; port <= kPeers; ++port) {
        // Gives each record its own time, so port 1 is clearly the longest silent when the last
        // one arrives.
        g_now += 1;
        // The same sequence from 1025 ports is new each time, because received numbers are
        // remembered per peer.
        EXPECT_TRUE(Rely_RecordReceived(kNoSocket, "127.0.0.1", port, 7));
    }
    EXPECT_EQ(Rely_CountPeers(kNoSocket), kPeers - 1);
    EXPECT_TRUE(errors.Contains("RELY: forgetting 127.0.0.1:1, silent the longest"));
    EXPECT_FALSE(Rely_RecordReceived(kNoSocket, "127.0.0.1", kPeers, 7)) << "a kept peer remembers";
    EXPECT_TRUE(Rely_RecordReceived(kNoSocket, "127.0.0.1", 1, 7)) << "the dropped one is new again";
    // No socket holds this id, so destroying one would not clear its records.
    Rely_ForgetSocket(kNoSocket);
    EXPECT_EQ(Rely_CountPeers(kNoSocket), 0);
}

TEST_F(ReliableUdpTest, ADestroyedSocketsPeersAndPacketsGoWithIt)
{
    const int32_t socket = ReliableSocket();
    RawPeer peer;
    const int32_t peerPort = peer.OpenDatagram();
    SendReliable(socket, peerPort, "never acknowledged");
    // The send left a packet waiting; this datagram adds a peer record, so the socket has both
    // kinds of state to lose.
    peer.SendTo(ListenPort(socket), RelyDatagram(kRelyData, 9, "hello"));
    ASSERT_TRUE(PollUntil([&] { return Rely_CountPeers(socket) == 1; }));
    ASSERT_EQ(Rely_CountPending(socket), 1);
    Call("network_destroy", {Num(socket)});
    EXPECT_EQ(Rely_CountPeers(socket), 0);
    EXPECT_EQ(Rely_CountPending(socket), 0);

    // The id's next socket resends nothing of the old one's.
    const int32_t reused = ReliableSocket();
    // The check needs the same id to be given out again; with a different one the silence below
    // would prove nothing.
    ASSERT_EQ(reused, socket);
    // Takes the original datagram, header plus 18 bytes, out of the queue, so that whatever
    // Available finds later was sent after the destroy.
    peer.Receive(kRelyHeaderBytes + 18);
    // Well past the three-second interval, so a packet left over from the old socket would be
    // resent by this one frame.
    g_now += 10 * kSecond;
    Poll();
    EXPECT_EQ(peer.Available(), 0);
}

}  // namespace
