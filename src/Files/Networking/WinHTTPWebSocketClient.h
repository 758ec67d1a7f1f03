// The WebSocket client over WinHTTP: an asynchronous session that upgrades one request, then sends queued messages and receives one message at a time, driven by WinHTTP's status notices on its own threads.
#pragma once

#include <cstdint>

#include "Files/Networking/WebSocketClient.h"

struct WebSocketURL;

class WinHTTPWebSocketClient final : public WebSocketClient {
public:
    // Starts the upgrade at once; a failure (logged) leaves the client failed. The protocol text (or
    // null) goes into the request's "Sec-WebSocket-Protocol" header; received messages longer than
    // messageLimit are skipped.
    WinHTTPWebSocketClient(int32_t socketId, const WebSocketURL& url, const char* protocol, int32_t messageLimit);
    // Closes the handles. What WinHTTP's threads still touch lives on until the last handle's
    // closing notice, and is freed then.
    ~WinHTTPWebSocketClient() override;

    int32_t GetConnectionState() override;
    int32_t WaitForConnection(int32_t milliseconds) override;
    bool Send(const uint8_t* bytes, int64_t length, bool text) override;
    bool PopReceived(const uint8_t** bytes, int64_t* length, bool* text) override;
    bool IsClosed() override;

    // Clients whose WinHTTP handles have not all given their closing notice yet.
    static int32_t LiveCount();

    struct State;

private:
    State* m_state;
};
