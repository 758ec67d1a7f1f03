// The engine socket's protocol side: connecting with the handshake, the unpacker that cuts streams and datagrams into messages, delivery as events, and sends that keep the stream in order.
#include "Files/Networking/kvSocket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/NetLog.h"
#include "Files/Networking/NetworkEvents.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/WebSocketLink.h"
#include "Files/Networking/kvServer.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

namespace {

constexpr int64_t kMicrosecondsPerMillisecond = 1000;
// A synchronous handshake waits this long for the peer's bytes between attempts: no spinning, and
// servers of this program (served between the waits) answer within a few of them.
constexpr int32_t kHandshakeWaitMs = 10;
// A synchronous handshake over WebSocket looks for the client's next message this often.
constexpr int32_t kWebSocketWaitMs = 1;
// A stream read that finds more waiting than the buffer holds grows it by the shortfall and this.
constexpr size_t kStreamGrowth = 16384;
// Datagram buffers hold the largest datagram (65,507 bytes) whole.
constexpr size_t kDatagramMinimumBytes = 65536;
// Datagrams one socket reads per frame at most: a flood cannot hold the frame.
constexpr int32_t kDatagramsPerPass = 4096;

// Blocks for at most the given time. Winsock ignores the first argument of select. A time-out (0)
// and a select error (negative) both come out as false, so the caller simply makes its next
// attempt.
bool WaitReadable(SOCKET handle, int32_t milliseconds)
{
    if (handle == INVALID_SOCKET) {
        return false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    // The whole wait goes into the microseconds field: 10 ms becomes {0, 10000}. This form suits
    // waits under a second.
    timeval wait{0, milliseconds * static_cast<long>(kMicrosecondsPerMillisecond)};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

// Codes that mean "nothing moved, try later" rather than a broken connection. A socket with
// SO_RCVTIMEO or SO_SNDTIMEO reports WSAETIMEDOUT where a non-blocking one reports WSAEWOULDBLOCK.
bool WouldWait(int code)
{
    return code == WSAEWOULDBLOCK || code == WSAETIMEDOUT;
}

}  // namespace

// ---- Connecting ----

int32_t kvSocket::ConnectWrap(const char* hostOrUrl, int32_t port, bool handshake)
{
    const bool webSocket = Socket_IsWebSocketKind(m_kind);
    m_handshakeWanted = handshake;
    m_handshakeExpected = handshake;
    // Taken before the connect begins, as ProcessConnect measures the whole pending time from
    // here.
    m_connectStart = Time_GetMicroseconds();
    if (webSocket) {
        if (WebSocket_StartClient(*this, hostOrUrl, port) != 0) {
            return -1;
        }
    } else {
        const int32_t result = ConnectTCP(hostOrUrl, port);
        if (result != 0) {
            ErrorConsole->Output("Socket ConnectWrap failed error:%d\n", result);
            // A positive result is turned into -1, so callers can test for a negative value alone.
            return result > 0 ? -1 : result;
        }
    }
    if (g_network_async_connect) {
        DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                             handshake ? 1 : 0, m_id);
        // Arms PostConnectResult for this connect. Synchronous connects leave the flag set: they
        // report through the return value, and posting an event for them would trip the assertion.
        m_connectResultPosted = false;
        return 0;
    }
    if (webSocket) {
        DebugConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_id, hostOrUrl);
        const bool connected = WebSocket_WaitForClient(*this);
        // The wait has settled the connect either way. Left set, the flag would make
        // ProcessConnect handle the same connect again and post a result for it.
        m_webSocketConnectPending = false;
        if (!connected) {
            WebSocket_DestroyClient(*this);
            return -1;
        }
    }
    // This path never sets m_handshakeInProgress, so ProcessConnect does not drive the same
    // handshake as well.
    if (handshake) {
        return RunHandshakeSynchronously();
    }
    DebugConsole->Output("Socket(%d): Synchronous connection completed\n", m_id);
    return 0;
}

int32_t kvSocket::RunHandshakeSynchronously()
{
    // A socket may connect more than once: start over rather than at the step where an earlier
    // handshake ended.
    m_handshakeStep = kHandshakeStart;
    // The loop ends because ProcessTDSHandshake returns 0 once a step has run past the connect
    // time-out. The first attempt only starts the clock, so servers are served and one wait passes
    // before the first read.
    for (;;) {
        const int32_t step = ProcessTDSHandshake();
        if (step == 2) {
            DebugConsole->Output("Socket(%d): Synchronous connection completed\n", m_id);
            return 0;
        }
        if (step == 0) {
            WebSocket_DestroyClient(*this);
            Close();
            return -1;
        }
        // The peer may be a server of this same program. This loop holds up the frame that would
        // normally serve it, so without this call its greeting would not come and the handshake
        // would time out.
        Network_ProcessServers();
        if (m_handle != INVALID_SOCKET) {
            WaitReadable(m_handle, kHandshakeWaitMs);
        } else {
            // A WebSocket client's messages come from WinHTTP's threads.
            Sleep(kWebSocketWaitMs);
        }
    }
}

void kvSocket::PostConnectResult(bool succeeded)
{
    // Each asynchronous connect gets one result. The flag is set before the event goes out, and a
    // second post for the same connect stops here.
    SUPPORT_ASSERT(!m_connectResultPosted);
    m_connectResultPosted = true;
    NetworkEvent_ConnectResult(m_id, succeeded);
}

// Only changes state and reads nothing. ProcessConnect reaches its handshake section later in the
// same call, so the first attempt follows at once.
void kvSocket::Connected()
{
    if (m_handshakeWanted) {
        m_handshakeStep = kHandshakeStart;
        m_handshakeInProgress = true;
    } else {
        PostConnectResult(true);
    }
}

// For a failure during the handshake, when the link may be a plain handle or a WebSocket client:
// both are taken down before the event is posted.
void kvSocket::FailConnect()
{
    WebSocket_DestroyClient(*this);
    m_webSocketConnectPending = false;
    Close();
    m_handshakeInProgress = false;
    PostConnectResult(false);
}

// Three stages in order: system connect, WebSocket connect, handshake. A stage still pending
// returns early; a finished one falls through, so a connect that comes up can start its handshake
// in the same frame.
void kvSocket::ProcessConnect()
{
    const int64_t now = Time_GetMicroseconds();
    // Widened before multiplying: above 2,147,483 ms the product in microseconds no longer fits 32
    // bits.
    const int64_t limit = static_cast<int64_t>(g_network_connect_timeout) * kMicrosecondsPerMillisecond;
    // Looked at only while a connect is still pending. One found to be up counts as a success even
    // when it is late.
    const bool overdue = now - m_connectStart > limit;
    if (m_connectPending) {
        const int32_t state = PollConnect();
        if (state == 0) {
            if (overdue) {
                ErrorConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_id,
                                     static_cast<long long>(m_connectStart), static_cast<long long>(now));
                m_connectPending = false;
                Close();
                PostConnectResult(false);
            }
            return;
        }
        m_connectPending = false;
        if (state < 0) {
            // The handle goes before the event is posted, so the socket is already closed when the
            // failure is announced.
            Close();
            PostConnectResult(false);
            return;
        }
        Connected();
    }
    if (m_webSocketConnectPending) {
        const int32_t state = WebSocket_ClientState(*this);
        if (state == kWebSocketConnecting) {
            if (overdue) {
                ErrorConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_id,
                                     static_cast<long long>(m_connectStart), static_cast<long long>(now));
                WebSocket_DestroyClient(*this);
                m_webSocketConnectPending = false;
                PostConnectResult(false);
            }
            return;
        }
        m_webSocketConnectPending = false;
        if (state == kWebSocketFailed) {
            WebSocket_DestroyClient(*this);
            PostConnectResult(false);
            return;
        }
        Connected();
    }
    // The handshake does not use the limit above: each step has its own clock in m_handshakeStart.
    // With 50 s set, the connect, the greeting and the acceptance may take 50 s each, about 150 s
    // in all.
    if (m_handshakeInProgress) {
        const int32_t step = ProcessTDSHandshake();
        if (step == 2) {
            // Cleared before the event is posted, so isConnecting() no longer counts the handshake
            // when the success is announced.
            m_handshakeInProgress = false;
            PostConnectResult(true);
        } else if (step == 0) {
            FailConnect();
        }
    }
}

// ---- The client handshake ----

bool kvSocket::SendAnswer()
{
    // Zeroed first: three words fill bytes 0 to 11, and the rest of the 16-byte answer goes out as
    // zeros.
    uint8_t answer[kHandshakeAnswerBytes] = {};
    Net_WriteWord(answer, kHandshakeSignatureA);
    Net_WriteWord(answer + 4, kHandshakeSignatureB);
    Net_WriteWord(answer + 8, kHandshakeAnswerBytes);
    if (Socket_IsWebSocketKind(m_kind)) {
        // The last argument marks the message as binary, not text.
        return WebSocket_SendMessage(*this, answer, sizeof(answer), false) >= 0;
    }
    // Bytes kept behind an unsent tail count as success too, so true does not mean the answer has
    // left the machine.
    return SendInOrder(answer, sizeof(answer)) >= 0;
}

// The format must take an int and then two 64-bit values: the socket id, the step's start and the
// present time. A step that has run exactly as long as the limit is not overdue yet.
bool kvSocket::HandshakeOverdue(const char* format)
{
    const int64_t now = Time_GetMicroseconds();
    if (now - m_handshakeStart <= static_cast<int64_t>(g_network_connect_timeout) * kMicrosecondsPerMillisecond) {
        return false;
    }
    ErrorConsole->Output(format, m_id, static_cast<long long>(m_handshakeStart), static_cast<long long>(now));
    return true;
}

// A state machine that moves at most one step per call and does not wait for bytes. The step and
// its start time live in the socket, so the frame's ProcessConnect and the synchronous loop can
// both drive it.
int32_t kvSocket::ProcessTDSHandshake()
{
    if (m_handshakeStep == kHandshakeStart) {
        m_handshakeStart = Time_GetMicroseconds();
        if (!m_handshakeExpected) {
            ErrorConsole->Output("ProcessTDSHandshake shouldn't happen %d\n", m_id);
            // Without an expected handshake there is nothing to exchange: the caller sees it as
            // done and the connection goes ahead.
            return 2;
        }
        DebugConsole->Output("Starting TDS handshake for socket(%d) at t=%lld\n", m_id,
                             static_cast<long long>(m_handshakeStart));
        m_handshakeStep = kHandshakeAwaitGreeting;
        return 1;
    }
    if (m_handshakeStep == kHandshakeAwaitGreeting) {
        uint8_t greeting[kHandshakeGreetingBytes];
        // Nothing is taken until the whole greeting is there, so the local array can be thrown
        // away between attempts without losing bytes.
        const int32_t read = ReadExact(greeting, kHandshakeGreetingBytes);
        // The order of the tests matters: the answer goes out only after a complete and matching
        // greeting. If it cannot be sent, read is still 2 and the failure branch below is taken,
        // as for a wrong greeting or a failed read.
        if (read == 2 && std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingBytes) == 0 && SendAnswer()) {
            DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", m_id);
            // The next step gets a full time limit of its own, which also keeps the overdue check
            // below from firing right after this success.
            m_handshakeStart = Time_GetMicroseconds();
            m_handshakeStep = kHandshakeAwaitAcceptance;
        } else if (read != 1) {
            ErrorConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_id);
            return 0;
        }
        return HandshakeOverdue("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n") ? 0 : 1;
    }
    SUPPORT_ASSERT(m_handshakeStep == kHandshakeAwaitAcceptance);
    uint8_t acceptance[kHandshakeAcceptanceBytes];
    const int32_t read = ReadExact(acceptance, kHandshakeAcceptanceBytes);
    // A complete acceptance with wrong words logs its values and falls through: read is 2, not 1,
    // so the next test reports the failure.
    if (read == 2) {
        const uint32_t first = Net_ReadWord(acceptance);
        const uint32_t second = Net_ReadWord(acceptance + 4);
        const uint32_t size = Net_ReadWord(acceptance + 8);
        if (first == kHandshakeSignatureC && second == kHandshakeSignatureD && size == kHandshakeAcceptanceBytes) {
            DebugConsole->Output("ProcessTDSHandshakeData2 returning true %d\n", m_id);
            DebugConsole->Output("Socket(%d): Handshake completed.\n", m_id);
            return 2;
        }
        ErrorConsole->Output("ProcessTDSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(first),
                             static_cast<int>(second), static_cast<int>(size));
    }
    if (read != 1) {
        ErrorConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_id);
        return 0;
    }
    return HandshakeOverdue("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n") ? 0 : 1;
}

int32_t kvSocket::ReadExact(uint8_t* buffer, int32_t n)
{
    if (Socket_IsWebSocketKind(m_kind)) {
        return WebSocket_ReadExact(*this, buffer, n);
    }
    // Asked first because a receive could return part of the n bytes, and these would be lost to
    // the next attempt. A peer that has closed shows no waiting bytes either, so here it looks
    // like a slow one until the step's time limit ends it.
    if (Available() < n) {
        return 1;
    }
    return Recv(buffer, n, 0) == n ? 2 : 0;
}

// ---- Unpacking ----

void kvSocket::AppendBytes(std::vector<uint8_t>& block, size_t& used, const uint8_t* bytes, size_t length)
{
    // An empty range may come with a null pointer: leave before any pointer is compared or copied.
    if (length == 0) {
        return;
    }
    // The bytes may lie in the block itself: keep their place as an offset across the growth.
    const bool inside = !block.empty() && bytes >= block.data() && bytes < block.data() + block.size();
    // The offset outlives the resize below, which may move the block and leave the caller's
    // pointer dangling.
    const size_t offset = inside ? static_cast<size_t>(bytes - block.data()) : 0;
    if (block.size() < used + length) {
        // At least doubling keeps repeated appends cheap. With a block of 4,096 bytes, 4,000 used
        // and 200 to add, 4,200 are needed and the block becomes 8,192.
        block.resize(std::max(used + length, block.size() * 2));
    }
    // Source and target may overlap when the bytes come from the block itself, hence memmove.
    std::memmove(block.data() + used, inside ? block.data() + offset : bytes, length);
    used += length;
}

// After a 15-byte message is taken from a 20-byte block, the 5 bytes at offset 15 move to offset 0
// and used becomes 5. Bytes from elsewhere replace the block's content.
void kvSocket::KeepTail(std::vector<uint8_t>& block, size_t& used, const uint8_t* bytes, size_t length)
{
    const bool inside = !block.empty() && bytes >= block.data() && bytes < block.data() + block.size();
    if (inside) {
        // A tail of the block itself moves to its start (nothing moves when it is there already).
        if (bytes != block.data()) {
            std::memmove(block.data(), bytes, length);
        }
        used = length;
        return;
    }
    used = 0;
    AppendBytes(block, used, bytes, length);
}

void kvSocket::StoreLeftover(const uint8_t* bytes, int64_t length)
{
    // Replaces what was kept before. UnpackTDS loses nothing by that: it has already joined the
    // older bytes to the range whose tail it stores here.
    SUPPORT_ASSERT(length >= 0);
    KeepTail(m_leftover, m_leftoverUsed, bytes, static_cast<size_t>(length));
}

// Needs at least a whole header at *at. Message, Skipped and Discarding move *at forward;
// Incomplete and Malformed leave it on the header, so the caller can keep or pass on everything
// from there. The message outputs are set for Message alone.
kvSocket::FrameRead kvSocket::TakeFrame(const uint8_t** at, const uint8_t* end, const uint8_t** message,
                                       int64_t* length)
{
    const uint8_t* start = *at;
    const int64_t available = end - start;
    const uint32_t magic = Net_ReadWord(start);
    const uint32_t marker = Net_ReadWord(start + 4);
    // Read as signed: a length of 2^31 or more turns negative and fails both header tests, ending
    // as Malformed.
    const auto declared = static_cast<int32_t>(Net_ReadWord(start + 8));
    int64_t whole = 0;
    int64_t skippedHeader = kFrameHeaderBytes;
    if (magic == kFrameMagic && marker == static_cast<uint32_t>(kFrameHeaderBytes) && declared >= 0) {
        // Added in 64 bits, since a length near the 32-bit maximum plus the header would overflow.
        whole = static_cast<int64_t>(kFrameHeaderBytes) + declared;
    } else if (magic == kDebugPacketMagic && marker == kDebugPacketMarker && declared >= kFrameHeaderBytes) {
        // A debugger packet counts its header in its length and is handed on whole.
        whole = declared;
        skippedHeader = 0;
    } else {
        return FrameRead::Malformed;
    }
    // Tested before completeness, so a message over the limit is never collected in the leftover
    // buffer. For a debugger packet the compared length includes its header.
    if (declared > m_maxMessageSize) {
        ErrorConsole->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase "
                             "message size limit\n",
                             static_cast<int>(declared), m_id);
        if (available >= whole) {
            *at = start + whole;
            return FrameRead::Skipped;
        }
        // What must still be skipped in later reads. With 10,000 bytes declared, a limit of 8,000
        // and the header plus 3,000 bytes here, 7,000 remain to be discarded.
        m_discard = whole - available;
        *at = end;
        return FrameRead::Discarding;
    }
    if (available < whole) {
        return FrameRead::Incomplete;
    }
    *message = start + skippedHeader;
    *length = whole - skippedHeader;
    *at = start + whole;
    return FrameRead::Message;
}

bool kvSocket::UnpackTDS(const uint8_t** position, const uint8_t** end, const uint8_t** message, int64_t* length)
{
    // The work is done on copies. *position is set to the end early on, so a path that does not
    // set it again counts the whole range as used up: handed on, kept or dropped.
    const uint8_t* at = *position;
    const uint8_t* last = *end;
    // The rest of an oversized message comes before any header. With 7,000 bytes to discard and
    // 4,096 read, all are passed over and 2,904 stay for the next read.
    SkipDiscarded(m_discard, at, last);
    if (m_leftoverUsed > 0) {
        // The kept bytes come first: the range moves into the leftover buffer.
        JoinLeftover(m_leftover, m_leftoverUsed, at, last);
        *end = last;
    }
    *position = last;
    const int64_t available = last - at;
    const bool stream = Socket_IsStreamKind(m_kind);
    // An upgrade request has no frame header, so all bytes go on as one message. An empty range
    // returns false, which ends the caller's loop.
    if (m_server != nullptr && stream && m_clientState == kClientAwaitingUpgrade) {
        *message = at;
        *length = available;
        return available > 0;
    }
    // Exactly one answer is cut off. What follows it stays in the range, so the next call unpacks
    // it under whatever state the client has by then.
    if (m_server != nullptr && stream && m_clientState == kClientAwaitingAnswer) {
        if (available < kHandshakeAnswerBytes) {
            StoreLeftover(at, available);
            return false;
        }
        *message = at;
        *length = kHandshakeAnswerBytes;
        *position = at + kHandshakeAnswerBytes;
        return true;
    }
    // Raw streams have no message limits: each read goes on as it came.
    if (stream && m_raw) {
        *message = at;
        *length = available;
        return available > 0;
    }
    bool scanning = true;
    // TakeFrame reads a full header, so shorter rests must not reach it. The loop goes round again
    // only after a skipped message, to look for a frame behind it.
    while (scanning && last - at >= kFrameHeaderBytes) {
        switch (TakeFrame(&at, last, message, length)) {
        case FrameRead::Message:
            *position = at;
            return true;
        case FrameRead::Skipped:
            break;
        case FrameRead::Discarding:
            // Datagrams stand alone: the next one is not the rest of this one.
            if (!stream) {
                m_discard = 0;
            }
            return false;
        // Leaves the loop with at on the header, so a stream keeps the header along with the part
        // of the payload that came.
        case FrameRead::Incomplete:
            scanning = false;
            break;
        case FrameRead::Malformed:
            if (stream) {
                ErrorConsole->Output(
                    "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", m_id);
                // A stream without a valid header offers no place to pick up again. The position
                // already stands at the end, so the rest of this range is dropped.
                return false;
            }
            scanning = false;
            break;
        }
    }
    if (at >= last) {
        return false;
    }
    if (!stream) {
        // A datagram's rest (no header, a short one, or a payload cut short) goes on whole.
        *message = at;
        *length = last - at;
        return true;
    }
    // Reached with a partial header or a partial frame: the next call puts these bytes in front of
    // what it is given.
    StoreLeftover(at, last - at);
    return false;
}

// ---- Reading ----

void kvSocket::HandOn(kvServer* server, const uint8_t* message, int64_t length, int32_t messageType)
{
    if (server != nullptr) {
        server->HandleClientMessage(this, message, length, messageType);
    } else {
        DeliverMessage(length, message, messageType);
    }
}

void kvSocket::UnpackAndHandOn(kvServer* server, const uint8_t* start, const uint8_t* end, int32_t messageType)
{
    // The address of end is passed as well, because joining kept bytes moves the whole range into
    // the leftover buffer. Both ends must then come from there for the next round.
    const uint8_t* at = start;
    const uint8_t* message = nullptr;
    int64_t length = 0;
    // A client the server drops while it reads (a failed login) takes no more messages.
    while (m_clientState != kClientClosed && UnpackTDS(&at, &end, &message, &length)) {
        HandOn(server, message, length, messageType);
    }
}

bool kvSocket::ProcessWebSocketMessages(kvServer* server)
{
    WebSocketClient* client = m_webSocketClient;
    if (client == nullptr) {
        return false;
    }
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
    bool text = false;
    while (client->PopReceived(&bytes, &length, &text)) {
        const uint8_t* at = bytes;
        const uint8_t* end = bytes + length;
        const uint8_t* message = nullptr;
        int64_t messageLength = 0;
        // Unpacked once, not in a loop: at most one message is handed on for each WebSocket
        // message received.
        if (UnpackTDS(&at, &end, &message, &messageLength)) {
            HandOn(server, message, messageLength, text ? kMessageTypeText : kMessageTypeBinary);
        } else {
            ErrorConsole->Output("Got a WebSocket message, but UnpackTDS() didn't like it, dropping!\n");
        }
    }
    // True even when no message had come: the result tells whether there is a client, not whether
    // anything was read.
    return true;
}

size_t kvSocket::ReadWaiting()
{
    // Without a receive buffer nothing is read, however much waits.
    int32_t waiting = m_receive.empty() ? 0 : Available();
    size_t used = 0;
    for (; waiting > 0; waiting = Available()) {
        const size_t room = m_receive.size() - used;
        if (static_cast<size_t>(waiting) > room) {
            // With a 4,096-byte buffer, nothing used and 10,000 bytes waiting, the shortfall is
            // 5,904 and the new size 4,096 + 5,904 + 16,384 = 26,384.
            m_receive.resize(m_receive.size() + (static_cast<size_t>(waiting) - room) + kStreamGrowth);
        }
        const size_t space = std::min<size_t>(m_receive.size() - used, INT32_MAX);
        const int32_t got = Recv(m_receive.data() + used, static_cast<int32_t>(space), 0);
        // Closed or failed: the bytes of earlier rounds are still returned.
        if (got < 1) {
            break;
        }
        used += static_cast<size_t>(got);
        // Everything announced has been read, so the loop ends without asking again. Bytes that
        // came in the meantime wait for the next pass.
        if (got >= waiting) {
            break;
        }
    }
    return used;
}

int64_t kvSocket::ReadReady()
{
    // Select said readable: read first, and ask how much more waits only when the buffer filled up.
    if (m_receive.empty()) {
        // A receive into no space would return 0, which reads as a closed peer. The same result is
        // given here without the call.
        return -1;
    }
    size_t used = 0;
    for (;;) {
        const size_t space = std::min<size_t>(m_receive.size() - used, INT32_MAX);
        const int32_t got = Recv(m_receive.data() + used, static_cast<int32_t>(space), 0);
        if (got == 0 || (got < 0 && !WouldWait(WSAGetLastError()))) {
            // The peer closed (or the connection broke): what came before it still counts.
            return used > 0 ? static_cast<int64_t>(used) : -1;
        }
        // Nothing more for now. On the first round this gives 0, which ProcessStream keeps apart
        // from the -1 of a closed peer.
        if (got < 0) {
            return static_cast<int64_t>(used);
        }
        used += static_cast<size_t>(got);
        // A receive that leaves space unfilled has emptied the queue, so the usual small message
        // costs a single system call.
        if (static_cast<size_t>(got) < space) {
            return static_cast<int64_t>(used);
        }
        const int32_t waiting = Available();
        if (waiting <= 0) {
            return static_cast<int64_t>(used);
        }
        // A full 4,096-byte buffer with 1,000 more bytes waiting grows to 4,096 + 1,000 + 16,384 =
        // 21,480. The space is thus never 0 in the next round.
        m_receive.resize(m_receive.size() + static_cast<size_t>(waiting) + kStreamGrowth);
    }
}

bool kvSocket::ProcessStream(kvServer* server, bool readable)
{
    // A client-side WebSocket gets its messages from its WebSocketClient, not from the handle. A
    // server's WebSocket client has m_server set and is read as a stream below.
    if (Socket_IsWebSocketKind(m_kind) && m_server == nullptr) {
        return ProcessWebSocketMessages(server);
    }
    // A server hands over only clients its select found readable; other sockets ask first unless a
    // probe has found them readable.
    size_t used = 0;
    if (server != nullptr || readable) {
        const int64_t read = ReadReady();
        if (read < 0) {
            return false;
        }
        used = static_cast<size_t>(read);
        // The probe was wrong, but the peer is still there: returning false would make the caller
        // take it for closed.
        if (used == 0) {
            return true;
        }
    } else {
        used = ReadWaiting();
        if (used == 0) {
            return false;
        }
    }
    // Taken after the read, because reading may resize the buffer and move it.
    uint8_t* start = m_receive.data();
    uint8_t* end = start + used;
    // Two layers: the decoder strips the WebSocket frames, then each decoded message goes through
    // the unpacker for the engine's own framing. The state is tested between messages, since
    // handling one may close the client.
    if (m_kind == eSocketType_ws && m_server != nullptr) {
        const uint8_t* message = nullptr;
        int64_t length = 0;
        bool text = false;
        while (m_clientState != kClientClosed && DecodeWebSocketFrames(&start, &end, &message, &length, &text)) {
            UnpackAndHandOn(server, message, message + length, text ? kMessageTypeText : kMessageTypeBinary);
        }
        return true;
    }
    UnpackAndHandOn(server, start, end, kMessageTypeNone);
    return true;
}

void kvSocket::ProcessDatagrams()
{
    if (m_receive.size() < kDatagramMinimumBytes) {
        m_receive.resize(kDatagramMinimumBytes);
    }
    // The buffer holds the largest datagram, so the socket (non-blocking) is read until it has no
    // more, without asking first how much waits: each question is a round trip under Wine.
    for (int32_t read = 0; read < kDatagramsPerPass; ++read) {
        const char* sender = nullptr;
        int32_t senderPort = 0;
        const int32_t got = RecvFrom(m_receive.data(), static_cast<int32_t>(std::min<size_t>(m_receive.size(), INT32_MAX)),
                                     0, &sender, &senderPort);
        if (got < 0) {
            // A port that refused an earlier send reports it here: the next datagram is still there.
            if (WSAGetLastError() == WSAECONNRESET) {
                // These rounds count towards the pass limit too, so a run of refused sends cannot
                // hold the frame.
                continue;
            }
            return;
        }
        if (got == 0) {
            // An empty datagram is taken off the queue: nothing to deliver.
            continue;
        }
        // The sender must be stored before the unwrapping below, which is given the address and
        // port from these members.
        SetAddressText(sender);
        m_port = senderPort;
        int64_t length = got;
        const uint8_t* datagram = m_receive.data();
        if (m_reliable) {
            // Null means there is nothing to deliver from this datagram. The length goes in by
            // pointer, as the unwrapped payload may differ in size from what was received.
            datagram = Rely_Unwrap(m_id, datagram, &length, m_address, m_port);
            if (datagram == nullptr) {
                continue;
            }
        }
        const uint8_t* at = datagram;
        const uint8_t* end = datagram + length;
        const uint8_t* message = nullptr;
        int64_t messageLength = 0;
        // Unpacked once, so a datagram yields at most one message.
        if (UnpackTDS(&at, &end, &message, &messageLength)) {
            DeliverMessage(messageLength, message, kMessageTypeNone);
        } else {
            ErrorConsole->Output("Got a UDP packet, but UnpackTDS() didn't like it, dropping!\n");
        }
    }
}

void kvSocket::DeliverMessage(int64_t length, const uint8_t* bytes, int32_t messageType)
{
    // The buffer's size is passed on as 32 bits, so a longer message must not get this far.
    SUPPORT_ASSERT(length >= 0 && length <= INT32_MAX);
    // A null pointer stands for the start of the receive buffer.
    if (bytes == nullptr) {
        bytes = m_receive.data();
    }
    if (Net_IsTrafficLogged()) {
        Net_HexDump("RCV : ", bytes, length);
    }
    const auto count = static_cast<size_t>(length);
    // The block only grows and is reused. The new buffer is filled from this copy, so the caller's
    // bytes need not stay in place while it is being created.
    if (m_messageCopy.size() < count) {
        m_messageCopy.resize(count);
    }
    if (count > 0) {
        std::memcpy(m_messageCopy.data(), bytes, count);
    }
    const int32_t index = Buffer_Create(static_cast<int32_t>(length), buffer_fixed, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        // An index without a buffer behind it is given back, or it would stay taken for a message
        // that is dropped.
        if (index >= 0) {
            Buffer_Delete(index);
        }
        ErrorConsole->Output("Socket(%d): no buffer for a %lld byte message, dropped\n", m_id,
                             static_cast<long long>(length));
        return;
    }
    if (count > 0) {
        std::memcpy(buffer->data, m_messageCopy.data(), count);
    }
    // The bytes were copied straight into the buffer's memory, so its used size must be set by
    // hand. An empty message still posts its event, with a used size of 0.
    buffer->usedSize = static_cast<uint32_t>(count);
    NetworkEvent_Data(m_id, index, length, messageType);
}

// ---- Sending ----

int64_t kvSocket::FrameInScratch(const void* payload, int64_t length)
{
    // Keeps the header plus payload within 32 bits, which the callers' return values need.
    if (length < 0 || length > INT32_MAX - kFrameHeaderBytes) {
        return -1;
    }
    const auto frame = static_cast<size_t>(length) + kFrameHeaderBytes;
    // The scratch buffer only grows, so it may be longer than this frame: callers must use the
    // returned length, not its size. The payload must not lie in it, as resizing would move the
    // bytes.
    if (m_sendScratch.size() < frame) {
        m_sendScratch.resize(frame);
    }
    // The same three words, in the same places, that TakeFrame checks at the other end.
    Net_WriteWord(m_sendScratch.data(), kFrameMagic);
    Net_WriteWord(m_sendScratch.data() + 4, kFrameHeaderBytes);
    Net_WriteWord(m_sendScratch.data() + 8, static_cast<uint32_t>(length));
    // An empty message is the header alone, and its payload pointer may be null.
    if (length > 0) {
        std::memcpy(m_sendScratch.data() + kFrameHeaderBytes, payload, static_cast<size_t>(length));
    }
    return static_cast<int64_t>(frame);
}

int32_t kvSocket::SendPacket(const void* payload, int64_t length)
{
    if (Net_IsTrafficLogged()) {
        Net_HexDump("WRI : ", static_cast<const uint8_t*>(payload), length);
    }
    const int64_t frame = FrameInScratch(payload, length);
    if (frame < 0) {
        return -1;
    }
    // On success the result counts the header as well, and it includes bytes that are only kept
    // for later.
    return SendInOrder(m_sendScratch.data(), frame);
}

int32_t kvSocket::SendWS(const void* payload, int64_t length, bool framed, bool text)
{
    if (length < 0) {
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(payload);
    int64_t count = length;
    if (framed) {
        count = FrameInScratch(payload, length);
        if (count < 0) {
            return -1;
        }
        bytes = m_sendScratch.data();
    }
    // The peer gets count bytes, but the caller is told the length it passed in, without the
    // header.
    return WebSocket_SendMessage(*this, bytes, count, text) >= 0 ? static_cast<int32_t>(length) : -1;
}

int32_t kvSocket::SendToFramed(const char* host, int32_t port, const void* payload, int64_t length, bool framed)
{
    const void* bytes = payload;
    int64_t count = length;
    if (framed) {
        count = FrameInScratch(payload, length);
        bytes = m_sendScratch.data();
    }
    // Also catches the -1 of a payload too long to frame, before the scratch bytes are used.
    if (count < 0 || count > INT32_MAX) {
        return -1;
    }
    const int32_t result = SendTo(host, port, bytes, static_cast<int32_t>(count));
    return result < 0 ? result : static_cast<int32_t>(count);
}

int kvSocket::SendNow(const uint8_t* bytes, int32_t length)
{
    // A socket a waiting connect left blocking stops blocking at its first ordered send: what the
    // system does not take stays with the socket, rather than a send time-out leaving it unknown
    // how much of the stream went out.
    if (m_blocking) {
        SetBlocking(false);
    }
    // May take fewer bytes than given, or none with a would-block error. Callers must keep the
    // rest themselves.
    return send(m_handle, reinterpret_cast<const char*>(bytes), length, 0);
}

void kvSocket::KeepUnsent(const uint8_t* bytes, size_t length)
{
    // The clock starts when a tail first appears. Adding to an existing one leaves it alone, or
    // steady sends to a stuck peer would hide that nothing moves.
    if (!HasUnsent()) {
        m_unsentSince = Time_GetMicroseconds();
    }
    // Drops the part already sent before adding. With 10,000 bytes, 6,000 of them sent, and 500
    // new ones, the block ends with 4,500 and starts at 0.
    if (m_unsentStart > 0) {
        m_unsent.erase(m_unsent.begin(), m_unsent.begin() + static_cast<std::ptrdiff_t>(m_unsentStart));
        m_unsentStart = 0;
    }
    m_unsent.insert(m_unsent.end(), bytes, bytes + length);
}

bool kvSocket::FlushUnsent()
{
    while (HasUnsent()) {
        const size_t left = m_unsent.size() - m_unsentStart;
        const int sent = SendNow(m_unsent.data() + m_unsentStart, static_cast<int32_t>(std::min<size_t>(left, INT32_MAX)));
        if (sent == SOCKET_ERROR) {
            if (WouldWait(WSAGetLastError())) {
                // True means no error, not that the tail is gone: callers ask HasUnsent() again.
                return true;
            }
            Net_LogSocketError();
            // After a real error the rest of the stream cannot follow in order, so the tail is
            // dropped.
            m_unsent.clear();
            m_unsentStart = 0;
            return false;
        }
        if (sent == 0) {
            return true;
        }
        m_unsentStart += static_cast<size_t>(sent);
        // Any progress restarts the stall clock, even if the tail is not yet empty.
        m_unsentSince = Time_GetMicroseconds();
    }
    m_unsent.clear();
    m_unsentStart = 0;
    return true;
}

int32_t kvSocket::SendInOrder(const void* data, int64_t length)
{
    if (length < 0 || length > INT32_MAX || m_handle == INVALID_SOCKET) {
        return -1;
    }
    // Older bytes go first. If some remain after this, the new ones are not offered to the system
    // but queued behind them.
    if (HasUnsent() && !FlushUnsent()) {
        return SOCKET_ERROR;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t sent = 0;
    if (!HasUnsent()) {
        const int result = SendNow(bytes, static_cast<int32_t>(length));
        if (result == SOCKET_ERROR && !WouldWait(WSAGetLastError())) {
            Net_LogSocketError();
            return SOCKET_ERROR;
        }
        // A would-block error counts as nothing sent, so the whole block is kept below.
        sent = result == SOCKET_ERROR ? 0 : result;
    }
    // If 600 of 1,000 bytes are taken, 400 are kept and the result is still 1,000. Callers must
    // not send the rest again.
    if (sent < length) {
        KeepUnsent(bytes + sent, static_cast<size_t>(length - sent));
    }
    return static_cast<int32_t>(length);
}

int32_t kvSocket::SendRaw(const void* data, int64_t length)
{
    if (length < 0 || length > INT32_MAX) {
        return -1;
    }
    if (HasUnsent()) {
        FlushUnsent();
    }
    // Sending directly now would put these bytes ahead of older ones, so they are queued and
    // reported as sent.
    if (HasUnsent()) {
        KeepUnsent(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
        return static_cast<int32_t>(length);
    }
    // With no tail left the caller gets the plain send's own result, and nothing is kept here for
    // later.
    return Send(data, static_cast<int32_t>(length));
}
