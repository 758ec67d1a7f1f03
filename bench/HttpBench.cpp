// HTTP benchmarks over the loopback against an in-process server: a 100 MB body into http_get's text result against a plain WinINet loop reading it into a block made beforehand, and 200 small requests end to end.
#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Builtins/HttpBuiltins.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Networking/HttpClient.h"
#include "Harness/HostPeer.h"

namespace {

// Equals 104,857,600 bytes. The server's body, the length checks and the byte rates all take it
// from here, so they change together.
constexpr size_t kLargeBody = 100u << 20;
constexpr size_t kSmallBody = 200;
constexpr int kSmallRequests = 200;
// The anchor's reads: the client's own read size.
constexpr DWORD kReadBytes = 32768;
// A request that never ends stops the benchmark after this long.
constexpr ULONGLONG kRequestBoundMs = 120000;

// Answers every connection with one response and closes it: "/large" gets the 100 MB body, any
// other path the small one, both with their Content-Length.
class LoopbackServer {
public:
    LoopbackServer() : m_body(kLargeBody, 'x')
    {
        // The body is written only here, before the acceptor thread starts. The worker threads
        // only read it afterwards, so they share it without a lock.
        for (size_t i = 0; i < m_body.size(); ++i) {
            m_body[i] = static_cast<char>('a' + i % 26);
        }
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The zeroed address leaves the port at 0, which lets the system pick a free one.
        // getsockname reads the chosen port back, so it has to come after bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, SOMAXCONN);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started in the body rather than the initialiser list, because Accept uses m_workers,
        // which is declared after m_acceptor and would not be constructed yet.
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~LoopbackServer()
    {
        // Closing the listener makes the waiting accept fail, which ends Accept. The acceptor is
        // joined before the loop because it is the thread that adds to m_workers; once it is gone
        // the vector can no longer change.
        closesocket(m_listener);
        m_acceptor.join();
        for (std::thread& worker : m_workers) {
            worker.join();
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }

private:
    void Accept()
    {
        for (;;) {
            SOCKET connection = accept(m_listener, nullptr, nullptr);
            if (connection == INVALID_SOCKET) {
                return;
            }
            // One thread per connection, so a long body does not hold up the requests behind it.
            // The socket is captured by value and Answer closes it.
            m_workers.emplace_back([this, connection] { Answer(connection); });
        }
    }
    void Answer(SOCKET connection)
    {
        std::string request;
        char chunk[4096];
        // Searches the whole text received so far, so a blank line split between two reads is
        // still found. A peer that closes or fails before it gets no answer.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) {
                closesocket(connection);
                return;
            }
            request.append(chunk, static_cast<size_t>(got));
        }
        // The 11 characters include the space after the path, so "/larger" would get the small
        // body. That body is the first 200 bytes of m_body.
        const size_t size = request.compare(0, 11, "GET /large ") == 0 ? kLargeBody : kSmallBody;
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                   "\r\nConnection: close\r\n\r\n";
        send(connection, header.data(), static_cast<int>(header.size()), 0);
        for (size_t sent = 0; sent < size;) {
            // send may take fewer bytes than offered, so the offset advances by what it returns.
            // With at most 1 MiB offered at a time, the large body needs at least 100 calls.
            const int wrote = send(connection, m_body.data() + sent, static_cast<int>(std::min<size_t>(size - sent, 1 << 20)), 0);
            if (wrote <= 0) {
                break;
            }
            sent += static_cast<size_t>(wrote);
        }
        // Ends the sending side, then reads until the client closes too. Closing a socket with
        // unread input can reset the connection and cost the client the tail of the body.
        shutdown(connection, SD_SEND);
        while (recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
        closesocket(connection);
    }

    std::string m_body;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

// Built on the first call and shared by the benchmarks, which call it ahead of their timed loops.
// The object is never deleted, so its threads are not joined at exit.
LoopbackServer& Server()
{
    static LoopbackServer* server = [] {
        HostPeer::ClearProxyVariables();
        return new LoopbackServer();
    }();
    return *server;
}

// The length of each text result built (-1 before one is).
std::atomic<int64_t> g_textLength{-1};
// Results counted since a benchmark last set it to 0; RunFramesUntil waits on it.
std::atomic<int32_t> g_delivered{0};

// Passes the request to Http_OnTextResponse and returns its event unchanged, then looks into the
// map that call left in asyncLoad to see what a script would receive.
int32_t CheckedTextResponse(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const int32_t event = Http_OnTextResponse(request, userData, asyncLoad);
    const CDS_Map* map = DS_GetMap(*asyncLoad);
    const RValue* text = map != nullptr ? map->FindText("result") : nullptr;
    const RefString* record = text != nullptr && text->Kind() == KIND_STRING ? text->str : nullptr;
    // A missing map, a result that is not a string or a nonzero status gives -1, which no expected
    // length matches. The length is stored before the count goes up, so whoever sees the count
    // also sees its length.
    g_textLength = record != nullptr && map->FindText("status")->real == 0.0 ? record->Length() : -1;
    g_delivered.fetch_add(1);
    return event;
}

// Frames (the HTTP poll and the asynchronous pass) until count results arrived; false past the bound.
bool RunFramesUntil(int32_t count)
{
    const ULONGLONG start = GetTickCount64();
    while (g_delivered.load() < count) {
        if (GetTickCount64() - start > kRequestBoundMs) {
            return false;
        }
        // Delivery depends on these two calls, so a plain wait for the count would run into the
        // time bound.
        LoadSave_PollHttpThreads();
        AsyncList_ProcessPass();
        Sleep(1);
    }
    return true;
}

void BM_HttpGetText100MB(benchmark::State& state)
{
    const std::string url = Server().Url("/large");
    for (auto _ : state) {
        // Both are reset before the request starts, so a result from the previous iteration cannot
        // pass for this one.
        g_delivered = 0;
        g_textLength = -1;
        LoadSave_HttpGet(url.c_str(), &CheckedTextResponse, nullptr, nullptr, Http_GetConnectTimeout());
        if (!RunFramesUntil(1) || g_textLength.load() != static_cast<int64_t>(kLargeBody)) {
            state.SkipWithError("the 100 MB text result did not arrive whole");
            break;
        }
    }
    HttpClient_Shutdown();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}

void BM_HttpGetText100MB_Anchor(benchmark::State& state)
{
    const int port = Server().port();
    // The extra 32,768 bytes leave room for the last call, which still asks for a full read at
    // offset kLargeBody before it reports the end.
    std::vector<char> block(kLargeBody + kReadBytes);
    for (auto _ : state) {
        HINTERNET root = InternetOpenA("anchor", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        HINTERNET connection = InternetConnectA(root, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                                INTERNET_SERVICE_HTTP, 0, 0);
        // The flags make WinINet fetch from the server and keep the body out of its cache, so
        // later iterations measure a transfer as well.
        HINTERNET request = HttpOpenRequestA(connection, "GET", "/large", nullptr, nullptr, nullptr,
                                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        size_t received = 0;
        if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
            DWORD read = 0;
            while (InternetReadFile(request, block.data() + received, kReadBytes, &read) && read > 0) {
                received += read;
            }
        }
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(root);
        // A failed send leaves received at 0, so it ends up here along with a body cut short.
        if (received != kLargeBody) {
            state.SkipWithError("the anchor's body did not arrive whole");
            break;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}

void BM_HttpSmallRequests200(benchmark::State& state)
{
    const std::string url = Server().Url("/small");
    for (auto _ : state) {
        g_delivered = 0;
        // All 200 requests are started before the first frame runs, so they overlap instead of
        // going one after another.
        for (int i = 0; i < kSmallRequests; ++i) {
            LoadSave_HttpGet(url.c_str(), &CheckedTextResponse, nullptr, nullptr, Http_GetConnectTimeout());
        }
        if (!RunFramesUntil(kSmallRequests)) {
            state.SkipWithError("the small requests did not all arrive");
            break;
        }
    }
    HttpClient_Shutdown();
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}

}  // namespace

// Real time is used because much of the work happens off the benchmark's thread, whose CPU time
// would miss it. The iteration count is fixed at 5, so one run moves 500 MB.
BENCHMARK(BM_HttpGetText100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HttpGetText100MB_Anchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HttpSmallRequests200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
