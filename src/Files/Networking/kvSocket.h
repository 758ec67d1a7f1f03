// The engine socket: one Winsock socket (IPv6, dual stack) with its kind, peer text and port.
#pragma once

#include <cstdint>

#include <winsock2.h>
#include <ws2tcpip.h>

// Socket kinds a script chooses; only TCP streams exist so far.
constexpr int32_t eSocketType_tcp = 0;

// Message limit of sockets that scripts create (64 MiB).
constexpr int32_t kSocketScriptMessageLimit = 0x4000000;

// Winsock 2.2 once per run; later calls do nothing. Always 0 (a failure is logged).
int32_t Net_Startup();

// The host's address as one IPv6 socket address ("localhost" means 127.0.0.1; IPv4 answers win and
// become IPv4-mapped addresses). False when it does not resolve.
bool Net_ResolveAddress(const char* host, sockaddr_in6* out);

class kvSocket {
public:
    kvSocket(int32_t kind, int32_t maxMessageSize);
    ~kvSocket();
    kvSocket(const kvSocket&) = delete;
    kvSocket& operator=(const kvSocket&) = delete;

    // Handle none, states cleared, time-outs back to their defaults.
    void Reset(int32_t kind, int32_t maxMessageSize);
    // The system socket (stream kinds: no delay, no linger; dual stack; non-blocking): 0 or negative.
    int32_t CreateHandle();
    // Connects and waits (bounded by g_network_connect_timeout); 0 on success, negative on failure
    // (the handle is then closed). A connected socket is left in blocking mode.
    int32_t ConnectTCP(const char* host, int32_t port);
    // Bytes waiting to be read (0 on error).
    int32_t Available() const;
    int32_t Recv(void* buffer, int32_t length, int32_t flags);
    int32_t Send(const void* data, int32_t length);
    void Close();

    SOCKET handle() const { return m_handle; }
    int32_t kind() const { return m_kind; }
    int32_t port() const { return m_port; }
    const char* addressText() const { return m_address; }

private:
    static constexpr int32_t kAddressTextLength = 64;
    // Receive and send time-outs in milliseconds until changed.
    static constexpr int32_t kDefaultTimeoutMs = 120;

    SOCKET m_handle = INVALID_SOCKET;
    int32_t m_kind = eSocketType_tcp;
    int32_t m_maxMessageSize = 0;
    int32_t m_port = 0;
    int32_t m_receiveTimeout = kDefaultTimeoutMs;
    int32_t m_sendTimeout = kDefaultTimeoutMs;
    char m_address[kAddressTextLength] = {};
};

// Milliseconds a waiting connect may take (50 s until changed).
extern int32_t g_network_connect_timeout;
