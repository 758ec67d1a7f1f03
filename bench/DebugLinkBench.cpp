// Benchmark of the debugger link's idle service pass (a debugger connected, nothing to read) against one zero-time-out select() on one socket, the least a pass that polls its server can cost.
#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Run/RunLoop.h"
#include "Harness/DebuggerClient.h"

namespace {

// A link that never connects stops the set-up after this many passes.
constexpr int kSetUpPasses = 100000;

// The link open on 127.0.0.1 with a debugger connected; everything put back afterwards.
class ConnectedLink {
public:
    ConnectedLink() : m_shell(Debug_SetShellHooks(DebugShellHooks{}))
    {
        Debug_ResetLinkForTests();
        Debug_InitRemoteInterface(DebugLinkOptions{0, -1, false});
        if (!Debug_HasServer()) {
            return;
        }
        m_client.SetPump([] { Debug_Update(); });
        if (!m_client.Connect(Debug_GetServerPort()) || !m_client.Handshake()) {
            return;
        }
        for (int i = 0; i < kSetUpPasses && !Debug_IsConnected(); ++i) {
            Debug_Update();
        }
    }
    ~ConnectedLink()
    {
        m_client.Close();
        Debug_ResetLinkForTests();
        Run_SetDebuggerExpected(false);
        Debug_SetShellHooks(m_shell);
    }
    ConnectedLink(const ConnectedLink&) = delete;
    ConnectedLink& operator=(const ConnectedLink&) = delete;

    bool Ready() const { return Debug_IsConnected(); }

private:
    DebugShellHooks m_shell;
    DebuggerClient m_client;
};

void BM_DebugLinkIdleServicePass(benchmark::State& state)
{
    ConnectedLink link;
    if (!link.Ready()) {
        state.SkipWithError("the debugger did not connect");
        return;
    }
    for (auto _ : state) {
        Debug_Update();
    }
}

void BM_DebugLinkIdleServicePass_Anchor(benchmark::State& state)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 1) != 0) {
        state.SkipWithError("no loopback socket");
        WSACleanup();
        return;
    }
    for (auto _ : state) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval now{0, 0};
        benchmark::DoNotOptimize(select(0, &readable, nullptr, nullptr, &now));
    }
    closesocket(listener);
    WSACleanup();
}

}  // namespace

BENCHMARK(BM_DebugLinkIdleServicePass);
BENCHMARK(BM_DebugLinkIdleServicePass_Anchor);
