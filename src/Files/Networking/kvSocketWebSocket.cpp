// The engine socket's server-side WebSocket: decoding a client's frames (masks, 7-, 16- and 64-bit lengths, fragments, pings, closes, limits) and writing unmasked frames to it.
#include "Files/Networking/kvSocket.h"

#include <algorithm>
#include <climits>

#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketURL.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

constexpr uint8_t kFinalBit = 0x80;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kLengthBits = 0x7F;
constexpr int64_t kMaskKeyBytes = 4;
// The top bit of a 64-bit length must be clear.
constexpr uint64_t kLengthTopBit = 0x8000000000000000ull;
// A close frame's status code fills its first two payload bytes.
constexpr int64_t kCloseCodeBytes = 2;

// Each step shifts the value up one byte and adds the next, so the bytes 0x01 0x00 give 1, then 1
// << 8 | 0 = 256. A count above 8 would push the first bytes out of the result.
uint64_t ReadBigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

bool IsDataOpcode(uint8_t opcode)
{
    return opcode == kWebSocketContinuation || opcode == kWebSocketText || opcode == kWebSocketBinary;
}

}  // namespace

// Takes ownership of url, which must come from new or be null. It must not be the object already
// held, because that one is deleted first.
void kvSocket::SetWebSocketURL(WebSocketURL* url)
{
    delete m_webSocketUrl;
    m_webSocketUrl = url;
}

void kvSocket::KeepWebSocketBytes(const uint8_t* bytes, int64_t length)
{
    // A negative length would turn into a huge count in the cast to size_t below.
    SUPPORT_ASSERT(length >= 0);
    KeepTail(m_webSocketLeftover, m_webSocketLeftoverUsed, bytes, static_cast<size_t>(length));
}

// Returns the payload length without the header, or -1 if the frame is too long or could not be
// sent.
int32_t kvSocket::SendWebSocketFrame(uint8_t opcode, const uint8_t* payload, int64_t length)
{
    // Header and payload together must fit an int32_t. Subtracting the header size from the
    // maximum avoids an overflow in the sum.
    if (length < 0 || length > INT32_MAX - WebSocketFrame_HeaderBytes(length)) {
        return -1;
    }
    int64_t capacity = static_cast<int64_t>(m_frameScratch.size());
    // The first try doubles as a size query: capacity goes in as the room available and comes back
    // as the size to grow to. The buffer is kept between calls, so later frames that fit are
    // encoded in one go.
    if (!WebSocketFrame_EncodeOpcode(m_frameScratch.data(), &capacity, opcode, payload, length)) {
        m_frameScratch.resize(static_cast<size_t>(capacity));
        WebSocketFrame_EncodeOpcode(m_frameScratch.data(), &capacity, opcode, payload, length);
    }
    return SendInOrder(m_frameScratch.data(), capacity) < 0 ? -1 : static_cast<int32_t>(length);
}

// Turns data frames into messages. An unfragmented message points straight into the caller's
// buffer, while a fragmented one is collected in m_webSocketReassembly and handed out with its
// final frame.
kvSocket::WebSocketRead kvSocket::TakeData(uint8_t opcode, bool final, uint8_t* payload, int64_t length,
                                           const uint8_t** message, int64_t* messageLength, bool* text)
{
    if (opcode != kWebSocketContinuation) {
        m_webSocketText = opcode == kWebSocketText;
        // A new message: whatever was being skipped or reassembled is over.
        m_webSocketSkipping = false;
        m_webSocketReassembled = 0;
        if (final) {
            *message = payload;
            *messageLength = length;
            *text = m_webSocketText;
            return WebSocketRead::Message;
        }
    } else if (m_webSocketSkipping) {
        // The final fragment of a skipped message is dropped too, but it ends the skipping.
        m_webSocketSkipping = !final;
        return WebSocketRead::Consumed;
    }
    const int64_t whole = static_cast<int64_t>(m_webSocketReassembled) + length;
    // With a limit of 1000, 600 bytes held and 500 arriving make 1100, so the held part is dropped
    // and the remaining fragments are skipped.
    if (whole > m_maxMessageSize) {
        // A message put together from frames obeys the limit as one frame does.
        ErrorConsole->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to "
                             "increase message size limit\n",
                             static_cast<long long>(whole), m_id);
        m_webSocketReassembled = 0;
        m_webSocketSkipping = !final;
        return WebSocketRead::Consumed;
    }
    AppendBytes(m_webSocketReassembly, m_webSocketReassembled, payload, static_cast<size_t>(length));
    SUPPORT_ASSERT(m_webSocketReassembled <= static_cast<size_t>(m_maxMessageSize));
    if (!final) {
        return WebSocketRead::Consumed;
    }
    *message = m_webSocketReassembly.data();
    *messageLength = static_cast<int64_t>(m_webSocketReassembled);
    *text = m_webSocketText;
    // Only the count is reset. The bytes stay where *message points until a later fragment
    // overwrites them.
    m_webSocketReassembled = 0;
    return WebSocketRead::Message;
}

// Decodes one frame at *at, where the caller guarantees at least two bytes. *at moves past the
// frame for Message and Consumed, and stays at its start for Incomplete so that the whole frame
// can be kept.
kvSocket::WebSocketRead kvSocket::DecodeFrame(uint8_t** at, uint8_t* end, const uint8_t** message, int64_t* length,
                                              bool* text)
{
    uint8_t* start = *at;
    const int64_t available = end - start;
    const uint8_t opcode = start[0] & kOpcodeBits;
    const bool final = (start[0] & kFinalBit) != 0;
    const bool masked = (start[1] & kMaskBit) != 0;
    const uint8_t shortLength = start[1] & kLengthBits;
    const int lengthBytes = shortLength == kWebSocketLength16 ? 2 : (shortLength == kWebSocketLength64 ? 8 : 0);
    // A masked frame with a 16-bit length has a header of 2 + 2 + 4 = 8 bytes.
    const int64_t header = 2 + lengthBytes + (masked ? kMaskKeyBytes : 0);
    // Must come before the extended length is read, since those bytes may not have arrived yet.
    if (available < header) {
        return WebSocketRead::Incomplete;
    }
    const uint64_t declared = lengthBytes == 0 ? shortLength : ReadBigEndian(start + 2, lengthBytes);
    if ((declared & kLengthTopBit) != 0) {
        ErrorConsole->Output("Socket(%d): WebSocket frame length 0x%llx is not valid (header is 0x%x)\n", m_id,
                             static_cast<unsigned long long>(declared), start[0]);
        return WebSocketRead::Stop;
    }
    if (!IsDataOpcode(opcode) && opcode != kWebSocketClose && opcode != kWebSocketPing && opcode != kWebSocketPong) {
        ErrorConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %lld)\n", m_id, opcode,
                             start[0], static_cast<long long>(declared));
        return WebSocketRead::Stop;
    }
    const auto payloadLength = static_cast<int64_t>(declared);
    // Tested before checking that the payload is complete, so an oversized frame is never stored
    // while waiting for its rest.
    if (payloadLength > m_maxMessageSize) {
        ErrorConsole->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to "
                             "increase message size limit\n",
                             static_cast<long long>(payloadLength), m_id);
        // Control frames may arrive between the fragments of a message, so an oversized one leaves
        // the reassembly alone.
        if (IsDataOpcode(opcode)) {
            m_webSocketReassembled = 0;
            m_webSocketSkipping = !final;
        }
        const int64_t whole = header + payloadLength;
        if (available >= whole) {
            *at = start + whole;
            return WebSocketRead::Consumed;
        }
        // With an 8-byte header, a 5000-byte payload and 1000 bytes available, 5008 - 1000 = 4008
        // bytes are left to drop from later reads.
        m_webSocketDiscard = whole - available;
        *at = end;
        return WebSocketRead::Consumed;
    }
    // Returning before the unmasking below matters: the kept bytes are decoded again from the
    // header, and a second XOR would undo the first.
    if (available - header < payloadLength) {
        return WebSocketRead::Incomplete;
    }
    uint8_t* payload = start + header;
    if (masked) {
        // The key is the last four bytes of the header, directly before the payload.
        const uint8_t* key = payload - kMaskKeyBytes;
        for (int64_t i = 0; i < payloadLength; ++i) {
            payload[i] ^= key[i % kMaskKeyBytes];
        }
    }
    *at = payload + payloadLength;
    switch (opcode) {
    case kWebSocketClose:
        if (payloadLength < kCloseCodeBytes) {
            DebugConsole->Output("Socket(%d): Connection closed, no error.\n", m_id);
        } else {
            // The code is big-endian: 0x03 0xE8 is 1000.
            DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", m_id,
                                 static_cast<int>(ReadBigEndian(payload, 2)));
        }
        return WebSocketRead::Stop;
    case kWebSocketPing:
        // The pong returns the ping's payload, already unmasked.
        SendWebSocketFrame(kWebSocketPong, payload, payloadLength);
        return WebSocketRead::Consumed;
    case kWebSocketPong:
        return WebSocketRead::Consumed;
    default:
        return TakeData(opcode, final, payload, payloadLength, message, length, text);
    }
}

// Hands out at most one message per call and returns true if there is one. Control frames are
// handled on the way.
bool kvSocket::DecodeWebSocketFrames(uint8_t** position, uint8_t** end, const uint8_t** message, int64_t* length,
                                     bool* text)
{
    uint8_t* at = *position;
    uint8_t* last = *end;
    // Runs before the leftover is joined, because the discard count refers to newly read bytes.
    SkipDiscarded(m_webSocketDiscard, at, last);
    const bool upgrading = m_clientState == kClientAwaitingUpgrade || m_kind != eSocketType_ws;
    // Before the upgrade only new bytes make a message: kept ones wait for the rest of the request.
    if (upgrading && at == last) {
        *position = last;
        return false;
    }
    if (m_webSocketLeftoverUsed > 0) {
        JoinLeftover(m_webSocketLeftover, m_webSocketLeftoverUsed, at, last);
        *end = last;
    }
    *position = last;
    // Until the upgrade is done the bytes are not frames, so everything gathered so far is passed
    // on raw.
    if (upgrading) {
        *message = at;
        *length = last - at;
        *text = false;
        return true;
    }
    // Opcode and short length take two bytes, which DecodeFrame reads unchecked.
    while (last - at >= 2) {
        switch (DecodeFrame(&at, last, message, length, text)) {
        case WebSocketRead::Message:
            *position = at;
            // *position is now just behind this frame, so the frames after it are still there for
            // another call.
            return true;
        case WebSocketRead::Consumed:
            break;
        case WebSocketRead::Stop:
            // The rest of what was read is dropped.
            return false;
        case WebSocketRead::Incomplete:
            // Keeps the frame from its first header byte, to be joined with the next read.
            KeepWebSocketBytes(at, last - at);
            return false;
        }
    }
    // A single byte is too short for DecodeFrame and waits for the next read.
    if (at < last) {
        KeepWebSocketBytes(at, last - at);
    }
    return false;
}
