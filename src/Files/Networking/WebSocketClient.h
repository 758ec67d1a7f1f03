// The WebSocket client a socket of kind 6 or 7 talks through: its connection state, the wait for it, sends, received messages and whether the peer closed.
#pragma once

#include <cstdint>

// Client connection states.
constexpr int32_t kWebSocketConnecting = 0;
constexpr int32_t kWebSocketConnected = 1;
constexpr int32_t kWebSocketFailed = 2;

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // kWebSocketConnecting, kWebSocketConnected or kWebSocketFailed.
    virtual int32_t GetConnectionState() = 0;
    // Waits until connected or failed, at most the milliseconds (negative: without limit); the state,
    // kWebSocketConnecting when the time ran out.
    virtual int32_t WaitForConnection(int32_t milliseconds) = 0;
    // Queues one message (text or binary); false when closed or not connected, or the send failed.
    virtual bool Send(const uint8_t* bytes, int64_t length, bool text) = 0;
    // The next complete message: the bytes stay the client's, valid until the next call. False when
    // none is complete yet.
    virtual bool PopReceived(const uint8_t** bytes, int64_t* length, bool* text) = 0;
    // Whether the peer closed the connection.
    virtual bool IsClosed() = 0;

protected:
    WebSocketClient() = default;
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;
};
