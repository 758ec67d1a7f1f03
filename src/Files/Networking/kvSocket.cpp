// The engine socket's Winsock side: creating, connecting, binding, accepting, reading, datagrams, broadcast and multicast groups.
#include "Files/Networking/kvSocket.h"

#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/NetGroup.h"
#include "Files/Networking/NetLog.h"
#include "Files/Networking/WebSocketLink.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

// Wraps one Winsock handle with its options, address texts and buffers. The sockets it creates are
// IPv6 with IPv4 let in as well, so addresses are built as sockaddr_in6 and IPv4 peers appear in
// mapped form. CreateHandle or an accepted handle supplies the socket, after which it either
// connects, with a wait or through PollConnect, or binds and then listens or exchanges datagrams.
// Handles start out non-blocking, and a connect that was waited for switches to blocking at its
// end. Close may be called repeatedly, and the destructor calls it too.
int32_t g_network_connect_timeout = 50000;
// Takes effect only for connects made with ConnectWait::AsScriptsSay; other callers of ConnectTCP
// wait for the outcome whatever this says.
bool g_network_async_connect = false;

namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMicrosecondsPerMillisecond = 1000;
// Text of the last datagram's sender, handed out by RecvFrom until its next call.
constexpr size_t kSenderTextLength = 256;
// One buffer serves all sockets, so a caller that needs the text beyond the next RecvFrom has to
// copy it.
char g_senderText[kSenderTextLength] = {};

// Port of an IPv4 or IPv6 address in host order (0 for other families).
int32_t PortOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return 0;
}

timeval Milliseconds(int32_t milliseconds)
{
    // Splits into whole seconds and the remaining microseconds: 1500 becomes 1 s and 500000 us,
    // and the default connect timeout of 50000 becomes 50 s and 0 us.
    return timeval{milliseconds / kMillisecondsPerSecond, (milliseconds % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond};
}

// One handle in a select block (Winsock's fd_set holds up to 64, enough for one).
void OnlyHandle(fd_set* set, SOCKET handle)
{
    // select overwrites the sets it is given, so they are built afresh for each call.
    FD_ZERO(set);
    FD_SET(handle, set);
}

}  // namespace

kvSocket::kvSocket(int32_t kind, int32_t maxMessageSize)
{
    Reset(kind, maxMessageSize);
}

kvSocket::kvSocket(SOCKET handle, int32_t kind, int32_t maxMessageSize, bool makeReceiveBuffer)
{
    // Reset must come first: it sets the handle to INVALID_SOCKET and would otherwise lose the one
    // passed in.
    Reset(kind, maxMessageSize);
    m_handle = handle;
    SetBlocking(false);
    if (makeReceiveBuffer) {
        m_receive.resize(kAcceptedReceiveBytes);
    }
}

// The WebSocket side is torn down by ReleaseBuffers while the handle is still open, and only then
// is the socket closed. The reply buffer is deleted here because ReleaseBuffers leaves it alone.
kvSocket::~kvSocket()
{
    ReleaseBuffers();
    Close();
    SetWebSocketURL(nullptr);
    delete m_replyBuffer;
}

// Overwrites the handle without closing it, so it is meant for an object that owns no open socket,
// as in the constructors. The timeouts set here are applied to the system socket later, by
// CreateHandle.
void kvSocket::Reset(int32_t kind, int32_t maxMessageSize)
{
    m_handle = INVALID_SOCKET;
    m_kind = kind;
    m_maxMessageSize = maxMessageSize;
    m_clientState = kClientNone;
    m_debugger = m_connectPending = m_webSocketConnectPending = false;
    m_handshakeWanted = m_handshakeExpected = m_handshakeInProgress = false;
    m_reliable = m_raw = m_multicast = m_broadcastSet = false;
    m_handshakeStep = kHandshakeStart;
    m_port = m_otherPort = m_id = 0;
    m_receiveTimeout = m_sendTimeout = kDefaultTimeoutMs;
    m_address[0] = '\0';
    m_blocking = false;
    Net_SetLastResult(0);
}

void kvSocket::SetAddressText(const char* text)
{
    // Null becomes an empty text, and a text longer than the field is cut off but still
    // terminated.
    std::snprintf(m_address, sizeof(m_address), "%s", text != nullptr ? text : "");
}

int32_t kvSocket::SetOption(int level, int name, int value)
{
    // Fits options whose value is an int; SO_LINGER takes a structure and is set directly
    // elsewhere.
    return setsockopt(m_handle, level, name, reinterpret_cast<const char*>(&value), sizeof(value));
}

int32_t kvSocket::SetBlocking(bool blocking)
{
    u_long nonBlocking = blocking ? 0 : 1;
    const int result = ioctlsocket(m_handle, FIONBIO, &nonBlocking);
    // The flag changes only when the system call succeeded, so m_blocking keeps telling the
    // socket's real mode.
    if (result == 0) {
        m_blocking = blocking;
    }
    return result;
}

// Makes the system socket if there is none yet and applies the options; an existing handle is kept
// and only configured. A non-zero result does not mean there is no socket, since a failed option
// returns early with the handle still open. Callers therefore check the handle as well.
int32_t kvSocket::CreateHandle()
{
    if (!Socket_HasSystemSocket(m_kind)) {
        return -1;
    }
    if (m_handle == INVALID_SOCKET) {
        // UDP gets a datagram socket; the other kinds that have a system socket, WebSocket among
        // them, run over a stream.
        m_handle = m_kind == eSocketType_udp ? socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET6, SOCK_STREAM, 0);
        if (m_handle == INVALID_SOCKET) {
            ErrorConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (Socket_IsStreamKind(m_kind)) {
        if (SetOption(IPPROTO_TCP, TCP_NODELAY, 1) != 0) {
            ErrorConsole->Output("Error (0x%8x): Could not set socket option\n", WSAGetLastError());
            return -1;
        }
        // A debugger link drops its connection at once when closed; other sockets close gracefully.
        linger mode{static_cast<u_short>(m_debugger ? 1 : 0), 0};
        if (setsockopt(m_handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&mode), sizeof(mode)) != 0) {
            ErrorConsole->Output("Error (0x%08x): Could not set socket option\n", WSAGetLastError());
            return -1;
        }
    }
    // With this option off, one IPv6 socket also carries IPv4 traffic. It must be set before the
    // socket is bound.
    if (SetOption(IPPROTO_IPV6, IPV6_V6ONLY, 0) != 0) {
        ErrorConsole->Output("Error attempting to set IPV6_V6ONLY\n");
        return -1;
    }
    if (SetBlocking(false) != 0) {
        ErrorConsole->Output("Error: Can't put socket into ASYNC mode\n");
    }
    const int received = SetOption(SOL_SOCKET, SO_RCVTIMEO, m_receiveTimeout);
    const int sent = SetOption(SOL_SOCKET, SO_SNDTIMEO, m_sendTimeout);
    // Both timeouts are attempted, and the receive timeout's failure is reported ahead of the send
    // timeout's.
    return received != 0 ? received : sent;
}

// Resolves the host, starts a non-blocking connect and then either leaves it pending or waits for
// it. A 0 means connected when it waited, but only started when m_connectPending is set; failures
// are negative.
int32_t kvSocket::ConnectTCP(const char* host, int32_t port, ConnectWait wait)
{
    sockaddr_in6 address{};
    if (!Net_ResolveAddress(host, &address)) {
        return -1;
    }
    address.sin6_port = htons(static_cast<u_short>(port));
    // The peer's text as every event names addresses: "127.0.0.1" for an IPv4 peer.
    if (!Net_AddressToText(reinterpret_cast<const sockaddr*>(&address), m_address, sizeof(m_address))) {
        ErrorConsole->Output("Socket WSAAddressToStringA failed\n");
        return -1;
    }
    m_port = port;
    // Gives up only when there is still no handle. If CreateHandle stopped at an option, the open
    // socket is used all the same.
    if (m_handle == INVALID_SOCKET && CreateHandle() != 0 && m_handle == INVALID_SOCKET) {
        return -1;
    }
    // Set here again because a handle that already existed skips CreateHandle, and CreateHandle
    // may also return before reaching these options.
    SetOption(IPPROTO_TCP, TCP_NODELAY, 1);
    // Replaces the linger mode chosen by CreateHandle: from here on, closing this socket drops the
    // connection at once.
    EnableLinger();
    SetOption(IPPROTO_IPV6, IPV6_V6ONLY, 0);
    if (SetBlocking(false) != 0) {
        ErrorConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(WSAGetLastError()));
    }
    if (connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int code = WSAGetLastError();
        // A non-blocking connect normally reports WSAEWOULDBLOCK, meaning it is under way; other
        // codes are real failures and are kept as the last result.
        if (code != WSAEWOULDBLOCK) {
            Net_SetLastResult(code);
            ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", m_id, host, static_cast<unsigned>(code));
            Close();
            return SOCKET_ERROR;
        }
    }
    // Leaves the socket non-blocking and returns before the outcome is known, which PollConnect
    // can then find out.
    if (wait == ConnectWait::AsScriptsSay && g_network_async_connect) {
        m_connectPending = true;
        m_connectResultPosted = false;
        m_connectStart = Time_GetMicroseconds();
        return 0;
    }
    // Winsock reports a finished connect in the write set and a failed one in the exception set,
    // so both have to be watched.
    fd_set writable;
    fd_set failed;
    OnlyHandle(&writable, m_handle);
    OnlyHandle(&failed, m_handle);
    timeval limit = Milliseconds(g_network_connect_timeout);
    // Winsock ignores the first argument. A result of 0 means the time ran out.
    if (select(0, nullptr, &writable, &failed, &limit) != 1) {
        ErrorConsole->Output("Socket(%d): Connection to %s failed (timeout)\n", m_id, host);
        Close();
        return -1;
    }
    if (FD_ISSET(m_handle, &failed)) {
        // The exception set only says that the connect failed; SO_ERROR holds the reason.
        int error = 0;
        int length = sizeof(error);
        if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0) {
            ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", m_id, host, static_cast<unsigned>(error));
        } else {
            ErrorConsole->Output("Socket(%d): Connection to %s failed (unknown error)\n", m_id, host);
        }
        Close();
        return -1;
    }
    // Only a waited connect reaches this point, so it ends up blocking while a pending one does
    // not.
    SetBlocking(true);
    return 0;
}

// Looks once without waiting: 0 while the connect is undecided, 1 when it succeeded, -1 when it
// failed. It neither closes the handle nor clears the pending flag, so acting on the result is up
// to the caller.
int32_t kvSocket::PollConnect()
{
    fd_set writable;
    fd_set failed;
    OnlyHandle(&writable, m_handle);
    OnlyHandle(&failed, m_handle);
    timeval now{0, 0};
    if (select(0, nullptr, &writable, &failed, &now) < 1) {
        return 0;
    }
    if (FD_ISSET(m_handle, &failed)) {
        int error = 0;
        int length = sizeof(error);
        if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0) {
            ErrorConsole->Output("Socket(%d): Connection failed (%u)\n", m_id, static_cast<unsigned>(error));
        } else {
            ErrorConsole->Output("Socket(%d): Connection failed (unknown error)\n", m_id);
        }
        return -1;
    }
    return FD_ISSET(m_handle, &writable) ? 1 : 0;
}

// Tries a plain bind first and asks for address reuse only if that fails. The result is that of
// the last attempt, 0 on success.
int32_t kvSocket::Bind(const sockaddr_in6& address)
{
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    int result = bind(m_handle, at, sizeof(address));
    if (result != 0) {
        ErrorConsole->Output("Error (0x%8x): Can't bind port\n", WSAGetLastError());
        ErrorConsole->Output("Setting SO_REUSEADDR and retrying...");
        SetOption(SOL_SOCKET, SO_REUSEADDR, 1);
        result = bind(m_handle, at, sizeof(address));
        if (result != 0) {
            ErrorConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", WSAGetLastError());
        }
    }
    return result;
}

int32_t kvSocket::Listen(int32_t backlog)
{
    return listen(m_handle, backlog);
}

SOCKET kvSocket::Accept()
{
    int length = sizeof(m_peer);
    // The peer's address lands in this listening socket's m_peer, not in the new client, which
    // learns its own address through ReadPeerName.
    const SOCKET accepted = accept(m_handle, reinterpret_cast<sockaddr*>(&m_peer), &length);
    m_addressLength = length;
    if (accepted == INVALID_SOCKET) {
        Net_LogSocketError();
    }
    return accepted;
}

int32_t kvSocket::Available() const
{
    u_long waiting = 0;
    // A missing handle or a failed query counts as nothing waiting, which lets a loop that reads
    // while bytes remain come to an end.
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
    // The raw result is passed on: SOCKET_ERROR on failure, or a count that can be below length on
    // a non-blocking socket, so callers have to compare it.
    return send(m_handle, static_cast<const char*>(data), length, 0);
}

int32_t kvSocket::RecvFrom(void* buffer, int32_t capacity, int32_t flags, const char** addressText, int32_t* port)
{
    sockaddr_storage sender{};
    int length = sizeof(sender);
    const int received =
        recvfrom(m_handle, static_cast<char*>(buffer), capacity, flags, reinterpret_cast<sockaddr*>(&sender), &length);
    // The sender's text and port are filled in for empty datagrams too, but left untouched on an
    // error, so check the result before using them.
    if (received >= 0) {
        Net_AddressToText(reinterpret_cast<const sockaddr*>(&sender), g_senderText, sizeof(g_senderText));
        *addressText = g_senderText;
        *port = PortOf(sender);
    }
    return received;
}

// Returns 0 when all went out, -1 when the host can't be resolved, -2 when the send failed and -3
// when fewer bytes than asked were sent.
int32_t kvSocket::SendTo(const char* host, int32_t port, const void* data, int32_t length)
{
    sockaddr_in6 address{};
    if (!Net_ResolveAddress(host, &address)) {
        return -1;
    }
    address.sin6_port = htons(static_cast<u_short>(port));
    sockaddr_storage block{};
    // Copied into the larger block because the length given to sendto is that of sockaddr_storage;
    // passing the smaller address with that length would read past its end.
    std::memcpy(&block, &address, sizeof(address));
    const int sent = sendto(m_handle, static_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&block),
                            sizeof(block));
    if (sent == SOCKET_ERROR) {
        Net_LogSocketError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Sends to the IPv4 broadcast address and, with multicast on, to the all-nodes group on each
// link-local interface. The result is that of the last failure, so a negative value does not mean
// that nothing was sent.
int32_t kvSocket::SendBroadcast(int32_t port, const void* data, int32_t length)
{
    int32_t result = 0;
    // The option is enabled once and remembered. If enabling fails, the broadcast is skipped but
    // the multicast part below still runs.
    if (!m_broadcastSet) {
        NetGroupCall enable{NetGroupOp::EnableBroadcast, m_handle, nullptr, nullptr, 0, 0};
        if (Net_GroupCall(enable) != 0) {
            ErrorConsole->Output("Error setting SO_BROADCAST option (%u)\n", static_cast<unsigned>(WSAGetLastError()));
            result = -1;
        } else {
            m_broadcastSet = true;
        }
    }
    if (m_broadcastSet) {
        sockaddr_in everyone{};
        everyone.sin_family = AF_INET;
        everyone.sin_addr.s_addr = INADDR_BROADCAST;
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = htons(static_cast<u_short>(port));
        mapped.sin6_addr.s6_addr[10] = 0xFF;
        mapped.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.sin6_addr.s6_addr[12], &everyone.sin_addr, 4);
        const int sent = Net_GroupCall(NetGroupCall{NetGroupOp::Send, m_handle, &mapped, data, length, 0});
        if (sent == SOCKET_ERROR) {
            ErrorConsole->Output("Error sending broadcast message to 255.255.255.255:%d (%u)\n", port,
                                 static_cast<unsigned>(WSAGetLastError()));
            result = -2;
        } else if (sent < length) {
            result = -3;
        }
    }
    if (m_multicast) {
        // FF02::1 reaches a single link, so the message is sent once per interface index; one that
        // fails doesn't stop the others.
        for (const uint32_t index : Net_LinkLocalInterfaces()) {
            sockaddr_in6 group{};
            Net_AllNodesAddress(index, port, &group);
            if (Net_GroupCall(NetGroupCall{NetGroupOp::Send, m_handle, &group, data, length, 0}) == SOCKET_ERROR) {
                ErrorConsole->Output("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index, port,
                                     static_cast<unsigned>(WSAGetLastError()));
                result = -2;
            }
        }
    }
    return result;
}

int32_t kvSocket::EnableLinger()
{
    // Linger on with zero seconds makes closesocket discard unsent data and reset the connection
    // instead of finishing it in the background.
    linger mode{1, 0};
    const int result = setsockopt(m_handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&mode), sizeof(mode));
    if (result != 0) {
        ErrorConsole->Output("Error (0x%08x): Could not set socket option\n", WSAGetLastError());
    }
    return result;
}

int32_t kvSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs)
{
    // Stored before they are applied, so a handle created later gets them too. If the receive
    // timeout can't be set, the send timeout is remembered but not applied to the current socket.
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
    const int received = SetOption(SOL_SOCKET, SO_RCVTIMEO, m_receiveTimeout);
    if (received != 0) {
        return received;
    }
    return SetOption(SOL_SOCKET, SO_SNDTIMEO, m_sendTimeout);
}

void kvSocket::SetMulticast(bool on)
{
    m_multicast = on;
    if (m_kind == eSocketType_udp) {
        // Turning multicast off passes an empty set, which leaves every joined group. Other kinds
        // only record the flag.
        UpdateMulticastGroups(on ? Net_LinkLocalInterfaces() : std::set<uint32_t>());
    }
}

// Brings the joined groups in line with the wanted interfaces by leaving first and joining second.
// With 3 and 5 joined and 5 and 7 wanted, it leaves 3, keeps 5 and joins 7.
void kvSocket::UpdateMulticastGroups(const std::set<uint32_t>& wanted)
{
    for (auto at = m_joined.begin(); at != m_joined.end();) {
        const uint32_t index = *at;
        if (wanted.count(index) != 0) {
            ++at;
            continue;
        }
        if (Net_GroupCall(NetGroupCall{NetGroupOp::Leave, m_handle, nullptr, nullptr, 0, index}) != 0) {
            ErrorConsole->Output("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", m_id, index,
                                 static_cast<unsigned>(WSAGetLastError()));
        }
        // Forgotten even when leaving failed, so the same leave is not tried again. erase returns
        // the next position, which keeps the loop's iterator valid.
        at = m_joined.erase(at);
    }
    for (const uint32_t index : wanted) {
        if (m_joined.count(index) != 0) {
            continue;
        }
        if (Net_GroupCall(NetGroupCall{NetGroupOp::Join, m_handle, nullptr, nullptr, 0, index}) != 0) {
            ErrorConsole->Output("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", m_id, index,
                                 static_cast<unsigned>(WSAGetLastError()));
        } else {
            // Recorded only after a successful join, so a failed one is tried again on the next
            // update.
            m_joined.insert(index);
        }
    }
}

void kvSocket::ReadPeerName()
{
    sockaddr_storage peer{};
    int length = sizeof(peer);
    // On failure the address text and port keep their earlier values.
    if (getpeername(m_handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return;
    }
    // The numeric text as every event gives addresses: a mapped IPv4 peer as its dotted quad.
    Net_AddressToText(reinterpret_cast<const sockaddr*>(&peer), m_address, sizeof(m_address));
    m_otherPort = PortOf(peer);
}

// Asks the system rather than using m_port, so it also gives the port picked when binding to port
// 0. Returns 0 without a handle or when the query fails.
int32_t kvSocket::LocalPort() const
{
    sockaddr_storage local{};
    int length = sizeof(local);
    if (m_handle == INVALID_SOCKET || getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return PortOf(local);
}

void kvSocket::Close()
{
    if (m_handle != INVALID_SOCKET) {
        closesocket(m_handle);
        m_handle = INVALID_SOCKET;
    }
    // Bytes still waiting to be sent are discarded with the connection. The start offset is reset
    // together with them, as it would otherwise point into an emptied buffer.
    m_unsent.clear();
    m_unsentStart = 0;
    m_blocking = false;
}

void kvSocket::ReleaseBuffers()
{
    WebSocket_DestroyClient(*this);
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    std::vector<uint8_t>().swap(m_receive);
    std::vector<uint8_t>().swap(m_messageCopy);
    std::vector<uint8_t>().swap(m_webSocketReassembly);
    m_webSocketReassembled = 0;
    m_webSocketProtocol.clear();
}

void kvSocket::MakeReplyBuffer(int32_t size)
{
    // An earlier reply buffer is destroyed, so pointers to it must not be kept across this call;
    // deleting null on first use does nothing.
    delete m_replyBuffer;
    m_replyBuffer = new IBuffer(size, buffer_grow, 1);
}
