// Encoding the server side's WebSocket frames.
#include "Files/Networking/WebSocketFrame.h"

#include <cstring>

#include "Files/Support/Support_Assert.h"

namespace {

// Builds one complete, unmasked frame in the caller's block. The payload length fixes the header
// size, and the header size in turn selects how the length is written. The space is checked before
// the first byte goes out, so a refused call changes only the capacity.
constexpr uint8_t kFinalFrame = 0x80;
constexpr int64_t kShortHeaderBytes = 2;
constexpr int64_t kMediumHeaderBytes = 4;
constexpr int64_t kLongHeaderBytes = 10;

}  // namespace

int64_t WebSocketFrame_HeaderBytes(int64_t length)
{
    if (length <= kWebSocketShortLength) {
        return kShortHeaderBytes;
    }
    return length <= kWebSocketMediumLength ? kMediumHeaderBytes : kLongHeaderBytes;
}

bool WebSocketFrame_EncodeOpcode(uint8_t* out, int64_t* capacity, uint8_t opcode, const uint8_t* payload,
                                 int64_t length)
{
    SUPPORT_ASSERT(length >= 0 && opcode < 16);
    const int64_t header = WebSocketFrame_HeaderBytes(length);
    // A 126-byte payload needs 4 + 126 = 130 bytes.
    if (*capacity < header + length) {
        *capacity = header + length;
        return false;
    }
    // The opcode fills the low four bits under the FIN bit: text gives 0x81.
    out[0] = static_cast<uint8_t>(kFinalFrame | opcode);
    if (header == kShortHeaderBytes) {
        out[1] = static_cast<uint8_t>(length);
    } else if (header == kMediumHeaderBytes) {
        // Network byte order: length 300 is written as 126, 1, 44.
        out[1] = kWebSocketLength16;
        out[2] = static_cast<uint8_t>(length >> 8);
        out[3] = static_cast<uint8_t>(length);
    } else {
        out[1] = kWebSocketLength64;
        for (int i = 0; i < 8; ++i) {
            out[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (56 - 8 * i));
        }
    }
    // An empty frame may come with a null payload, which memcpy must not be given.
    if (length > 0) {
        std::memcpy(out + header, payload, static_cast<size_t>(length));
    }
    *capacity = header + length;
    return true;
}

bool WebSocketFrame_Encode(uint8_t* out, int64_t* capacity, const uint8_t* payload, int64_t length, bool text)
{
    return WebSocketFrame_EncodeOpcode(out, capacity, text ? kWebSocketText : kWebSocketBinary, payload, length);
}
