// Benchmarks of loopback TCP between two of the program's sockets, polled frame by frame with their events delivered, against plain blocking Winsock sockets that frame inline: 64-byte round trips and one-way 64 KiB messages.
#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"

namespace {

// Each benchmark builds one connected pair, checks ready(), and times only its message loop, all
// on a single thread. ProgramPair puts a server and a client in the socket table and scans the
// table for the socket the server accepted. A message sent there needs Network_Update until an
// event stands on the asynchronous list, and then a processing pass to deliver it. PlainPair
// writes and reads the frame header itself, as the cost to compare with. ProgramPair works on
// process-wide state, so its destructor must empty that state before another pair is built.
constexpr int64_t kSmallMessage = 64;
// Equal to kReceiveBytes, so with its header a framed message is longer than that capacity.
constexpr int64_t kLargeMessage = 64 * 1024;
// A connection that never forms stops the set-up after this many polls, a message that never comes
// the benchmark after this many.
constexpr int kSetUpPolls = 100000;
constexpr int64_t kMessagePolls = 100000000;
// The receive buffer scripts' sockets start with.
constexpr size_t kReceiveBytes = 65536;

// A client of the program's own server, both in the socket table, connected with the handshake.
class ProgramPair {
public:
    // Every early return leaves m_client or m_accepted null, which ready() reports; the destructor
    // still runs and clears whatever was registered.
    ProgramPair()
    {
        // Set before Start so that the listener is created with the setting in force; the old
        // value is kept for the destructor.
        m_previousLoopback = Net_SetListenOnLoopbackOnly(true);
        Net_Startup();
        const int32_t serverId = Socket_AllocSlot();
        auto* server = new kvServer(false);
        Socket_SetServer(serverId, server);
        if (server->Start(eSocketType_tcp, 0, 4, false) != 0) {
            return;
        }
        server->SetId(serverId);
        // Start was given port 0, so the system picks a free port and it has to be read back. The
        // IPv6 structure is large enough for either family, and the port sits at the same offset
        // in both.
        sockaddr_in6 bound{};
        int length = sizeof(bound);
        getsockname(server->listener()->handle(), reinterpret_cast<sockaddr*>(&bound), &length);
        const int32_t clientId = Socket_AllocSlot();
        m_client = new kvSocket(eSocketType_tcp, kSocketScriptMessageLimit);
        m_client->SetId(clientId);
        m_client->SetReceiveCapacity(kReceiveBytes);
        Socket_SetSocket(clientId, m_client, nullptr);
        if (m_client->ConnectWrap("127.0.0.1", ntohs(bound.sin6_port), true) != 0) {
            // Only the pair's pointer is dropped. The socket stays in its table slot until
            // Socket_FreeAll.
            m_client = nullptr;
            return;
        }
        for (int i = 0; i < kSetUpPolls && m_accepted == nullptr; ++i) {
            Poll();
            // Taken after Poll and released at the end of each round, so the lock covers the table
            // scan but not the polling.
            SocketLockGuard lock;
            for (int32_t id = 0; id < kSocketTableSize; ++id) {
                const SocketSlot* slot = Socket_GetSlot(id);
                // A slot with an owner tells the accepted socket from the client. The state test
                // makes the loop go on polling until the connection is complete, not merely
                // accepted.
                if (slot != nullptr && slot->owner != nullptr && slot->socket->clientState() == kClientConnected) {
                    m_accepted = slot->socket;
                }
            }
        }
    }
    ~ProgramPair()
    {
        Socket_FreeAll();
        // An event left here would make the next pair's AwaitMessage return at once, without its
        // message.
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        Net_SetListenOnLoopbackOnly(m_previousLoopback);
    }
    ProgramPair(const ProgramPair&) = delete;
    ProgramPair& operator=(const ProgramPair&) = delete;

    bool ready() const { return m_client != nullptr && m_accepted != nullptr; }
    kvSocket* client() const { return m_client; }
    kvSocket* accepted() const { return m_accepted; }

    // Frames until a data event is posted, then the asynchronous pass that delivers it; false when
    // none came.
    static bool AwaitMessage()
    {
        // The list is tested before each update, so an event already posted costs no poll. If the
        // third update posts it, s_polls grows by 3.
        for (int64_t i = 0; AsyncList_Head() == nullptr; ++i) {
            if (i == kMessagePolls) {
                return false;
            }
            Network_Update();
            ++s_polls;
        }
        // Delivery is part of the measured cost. The next call relies on this pass having emptied
        // the list, since it takes a non-empty list for a new message.
        AsyncList_ProcessPass();
        return true;
    }
    // Unlike AwaitMessage this always runs the pass, so events of the connection being set up are
    // consumed before measuring starts.
    static void Poll()
    {
        Network_Update();
        AsyncList_ProcessPass();
    }

    // Polls that found no message yet, over the run.
    static inline int64_t s_polls = 0;

private:
    // Both pointers refer to sockets held in the table and are not deleted here; they are good
    // until Socket_FreeAll.
    kvSocket* m_client = nullptr;
    kvSocket* m_accepted = nullptr;
    bool m_previousLoopback = false;
};

// Two plain blocking Winsock sockets connected over the loopback.
class PlainPair {
public:
    PlainPair()
    {
        Net_Startup();
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays zero, so bind picks a free one; getsockname then writes it into this same
        // structure, which connect uses.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        listen(listener, 1);
        int length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_a = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Without this, Nagle's algorithm could hold back a small frame while earlier data is
        // unacknowledged. Both ends send in the round trip, so both get it.
        const BOOL noDelay = TRUE;
        setsockopt(m_a, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
        // The system completes the connection from the listen backlog, so a blocking connect
        // returns before accept is called and one thread can do both.
        connect(m_a, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        m_b = accept(listener, nullptr, nullptr);
        setsockopt(m_b, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
        closesocket(listener);
    }
    ~PlainPair()
    {
        closesocket(m_a);
        closesocket(m_b);
    }
    PlainPair(const PlainPair&) = delete;
    PlainPair& operator=(const PlainPair&) = delete;

    bool ready() const { return m_b != INVALID_SOCKET; }
    // Frames the payload inline and sends it whole.
    static void SendFramed(SOCKET to, const std::vector<uint8_t>& payload, std::vector<uint8_t>& frame)
    {
        // The caller passes the same buffer each time, so only the first message allocates.
        frame.resize(payload.size() + kFrameHeaderBytes);
        Net_WriteWord(frame.data(), kFrameMagic);
        Net_WriteWord(frame.data() + 4, kFrameHeaderBytes);
        Net_WriteWord(frame.data() + 8, static_cast<uint32_t>(payload.size()));
        std::memcpy(frame.data() + kFrameHeaderBytes, payload.data(), payload.size());
        for (size_t sent = 0; sent < frame.size();) {
            sent += static_cast<size_t>(send(to, reinterpret_cast<const char*>(frame.data() + sent),
                                             static_cast<int>(frame.size() - sent), 0));
        }
    }
    // Reads one frame whole: its header, then its payload.
    static void ReceiveFramed(SOCKET from, std::vector<uint8_t>& into)
    {
        uint8_t header[kFrameHeaderBytes];
        ReadExactly(from, header, kFrameHeaderBytes);
        into.resize(Net_ReadWord(header + 8));
        ReadExactly(from, into.data(), into.size());
    }
    SOCKET a() const { return m_a; }
    SOCKET b() const { return m_b; }

private:
    static void ReadExactly(SOCKET from, uint8_t* into, size_t n)
    {
        // TCP keeps no message boundaries: 65536 bytes may come as 40000 and then 25536, so
        // reading goes on from where the last part ended.
        for (size_t got = 0; got < n;) {
            const int r = recv(from, reinterpret_cast<char*>(into + got), static_cast<int>(n - got), 0);
            if (r <= 0) {
                return;
            }
            got += static_cast<size_t>(r);
        }
    }

    SOCKET m_a = INVALID_SOCKET;
    SOCKET m_b = INVALID_SOCKET;
};

void BM_NetworkRoundTrip64(benchmark::State& state)
{
    ProgramPair pair;
    if (!pair.ready()) {
        state.SkipWithError("the program's sockets did not connect");
        return;
    }
    const std::vector<uint8_t> payload(kSmallMessage, 0x5A);
    for (auto _ : state) {
        pair.client()->SendPacket(payload.data(), kSmallMessage);
        if (!ProgramPair::AwaitMessage()) {
            state.SkipWithError("a message did not arrive");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        // The reply is sent only after the first message was delivered, so the two never share one
        // wait.
        pair.accepted()->SendPacket(payload.data(), kSmallMessage);
        if (!ProgramPair::AwaitMessage()) {
            state.SkipWithError("a message did not arrive");
            break;
        }
    }
}

void BM_NetworkRoundTrip64_Anchor(benchmark::State& state)
{
    PlainPair pair;
    if (!pair.ready()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<uint8_t> payload(kSmallMessage, 0x5A);
    std::vector<uint8_t> frame;
    std::vector<uint8_t> received;
    for (auto _ : state) {
        PlainPair::SendFramed(pair.a(), payload, frame);
        PlainPair::ReceiveFramed(pair.b(), received);
        PlainPair::SendFramed(pair.b(), payload, frame);
        PlainPair::ReceiveFramed(pair.a(), received);
        benchmark::DoNotOptimize(received.data());
    }
}

void BM_NetworkFramed64K(benchmark::State& state)
{
    ProgramPair pair;
    if (!pair.ready()) {
        state.SkipWithError("the program's sockets did not connect");
        return;
    }
    // The counter is static and the library may call this function several times while it settles
    // the iteration count, so each run starts from zero.
    ProgramPair::s_polls = 0;
    const std::vector<uint8_t> payload(kLargeMessage, 0xA5);
    for (auto _ : state) {
        pair.client()->SendPacket(payload.data(), kLargeMessage);
        if (!ProgramPair::AwaitMessage()) {
            state.SkipWithError("a message did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kLargeMessage);
    // kAvgIterations divides by the iterations: 3000 polls over 1000 messages are shown as 3.
    state.counters["polls"] = benchmark::Counter(static_cast<double>(ProgramPair::s_polls), benchmark::Counter::kAvgIterations);
}

void BM_NetworkFramed64K_Anchor(benchmark::State& state)
{
    PlainPair pair;
    if (!pair.ready()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<uint8_t> payload(kLargeMessage, 0xA5);
    std::vector<uint8_t> frame;
    std::vector<uint8_t> received;
    for (auto _ : state) {
        // The blocking send must finish before this same thread starts to receive, so the socket
        // buffers have to take the whole frame. Keep that in mind when raising kLargeMessage.
        PlainPair::SendFramed(pair.a(), payload, frame);
        PlainPair::ReceiveFramed(pair.b(), received);
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(state.iterations() * kLargeMessage);
}

}  // namespace

BENCHMARK(BM_NetworkRoundTrip64);
BENCHMARK(BM_NetworkRoundTrip64_Anchor);
BENCHMARK(BM_NetworkFramed64K);
BENCHMARK(BM_NetworkFramed64K_Anchor);
