// WebSocket frames as the server side writes them: FIN set, never masked, the length in 7, 16 or 64 bits.
#pragma once

#include <cstdint>

// Frame opcodes.
constexpr uint8_t kWebSocketContinuation = 0;
constexpr uint8_t kWebSocketText = 1;
constexpr uint8_t kWebSocketBinary = 2;
constexpr uint8_t kWebSocketClose = 8;
constexpr uint8_t kWebSocketPing = 9;
constexpr uint8_t kWebSocketPong = 10;

// Payload lengths up to this fit the second byte; up to 65535 take 16 more bits, longer ones 64.
constexpr int64_t kWebSocketShortLength = 125;
constexpr int64_t kWebSocketMediumLength = 65535;
constexpr uint8_t kWebSocketLength16 = 126;
constexpr uint8_t kWebSocketLength64 = 127;

// Bytes of a frame header for the payload length (no mask).
int64_t WebSocketFrame_HeaderBytes(int64_t length);

// One text or binary frame into out; *capacity becomes the frame's size. When it does not fit
// *capacity bytes, *capacity becomes the size it needs and the result is false (the caller grows its
// block and encodes again).
bool WebSocketFrame_Encode(uint8_t* out, int64_t* capacity, const uint8_t* payload, int64_t length, bool text);
// The same for any opcode (pongs, closes).
bool WebSocketFrame_EncodeOpcode(uint8_t* out, int64_t* capacity, uint8_t opcode, const uint8_t* payload,
                                 int64_t length);
