// DebuggerClient: plain Winsock to the runner's debugger link on 127.0.0.1.
#include "Harness/DebuggerClient.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Networking/NetProtocol.h"

namespace {

// Every wait gives up after this long: far beyond what loopback traffic needs.
constexpr auto kWaitBound = std::chrono::seconds(20);
// The loop in Receive checks its deadline only between calls, so this limits a single blocking
// recv. One that starts just before the deadline can stretch the whole wait towards 40 seconds.
constexpr DWORD kReceiveWaitMs = 20000;
// A pumped wait looks again this often.
constexpr auto kPumpPause = std::chrono::microseconds(200);
// A pumped send hands the socket at most this much at a time, so it never waits for a full buffer.
constexpr size_t kPumpedSendBytes = 16384;
// Reply header: magic and length.
constexpr size_t kReplyHeadBytes = 8;
// The answer's fourth word, which the runner does not read.
constexpr uint32_t kAnswerSpare = 0;

SOCKET Handle(uintptr_t socket)
{
    return static_cast<SOCKET>(socket);
}

void AppendWord(std::string* bytes, uint32_t word)
{
    // The lowest byte goes first whatever the host's byte order: 44 becomes 2C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<char>((word >> shift) & 0xFF));
    }
}

}  // namespace

std::string DebuggerClient_Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t word : words) {
        AppendWord(&bytes, word);
    }
    return bytes;
}

std::string DebuggerClient_Request(uint32_t command, std::initializer_list<uint32_t> words, const std::string& tail)
{
    std::string body = DebuggerClient_Words(words) + tail;
    // The length covers the four header words as well as the body: one extra word and a tail of 3
    // bytes give 16 + 4 + 3 = 23.
    const auto length = static_cast<uint32_t>(16 + body.size());
    return DebuggerClient_Words({kDebugPacketMagic, kDebugPacketMarker, length, command}) + body;
}

DebuggerClient::DebuggerClient() : m_socket(static_cast<uintptr_t>(INVALID_SOCKET))
{
    WSADATA data;
    // Winsock counts its startups, so each client pairs this call with the WSACleanup in its
    // destructor.
    WSAStartup(MAKEWORD(2, 2), &data);
}

DebuggerClient::~DebuggerClient()
{
    // The socket has to be closed while Winsock is still up.
    Close();
    WSACleanup();
}

void DebuggerClient::SetReceiveBuffer(int32_t bytes)
{
    m_receiveBuffer = bytes;
}

bool DebuggerClient::Connect(int32_t port)
{
    // Dropping an earlier connection first lets Connect be called again, and a failed attempt
    // leaves the client closed.
    Close();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return false;
    }
    // This must come before connect, since TCP settles its window scaling while connecting. At 0
    // the system's default size stays.
    if (m_receiveBuffer > 0) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&m_receiveBuffer), sizeof(m_receiveBuffer));
    }
    const DWORD wait = kReceiveWaitMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return false;
    }
    m_socket = static_cast<uintptr_t>(s);
    return true;
}

bool DebuggerClient::Handshake()
{
    const std::string greeting = Receive(kHandshakeGreetingBytes);
    // A short read also compares unequal, so a timeout, a close and a wrong greeting all end here.
    // The socket stays open.
    if (greeting != std::string(kHandshakeGreeting, kHandshakeGreetingBytes)) {
        return false;
    }
    Send(DebuggerClient_Words({kHandshakeSignatureA, kHandshakeSignatureB, kHandshakeAnswerBytes, kAnswerSpare}));
    return Receive(kHandshakeAcceptanceBytes) ==
           DebuggerClient_Words({kHandshakeSignatureC, kHandshakeSignatureD, kHandshakeAcceptanceBytes});
}

void DebuggerClient::Send(const std::string& bytes)
{
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (sent < bytes.size() && IsOpen() && std::chrono::steady_clock::now() < deadline) {
        // Served in this thread, the runner reads only while pumped: a send waits only when the
        // socket takes more now.
        if (m_pump && !Writable()) {
            m_pump();
            continue;
        }
        // send may take less than it is offered, so the loop goes on from what was sent. With a
        // pump, 40000 bytes go as 16384, 16384 and 7232 if each chunk is taken whole.
        const size_t chunk = m_pump ? std::min(bytes.size() - sent, kPumpedSendBytes) : bytes.size() - sent;
        const int n = send(Handle(m_socket), bytes.data() + sent, static_cast<int>(chunk), 0);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
}

bool DebuggerClient::Writable() const
{
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(Handle(m_socket), &writable);
    // A zero timeout makes select a poll that returns at once.
    timeval now{0, 0};
    return select(0, nullptr, &writable, nullptr, &now) > 0;
}

int32_t DebuggerClient::Available() const
{
    u_long waiting = 0;
    if (!IsOpen() || ioctlsocket(Handle(m_socket), FIONREAD, &waiting) != 0) {
        return 0;
    }
    return static_cast<int32_t>(waiting);
}

std::string DebuggerClient::Receive(size_t n)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (bytes.size() < n && IsOpen() && std::chrono::steady_clock::now() < deadline) {
        // With a pump, recv is reached only when bytes are waiting; otherwise it would block the
        // very thread that has to produce them.
        if (m_pump && Available() == 0) {
            m_pump();
            std::this_thread::sleep_for(kPumpPause);
            continue;
        }
        char chunk[65536];
        // Asking for no more than is missing leaves the bytes of a following reply in the socket.
        const int want = static_cast<int>(std::min(n - bytes.size(), sizeof chunk));
        const int got = recv(Handle(m_socket), chunk, want, 0);
        if (got <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

std::string DebuggerClient::ReceiveReply()
{
    std::string head = Receive(kReplyHeadBytes);
    if (head.size() < kReplyHeadBytes) {
        return std::string();
    }
    uint32_t length = 0;
    std::memcpy(&length, head.data() + 4, sizeof length);
    // The length includes the header, so 20 leaves 12 bytes to read. Below 8 the subtraction would
    // wrap around to a huge size, so the header is returned alone.
    if (length < kReplyHeadBytes) {
        return head;
    }
    std::string rest = Receive(length - kReplyHeadBytes);
    if (rest.size() < length - kReplyHeadBytes) {
        return std::string();
    }
    return head + rest;
}

bool DebuggerClient::ClosedByPeer()
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (IsOpen() && std::chrono::steady_clock::now() < deadline) {
        if (m_pump) {
            m_pump();
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(Handle(m_socket), &readable);
        // The wait is 1 ms with a pump, so that the runner is served often, and 100 ms without
        // one.
        timeval wait{0, m_pump ? 1000 : 100000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        char byte = 0;
        // A socket is readable both when data waits and when the peer has closed. Peeking tells
        // them apart without taking the byte: 0 or an error counts as closed.
        const int got = recv(Handle(m_socket), &byte, 1, MSG_PEEK);
        if (got <= 0) {
            return true;
        }
        // Bytes still waiting are not a close: they are read and dropped.
        char chunk[65536];
        recv(Handle(m_socket), chunk, sizeof chunk, 0);
    }
    // This is also the answer, at once, when the client's own socket is not open.
    return false;
}

void DebuggerClient::Close()
{
    if (IsOpen()) {
        closesocket(Handle(m_socket));
        // Resetting the handle makes a second Close do nothing, which Connect and the destructor
        // rely on.
        m_socket = static_cast<uintptr_t>(INVALID_SOCKET);
    }
}

bool DebuggerClient::IsOpen() const
{
    return Handle(m_socket) != INVALID_SOCKET;
}
