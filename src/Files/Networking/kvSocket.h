// The engine socket: one Winsock socket (IPv6, dual stack) with its kind, peer, connect and handshake progress, the framing's buffers and its limits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Files/Networking/NetAddress.h"
#include "Files/Networking/NetProtocol.h"

class IBuffer;
class kvServer;
class WebSocketClient;
struct WebSocketURL;

// Milliseconds a connect and each handshake step may take (50 s until changed).
extern int32_t g_network_connect_timeout;
// Whether script connects return at once and finish frame by frame (network_set_config option 1).
extern bool g_network_async_connect;

class kvSocket {
public:
    // Whether a connect waits for the connection: as the script setting says, or always (the runner's
    // own links, whatever the scripts set).
    enum class ConnectWait { AsScriptsSay, Always };

    kvSocket(int32_t kind, int32_t maxMessageSize);
    // A socket a server accepted, with a 4,096-byte receive buffer when asked.
    kvSocket(SOCKET handle, int32_t kind, int32_t maxMessageSize, bool makeReceiveBuffer);
    ~kvSocket();
    kvSocket(const kvSocket&) = delete;
    kvSocket& operator=(const kvSocket&) = delete;

    // ---- The system socket ----

    // Handle none, flags and states cleared, time-outs back to their defaults; also clears the last result.
    void Reset(int32_t kind, int32_t maxMessageSize);
    // The system socket (stream kinds: no delay, linger as a debugger link wants; dual stack;
    // non-blocking; the time-outs): 0 or negative. Kinds without a system socket give -1.
    int32_t CreateHandle();
    // Connects to the host; 0 when connected or pending, negative on failure (the handle is then
    // closed). A waiting connect is bounded by g_network_connect_timeout and leaves the socket
    // blocking; otherwise the connect is pending until ProcessConnect finishes it.
    int32_t ConnectTCP(const char* host, int32_t port, ConnectWait wait = ConnectWait::AsScriptsSay);
    // The pending connect: 1 connected, 0 not yet, -1 failed.
    int32_t PollConnect();
    // bind(), once more with SO_REUSEADDR after a failure; the last bind's result.
    int32_t Bind(const sockaddr_in6& address);
    int32_t Listen(int32_t backlog);
    // accept() into the peer block; INVALID_SOCKET (logged) on failure.
    SOCKET Accept();
    // Bytes waiting to be read (FIONREAD; 0 on error).
    int32_t Available() const;
    int32_t Recv(void* buffer, int32_t length, int32_t flags);
    int32_t Send(const void* data, int32_t length);
    // recvfrom(): the bytes, or negative. The sender's address text (valid until the next call) and
    // its port go to the outputs.
    int32_t RecvFrom(void* buffer, int32_t capacity, int32_t flags, const char** addressText, int32_t* port);
    // 0 sent, -1 host not resolved, -2 send error, -3 short send. The host is resolved on every call.
    int32_t SendTo(const char* host, int32_t port, const void* data, int32_t length);
    // To the IPv4 broadcast address and, with multicast on, to FF02::1 on every link-local interface:
    // 0, or -1 (SO_BROADCAST refused), -2 (a send failed), -3 (short send).
    int32_t SendBroadcast(int32_t port, const void* data, int32_t length);
    // SO_LINGER on with time 0: 0 or the setsockopt result.
    int32_t EnableLinger();
    // Stores and applies SO_RCVTIMEO then SO_SNDTIMEO: 0 or the first failing result.
    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    // The multicast flag; UDP sockets join FF02::1 on the link-local interfaces (or leave it).
    void SetMulticast(bool on);
    // Leaves the groups of interfaces not wanted and joins the wanted ones not joined yet.
    void UpdateMulticastGroups(const std::set<uint32_t>& wanted);
    // The peer's numeric address text and its port (as the other port).
    void ReadPeerName();
    // The port the handle is bound to (0 without one).
    int32_t LocalPort() const;
    void Close();
    // The WebSocket client and the receive, message and reassembly buffers and protocol text go.
    void ReleaseBuffers();

    // ---- Connecting, the handshake and framing ----

    // network_connect and its variants: the connect, then (unless asynchronous) the handshake when
    // asked. 0, or negative on failure.
    int32_t ConnectWrap(const char* hostOrUrl, int32_t port, bool handshake);
    // Once per frame: finishes a pending connect and handshake and posts the connect-result event.
    void ProcessConnect();
    // One attempt of the client handshake: 0 failed, 1 still going, 2 done.
    int32_t ProcessTDSHandshake();
    // n bytes when all are there: 0 failed, 1 not yet, 2 done.
    int32_t ReadExact(uint8_t* buffer, int32_t n);
    // Takes the next message out of [*position, *end) and moves the position past it. Kept bytes of
    // an earlier read go first: the range may then move into the leftover buffer.
    bool UnpackTDS(const uint8_t** position, const uint8_t** end, const uint8_t** message, int64_t* length);
    // Keeps an unconsumed tail for the next read (bytes may lie in the leftover buffer itself).
    void StoreLeftover(const uint8_t* bytes, int64_t length);
    // Reads what is waiting and hands each message to the server (when given) or delivers it. A
    // server's clients, and sockets the frame's probe found readable, are read without asking how
    // much waits. False when nothing could be read: the peer closed, or nothing is waiting.
    bool ProcessStream(kvServer* server, bool readable = false);
    // Reads every waiting datagram and delivers each.
    void ProcessDatagrams();
    // Posts the data event with a new buffer holding the bytes.
    void DeliverMessage(int64_t length, const uint8_t* bytes, int32_t messageType);
    // Header and payload in one send; the frame's length, or negative on a send error.
    int32_t SendPacket(const void* payload, int64_t length);
    // A WebSocket message (framed: behind a frame header): the payload length, or -1.
    int32_t SendWS(const void* payload, int64_t length, bool framed, bool text);
    // A datagram (framed: behind a frame header): the bytes handed over, or SendTo's negative result.
    int32_t SendToFramed(const char* host, int32_t port, const void* payload, int64_t length, bool framed);

    // ---- The server side of WebSocket ----

    // Takes the next complete WebSocket message out of a server's client's bytes in
    // [*position, *end), answering pings and skipping what is over the message limit; before the
    // upgrade all new bytes are one message. Kept bytes of an earlier read go first: the range may
    // then move into the decoder's own buffer. False when no message is complete.
    bool DecodeWebSocketFrames(uint8_t** position, uint8_t** end, const uint8_t** message, int64_t* length, bool* text);
    // Keeps bytes for the decoder's next call (an upgrade request not complete yet, or what followed it).
    void KeepWebSocketBytes(const uint8_t* bytes, int64_t length);
    // One unmasked frame to the peer, in the stream's order: the payload length, or -1.
    int32_t SendWebSocketFrame(uint8_t opcode, const uint8_t* payload, int64_t length);

    // ---- The stream's own order ----

    // Sends the bytes after any unsent tail; what the system does not take now stays with the socket
    // and goes first in later sends and flushes, so the peer's stream keeps its order. The length
    // when sent or kept, negative on a send error.
    int32_t SendInOrder(const void* data, int64_t length);
    // A raw send: as send() when nothing waits before it, else kept behind the unsent tail.
    int32_t SendRaw(const void* data, int64_t length);
    // Sends what the unsent tail can without waiting; false on a send error.
    bool FlushUnsent();
    bool HasUnsent() const { return m_unsentStart < m_unsent.size(); }
    // Microseconds (Time_GetMicroseconds) since which the unsent tail has not shrunk (0 without one).
    int64_t unsentStalledSince() const { return HasUnsent() ? m_unsentSince : 0; }

    // ---- State ----

    SOCKET handle() const { return m_handle; }
    int32_t kind() const { return m_kind; }
    int32_t id() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t port() const { return m_port; }
    void SetPort(int32_t port) { m_port = port; }
    int32_t otherPort() const { return m_otherPort; }
    void SetOtherPort(int32_t port) { m_otherPort = port; }
    const char* addressText() const { return m_address; }
    void SetAddressText(const char* text);
    int32_t maxMessageSize() const { return m_maxMessageSize; }
    void SetMaxMessageSize(int32_t size) { m_maxMessageSize = size; }
    int32_t clientState() const { return m_clientState; }
    void SetClientState(int32_t state) { m_clientState = state; }
    kvServer* server() const { return m_server; }
    void SetServer(kvServer* server) { m_server = server; }
    bool isDebugger() const { return m_debugger; }
    void SetDebugger(bool debugger) { m_debugger = debugger; }
    bool isRaw() const { return m_raw; }
    void SetRaw(bool raw) { m_raw = raw; }
    // Whether a connect runs the handshake (and the handshake is expected).
    void SetHandshake(bool wanted) { m_handshakeWanted = m_handshakeExpected = wanted; }
    bool isReliable() const { return m_reliable; }
    void SetReliable(bool reliable) { m_reliable = reliable; }
    bool isMulticast() const { return m_multicast; }
    bool isHandshaking() const { return m_handshakeInProgress; }
    bool isConnecting() const { return m_connectPending || m_webSocketConnectPending || m_handshakeInProgress; }
    bool hasReceiveBuffer() const { return !m_receive.empty(); }
    void SetReceiveCapacity(size_t bytes) { m_receive.resize(bytes); }
    // Bytes the receive buffer holds room for (the debugger leaves them out of the game's memory).
    size_t receiveCapacity() const { return m_receive.capacity(); }
    // Bytes the queue of sends the system has not taken yet holds room for.
    size_t unsentCapacity() const { return m_unsent.capacity(); }
    IBuffer* replyBuffer() const { return m_replyBuffer; }
    // A grow buffer of the size for the replies of a debugger link or a datagram server.
    void MakeReplyBuffer(int32_t size);
    const std::string& webSocketProtocol() const { return m_webSocketProtocol; }
    void SetWebSocketProtocol(const char* protocol) { m_webSocketProtocol = protocol != nullptr ? protocol : ""; }
    const std::set<uint32_t>& joinedInterfaces() const { return m_joined; }
    WebSocketClient* webSocketClient() const { return m_webSocketClient; }
    void SetWebSocketClient(WebSocketClient* client) { m_webSocketClient = client; }
    void SetWebSocketConnectPending(bool pending) { m_webSocketConnectPending = pending; }
    int64_t connectStart() const { return m_connectStart; }
    WebSocketURL* webSocketURL() const { return m_webSocketUrl; }
    // Takes the parsed URL over (the previous one is freed).
    void SetWebSocketURL(WebSocketURL* url);

private:
    static constexpr int32_t kAddressTextLength = 64;
    // Receive and send time-outs in milliseconds until changed.
    static constexpr int32_t kDefaultTimeoutMs = 120;

    // What the unpacker found at a position.
    enum class FrameRead { Message, Skipped, Incomplete, Discarding, Malformed };
    // The receive buffer of an accepted client until its messages need more.
    static constexpr size_t kAcceptedReceiveBytes = 4096;

    int32_t SetOption(int level, int name, int value);
    int32_t SetBlocking(bool blocking);
    // Posts the connect result of an asynchronous connect (exactly once per connect).
    void PostConnectResult(bool succeeded);
    // The connect (or the WebSocket connect) is up: the handshake starts, or the success is posted.
    void Connected();
    // The asynchronous connect failed: client and handle go, the failure is posted.
    void FailConnect();
    // The client's 16-byte answer to the greeting; false when it could not be sent.
    bool SendAnswer();
    // Logs the step's time-out text when the step has run longer than the connect time-out.
    bool HandshakeOverdue(const char* format);
    // The waits of a synchronous handshake: servers of this program are served between attempts.
    int32_t RunHandshakeSynchronously();
    // One frame or debugger packet at *at.
    FrameRead TakeFrame(const uint8_t** at, const uint8_t* end, const uint8_t** message, int64_t* length);
    // Reads into the receive buffer what FIONREAD says is waiting; the bytes read.
    size_t ReadWaiting();
    // Reads a socket select found readable, without asking first; the bytes read (0 when there were
    // none after all), or -1 when the peer closed before sending any.
    int64_t ReadReady();
    // Every message of the bytes to the server (when given) or to DeliverMessage.
    void UnpackAndHandOn(kvServer* server, const uint8_t* start, const uint8_t* end, int32_t messageType);
    void HandOn(kvServer* server, const uint8_t* message, int64_t length, int32_t messageType);
    // A client socket's received WebSocket messages, each unpacked once; false without a client.
    bool ProcessWebSocketMessages(kvServer* server);
    // Builds header and payload in the send scratch buffer; the frame's length, or -1 when too long.
    int64_t FrameInScratch(const void* payload, int64_t length);
    // Appends bytes (which may lie in the block itself) behind the block's first used bytes.
    static void AppendBytes(std::vector<uint8_t>& block, size_t& used, const uint8_t* bytes, size_t length);
    // Makes bytes (which may lie in the block itself) the block's only used bytes.
    static void KeepTail(std::vector<uint8_t>& block, size_t& used, const uint8_t* bytes, size_t length);
    // Passes over what is left of a message being discarded at the front of [at, last).
    template <typename Byte>
    static void SkipDiscarded(int64_t& discard, Byte*& at, Byte* last)
    {
        if (discard > 0) {
            const int64_t skipped = std::min<int64_t>(discard, last - at);
            at += skipped;
            discard -= skipped;
        }
    }
    // The kept bytes of the block come first: [at, last) moves behind them, and becomes the block's
    // bytes, which no longer count as kept.
    template <typename Byte>
    static void JoinLeftover(std::vector<uint8_t>& block, size_t& kept, Byte*& at, Byte*& last)
    {
        size_t used = kept;
        AppendBytes(block, used, at, static_cast<size_t>(last - at));
        at = block.data();
        last = at + used;
        kept = 0;
    }
    // What the frame decoder found at a position.
    enum class WebSocketRead { Message, Consumed, Incomplete, Stop };
    WebSocketRead DecodeFrame(uint8_t** at, uint8_t* end, const uint8_t** message, int64_t* length, bool* text);
    // A data frame's payload: a message of its own, or a piece of the message being reassembled.
    WebSocketRead TakeData(uint8_t opcode, bool final, uint8_t* payload, int64_t length, const uint8_t** message,
                           int64_t* messageLength, bool* text);
    // send() that does not wait: a blocking socket becomes non-blocking for good.
    int SendNow(const uint8_t* bytes, int32_t length);
    void KeepUnsent(const uint8_t* bytes, size_t length);

    SOCKET m_handle = INVALID_SOCKET;
    int32_t m_kind = eSocketType_tcp;
    int32_t m_addressLength = 0;
    sockaddr_storage m_peer{};
    int32_t m_clientState = kClientNone;
    bool m_debugger = false;
    bool m_connectPending = false;
    bool m_webSocketConnectPending = false;
    bool m_handshakeWanted = false;
    bool m_handshakeExpected = false;
    bool m_handshakeInProgress = false;
    bool m_reliable = false;
    bool m_raw = false;
    bool m_multicast = false;
    bool m_broadcastSet = false;
    int32_t m_handshakeStep = kHandshakeStart;
    int64_t m_handshakeStart = 0;
    int64_t m_connectStart = 0;
    IBuffer* m_replyBuffer = nullptr;
    std::vector<uint8_t> m_receive;
    std::vector<uint8_t> m_sendScratch;
    std::vector<uint8_t> m_messageCopy;
    std::vector<uint8_t> m_leftover;
    size_t m_leftoverUsed = 0;
    int64_t m_discard = 0;
    std::vector<uint8_t> m_webSocketLeftover;
    size_t m_webSocketLeftoverUsed = 0;
    int64_t m_webSocketDiscard = 0;
    int32_t m_id = 0;
    char m_address[kAddressTextLength] = {};
    int32_t m_port = 0;
    int32_t m_otherPort = 0;
    int32_t m_receiveTimeout = kDefaultTimeoutMs;
    int32_t m_sendTimeout = kDefaultTimeoutMs;
    std::string m_webSocketProtocol;
    int32_t m_maxMessageSize = 0;
    WebSocketURL* m_webSocketUrl = nullptr;
    WebSocketClient* m_webSocketClient = nullptr;
    kvServer* m_server = nullptr;
    std::vector<uint8_t> m_webSocketReassembly;
    size_t m_webSocketReassembled = 0;
    bool m_webSocketText = false;
    // A data message over the limit is being skipped up to its final frame.
    bool m_webSocketSkipping = false;
    // The server side's frames (pongs, messages) are built here: sends hand in bytes that may lie in
    // the send scratch buffer.
    std::vector<uint8_t> m_frameScratch;
    std::set<uint32_t> m_joined;
    // Bytes of sends the system has not taken yet, from m_unsentStart on.
    std::vector<uint8_t> m_unsent;
    size_t m_unsentStart = 0;
    // When the tail last came or last shrank.
    int64_t m_unsentSince = 0;
    // Set by a waiting connect (the socket is then blocking) until the first ordered send.
    bool m_blocking = false;
    // Whether the current asynchronous connect has posted its result.
    bool m_connectResultPosted = true;
};
