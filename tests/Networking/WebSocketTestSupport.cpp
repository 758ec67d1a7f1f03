// The WebSocket tests' requests, frames and frame reader.
#include "WebSocketTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One fixed mask for all frames. `WsHeader` writes it and `WsClientFrame` applies it, so both must
// use the same bytes.
constexpr uint8_t kMask[4] = {0x37, 0xFA, 0x21, 0x3D};

// Returns false when the polling ends before that many bytes have arrived; nothing is taken from
// the peer.
bool WaitForBytes(RawPeer& peer, int32_t count)
{
    return Net_PollUntil([&] { return peer.Available() >= count; });
}

}  // namespace

// `extraLines` go in just before the blank line, so each must bring its own CR and LF.
std::string WsRequest(const std::string& extraLines)
{
    return std::string("GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: ") +
           kExampleKey + "\r\nSec-WebSocket-Version: 13\r\n" + extraLines + "\r\n";
}

// Builds a masked header alone, so a test can announce a length it does not send. `long64` forces
// the eight-byte form on any length. Lengths go high byte first: 300 gives 126, then 1 and 44.
std::string WsHeader(uint8_t opcode, uint64_t length, bool final, bool long64)
{
    std::string header(1, static_cast<char>((final ? 0x80 : 0) | opcode));
    if (!long64 && length <= 125) {
        header += static_cast<char>(0x80 | length);
    } else if (!long64 && length <= 65535) {
        header += static_cast<char>(0x80 | 126);
        header += static_cast<char>(length >> 8);
        header += static_cast<char>(length & 0xFF);
    } else {
        header += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) {
            header += static_cast<char>((length >> (8 * i)) & 0xFF);
        }
    }
    header.append(reinterpret_cast<const char*>(kMask), 4);
    return header;
}

std::string WsClientFrame(uint8_t opcode, const std::string& payload, bool final, bool masked)
{
    std::string frame = WsHeader(opcode, payload.size(), final);
    if (!masked) {
        // The mask ends the header in each length form, so clearing its flag and cutting four
        // bytes leaves a correct unmasked header.
        frame[1] = static_cast<char>(frame[1] & 0x7F);
        frame.resize(frame.size() - 4);
        return frame + payload;
    }
    std::string body = payload;
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(body[i] ^ kMask[i % 4]);
    }
    return frame + body;
}

// `ok` is set only once the whole payload is there; the early returns leave it untouched. A masked
// payload is returned as it came.
WsFrame WsReadFrame(RawPeer& peer)
{
    WsFrame frame;
    if (!WaitForBytes(peer, 2)) {
        return frame;
    }
    const std::string head = peer.Receive(2);
    frame.final = (head[0] & 0x80) != 0;
    frame.opcode = static_cast<uint8_t>(head[0] & 0x0F);
    frame.masked = (head[1] & 0x80) != 0;
    uint64_t length = static_cast<uint8_t>(head[1]) & 0x7F;
    const int extra = length == 126 ? 2 : (length == 127 ? 8 : 0);
    if (extra > 0) {
        if (!WaitForBytes(peer, extra)) {
            return frame;
        }
        const std::string bytes = peer.Receive(static_cast<size_t>(extra));
        // 126 and 127 only mark the form, so the length is built anew from the bytes that follow:
        // 1 and 44 give 256 + 44 = 300.
        length = 0;
        for (const char c : bytes) {
            length = length << 8 | static_cast<uint8_t>(c);
        }
    }
    if (length > 0 && !WaitForBytes(peer, static_cast<int32_t>(length))) {
        return frame;
    }
    frame.payload = peer.Receive(static_cast<size_t>(length));
    frame.ok = frame.payload.size() == length;
    return frame;
}

std::string WsReadHead(RawPeer& peer)
{
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitForBytes(peer, 1)) {
            return head;
        }
        // Read byte by byte so that a frame right behind the blank line stays for `WsReadFrame`.
        // If the bytes stop coming, the caller gets the part read so far.
        head += peer.Receive(1);
    }
    return head;
}

std::string WsPeerScript()
{
    return std::string(TANDREL_NETWORK_PEERS) + "/websocket_peer.py";
}
