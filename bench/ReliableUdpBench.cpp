// Benchmarks of reliable datagrams between two of the program's sockets over the loopback, polled frame by frame with their events delivered and acknowledged, against plain Winsock UDP moving the same bytes: 1,000-byte datagrams one way, 64-byte round trips, and the per-frame timer pass over 10,000 unacknowledged packets.
#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

#include "BenchScript.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/Builtins/NetworkFamily.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Time.h"

namespace {

constexpr int64_t kLargeDatagram = 1000;
constexpr int64_t kSmallDatagram = 64;
// Datagrams sent one way before the receiver's frames take them: a game sends several per frame.
constexpr int kBatch = 32;
constexpr int kPendingEntries = 10000;
// A datagram that never comes ends the benchmark after this many frames.
constexpr int64_t kMessagePolls = 10000000;
constexpr size_t kReceiveBytes = 65536;

// The network family registered, and every socket and event gone at the end.
class NetworkScope {
public:
    NetworkScope() : m_previousLoopback(Net_SetListenOnLoopbackOnly(true))
    {
        Net_Startup();
        Network_Init();
    }
    ~NetworkScope()
    {
        Socket_FreeAll();
        while (AsyncList_Head() != nullptr) {
            AsyncList_RemoveAndDelete(AsyncList_Head());
        }
        DS_DestroyAll();
        Net_SetListenOnLoopbackOnly(m_previousLoopback);
    }
    NetworkScope(const NetworkScope&) = delete;
    NetworkScope& operator=(const NetworkScope&) = delete;

private:
    BenchScriptScope m_script;
    bool m_previousLoopback = false;
};

int32_t BoundPort(SOCKET handle)
{
    sockaddr_in6 bound{};
    int length = sizeof(bound);
    getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin6_port);
}

// A UDP socket of the table bound to a port of the system's choice on the loopback, reliable when asked.
int32_t ProgramSocket(bool reliable)
{
    const int32_t id = Socket_AllocSlot();
    auto* socket = new kvSocket(eSocketType_udp, kSocketScriptMessageLimit);
    socket->SetId(id);
    socket->SetReceiveCapacity(kReceiveBytes);
    Socket_SetSocket(id, socket, nullptr);
    socket->CreateHandle();
    sockaddr_in6 address{};
    Net_ListenAddress(0, true, &address);
    socket->Bind(address);
    socket->SetPort(BoundPort(socket->handle()));
    socket->SetReliable(reliable);
    return id;
}

int32_t PortOf(int32_t id)
{
    SocketLockGuard lock;
    return Socket_GetSlot(id)->socket->port();
}

// Frames until count data events are waiting, then the asynchronous pass that delivers them.
bool AwaitEvents(int count)
{
    for (int64_t polls = 0;; ++polls) {
        int waiting = 0;
        for (const HTTP_REQ_CONTEXT* at = AsyncList_Head(); at != nullptr; at = at->next) {
            ++waiting;
        }
        if (waiting >= count) {
            break;
        }
        if (polls == kMessagePolls) {
            return false;
        }
        Network_Update();
    }
    AsyncList_ProcessPass();
    return true;
}

double SendReliable(int32_t from, int32_t toPort, const std::vector<uint8_t>& payload)
{
    return Network_SendUDP(from, "127.0.0.1", toPort, payload.data(), static_cast<int64_t>(payload.size()), true,
                           "network_send_udp");
}

// Two plain blocking Winsock UDP sockets on the loopback.
class PlainDatagrams {
public:
    PlainDatagrams()
    {
        Net_Startup();
        for (SOCKET* s : {&m_a, &m_b}) {
            *s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(*s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        }
    }
    ~PlainDatagrams()
    {
        closesocket(m_a);
        closesocket(m_b);
    }
    PlainDatagrams(const PlainDatagrams&) = delete;
    PlainDatagrams& operator=(const PlainDatagrams&) = delete;

    static void SendTo(SOCKET from, SOCKET to, const std::vector<uint8_t>& payload)
    {
        sockaddr_in address{};
        int length = sizeof(address);
        getsockname(to, reinterpret_cast<sockaddr*>(&address), &length);
        sendto(from, reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    static void Receive(SOCKET from, std::vector<uint8_t>& into)
    {
        into.resize(kReceiveBytes);
        const int got = recv(from, reinterpret_cast<char*>(into.data()), static_cast<int>(into.size()), 0);
        into.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    SOCKET a() const { return m_a; }
    SOCKET b() const { return m_b; }

private:
    SOCKET m_a = INVALID_SOCKET;
    SOCKET m_b = INVALID_SOCKET;
};

void BM_ReliableUdpOneWay1000(benchmark::State& state)
{
    NetworkScope scope;
    const int32_t a = ProgramSocket(true);
    const int32_t b = ProgramSocket(true);
    const int32_t portB = PortOf(b);
    const std::vector<uint8_t> payload(kLargeDatagram, 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            SendReliable(a, portB, payload);
        }
        if (!AwaitEvents(kBatch)) {
            state.SkipWithError("datagrams did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBatch * kLargeDatagram);
    state.counters["unacknowledged"] = Rely_CountPending(a);
}

void BM_ReliableUdpOneWay1000_Anchor(benchmark::State& state)
{
    PlainDatagrams pair;
    const std::vector<uint8_t> payload(kLargeDatagram, 0x5A);
    std::vector<uint8_t> received;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            PlainDatagrams::SendTo(pair.a(), pair.b(), payload);
        }
        for (int i = 0; i < kBatch; ++i) {
            PlainDatagrams::Receive(pair.b(), received);
        }
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(state.iterations() * kBatch * kLargeDatagram);
}

void BM_ReliableUdpRoundTrip64(benchmark::State& state)
{
    NetworkScope scope;
    const int32_t a = ProgramSocket(true);
    const int32_t b = ProgramSocket(true);
    const int32_t portA = PortOf(a);
    const int32_t portB = PortOf(b);
    const std::vector<uint8_t> payload(kSmallDatagram, 0xA5);
    for (auto _ : state) {
        SendReliable(a, portB, payload);
        if (!AwaitEvents(1)) {
            state.SkipWithError("a datagram did not arrive");
            break;
        }
        SendReliable(b, portA, payload);
        if (!AwaitEvents(1)) {
            state.SkipWithError("a datagram did not arrive");
            break;
        }
    }
    // The acknowledgements went out once a second all along: what waits is at most the last batch.
    state.counters["unacknowledged"] = Rely_CountPending(a) + Rely_CountPending(b);
}

void BM_ReliableUdpRoundTrip64_Anchor(benchmark::State& state)
{
    PlainDatagrams pair;
    const std::vector<uint8_t> payload(kSmallDatagram, 0xA5);
    std::vector<uint8_t> received;
    for (auto _ : state) {
        PlainDatagrams::SendTo(pair.a(), pair.b(), payload);
        PlainDatagrams::Receive(pair.b(), received);
        PlainDatagrams::SendTo(pair.b(), pair.a(), payload);
        PlainDatagrams::Receive(pair.a(), received);
        benchmark::DoNotOptimize(received.data());
    }
}

// A clock that stands where the benchmark puts it.
int64_t g_benchNow = 0;
int64_t BenchNow()
{
    return g_benchNow;
}
void BenchSleep(int64_t, bool) {}
const TimeTestHook kBenchClock{&BenchNow, &BenchSleep};

// Microseconds the clock moves per frame when packets are to be due: past the resend interval.
constexpr int64_t kFrameStepDue = 3100000;

// The frame's timer pass over 10,000 packets a silent peer never acknowledges: with none due (the
// walk stops at the oldest), and with the oldest always due (each frame resends it and moves it last).
void BM_ReliableUdpTimers10000(benchmark::State& state)
{
    const bool due = state.range(0) != 0;
    NetworkScope scope;
    const TimeTestHook* previous = Time_SetTestHook(&kBenchClock);
    g_benchNow = 1000000000;
    const int32_t a = ProgramSocket(true);
    const int32_t silent = ProgramSocket(false);
    const int32_t silentPort = PortOf(silent);
    const std::vector<uint8_t> payload(kSmallDatagram, 0x33);
    for (int i = 0; i < kPendingEntries; ++i) {
        SendReliable(a, silentPort, payload);
    }
    for (auto _ : state) {
        // Each frame three seconds on: the oldest packet is always due.
        g_benchNow += due ? kFrameStepDue : 0;
        Rely_RunTimers();
    }
    state.counters["unacknowledged"] = Rely_CountPending(a);
    Time_SetTestHook(previous);
}

}  // namespace

BENCHMARK(BM_ReliableUdpOneWay1000);
BENCHMARK(BM_ReliableUdpOneWay1000_Anchor);
BENCHMARK(BM_ReliableUdpRoundTrip64);
BENCHMARK(BM_ReliableUdpRoundTrip64_Anchor);
BENCHMARK(BM_ReliableUdpTimers10000)->Arg(0)->Arg(1);
