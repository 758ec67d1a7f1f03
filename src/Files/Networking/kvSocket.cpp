// The engine socket: creating, connecting, reading and writing one Winsock socket.
#include "Files/Networking/kvSocket.h"

#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <ws2tcpip.h>

#include <cstring>

int32_t g_network_connect_timeout = 50000;

namespace {

// The Winsock version asked for: 2.2.
constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
// getaddrinfo flags: every address, only families the machine has (AI_ALL | AI_ADDRCONFIG).
constexpr int kResolveFlags = 0x500;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMicrosecondsPerMillisecond = 1000;

bool g_winsockStarted = false;

bool IsStreamKind(int32_t kind)
{
    return kind != 1;
}

void MapIPv4(const sockaddr_in* v4, sockaddr_in6* out)
{
    std::memset(out, 0, sizeof(*out));
    out->sin6_family = AF_INET6;
    out->sin6_port = v4->sin_port;
    out->sin6_addr.s6_addr[10] = 0xFF;
    out->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&out->sin6_addr.s6_addr[12], &v4->sin_addr, 4);
}

bool IsMappedIPv4(const in6_addr& address)
{
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address.s6_addr, prefix, sizeof(prefix)) == 0;
}

int SetOption(SOCKET handle, int level, int name, int value)
{
    return setsockopt(handle, level, name, reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

int32_t Net_Startup()
{
    if (g_winsockStarted) {
        return 0;
    }
    WSADATA data;
    if (WSAStartup(kWinsockVersion, &data) != 0 || data.wVersion != kWinsockVersion) {
        ErrorConsole->Output("Error: Cant init winsock\n");
        return 0;
    }
    g_winsockStarted = true;
    return 0;
}

bool Net_ResolveAddress(const char* host, sockaddr_in6* out)
{
    if (std::strcmp(host, "localhost") == 0) {
        host = "127.0.0.1";
    }
    addrinfo hints{};
    hints.ai_flags = kResolveFlags;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0) {
        return false;
    }
    bool haveV4 = false;
    bool haveV6 = false;
    sockaddr_in6 v4{};
    sockaddr_in6 v6{};
    for (const addrinfo* at = results; at != nullptr; at = at->ai_next) {
        if (at->ai_family == AF_INET) {
            MapIPv4(reinterpret_cast<const sockaddr_in*>(at->ai_addr), &v4);
            haveV4 = true;
        } else if (at->ai_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(at->ai_addr);
            const bool mapped = IsMappedIPv4(address->sin6_addr);
            (mapped ? v4 : v6) = *address;
            (mapped ? haveV4 : haveV6) = true;
        }
    }
    freeaddrinfo(results);
    if (!haveV4 && !haveV6) {
        return false;
    }
    *out = haveV4 ? v4 : v6;
    return true;
}

kvSocket::kvSocket(int32_t kind, int32_t maxMessageSize)
{
    Reset(kind, maxMessageSize);
}

kvSocket::~kvSocket()
{
    Close();
}

void kvSocket::Reset(int32_t kind, int32_t maxMessageSize)
{
    m_handle = INVALID_SOCKET;
    m_kind = kind;
    m_maxMessageSize = maxMessageSize;
    m_port = 0;
    m_receiveTimeout = kDefaultTimeoutMs;
    m_sendTimeout = kDefaultTimeoutMs;
    m_address[0] = '\0';
}

int32_t kvSocket::CreateHandle()
{
    if (m_kind != 0 && m_kind != 1 && m_kind != 6 && m_kind != 7) {
        return -1;
    }
    if (m_handle == INVALID_SOCKET) {
        m_handle = m_kind == 1 ? socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET6, SOCK_STREAM, 0);
        if (m_handle == INVALID_SOCKET) {
            ErrorConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (IsStreamKind(m_kind)) {
        if (SetOption(m_handle, IPPROTO_TCP, TCP_NODELAY, 1) != 0) {
            ErrorConsole->Output("Error (0x%8x): Could not set socket option\n", WSAGetLastError());
            return -1;
        }
        linger off{0, 0};
        if (setsockopt(m_handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof(off)) != 0) {
            ErrorConsole->Output("Error (0x%08x): Could not set socket option\n", WSAGetLastError());
            return -1;
        }
    }
    if (SetOption(m_handle, IPPROTO_IPV6, IPV6_V6ONLY, 0) != 0) {
        ErrorConsole->Output("Error attempting to set IPV6_V6ONLY\n");
        return -1;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(m_handle, FIONBIO, &nonBlocking) != 0) {
        ErrorConsole->Output("Error: Can't put socket into ASYNC mode\n");
    }
    const int received = SetOption(m_handle, SOL_SOCKET, SO_RCVTIMEO, m_receiveTimeout);
    const int sent = SetOption(m_handle, SOL_SOCKET, SO_SNDTIMEO, m_sendTimeout);
    return received != 0 ? received : sent;
}

int32_t kvSocket::ConnectTCP(const char* host, int32_t port)
{
    sockaddr_in6 address{};
    if (!Net_ResolveAddress(host, &address)) {
        return -1;
    }
    address.sin6_port = htons(static_cast<u_short>(port));
    DWORD textLength = sizeof(m_address);
    sockaddr_in6 bare = address;
    bare.sin6_port = 0;
    const int formatted = WSAAddressToStringA(reinterpret_cast<sockaddr*>(&bare), sizeof(bare), nullptr, m_address, &textLength);
    if (formatted != 0) {
        ErrorConsole->Output("Socket WSAAddressToStringA failed\n");
        return formatted;
    }
    m_port = port;
    if (m_handle == INVALID_SOCKET && CreateHandle() != 0 && m_handle == INVALID_SOCKET) {
        return -1;
    }
    if (connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", 0, host, static_cast<unsigned>(code));
            Close();
            return -1;
        }
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(m_handle, &writable);
    FD_SET(m_handle, &failed);
    timeval wait{g_network_connect_timeout / kMillisecondsPerSecond,
                 (g_network_connect_timeout % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond};
    if (select(0, nullptr, &writable, &failed, &wait) != 1) {
        ErrorConsole->Output("Socket(%d): Connection to %s failed (timeout)\n", 0, host);
        Close();
        return -1;
    }
    if (FD_ISSET(m_handle, &failed)) {
        int error = 0;
        int length = sizeof(error);
        if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0) {
            ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", 0, host, static_cast<unsigned>(error));
        } else {
            ErrorConsole->Output("Socket(%d): Connection to %s failed (unknown error)\n", 0, host);
        }
        Close();
        return -1;
    }
    u_long blocking = 0;
    ioctlsocket(m_handle, FIONBIO, &blocking);
    return 0;
}

int32_t kvSocket::Available() const
{
    u_long waiting = 0;
    if (m_handle == INVALID_SOCKET || ioctlsocket(m_handle, FIONREAD, &waiting) != 0) {
        return 0;
    }
    return static_cast<int32_t>(waiting);
}

int32_t kvSocket::Recv(void* buffer, int32_t length, int32_t flags)
{
    SUPPORT_ASSERT(length >= 0);
    return recv(m_handle, static_cast<char*>(buffer), length, flags);
}

int32_t kvSocket::Send(const void* data, int32_t length)
{
    SUPPORT_ASSERT(length >= 0);
    return send(m_handle, static_cast<const char*>(data), length, 0);
}

void kvSocket::Close()
{
    if (m_handle != INVALID_SOCKET) {
        closesocket(m_handle);
        m_handle = INVALID_SOCKET;
    }
}
