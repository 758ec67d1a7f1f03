// The WebSocket side of the socket layer as the sockets and servers call it: client connects over WinHTTP, the server side's upgrade answer and frames.
//
// The WebSocket client and the server-side frame coding are not built yet: until they are, client
// connects fail, upgrading clients are dropped and WebSocket sends give -1, each through one of the
// named calls below.
#pragma once

#include <cstdint>

class kvServer;
class kvSocket;
class WebSocketClient;
struct WebSocketURL;

// Client connection states.
constexpr int32_t kWebSocketConnecting = 0;
constexpr int32_t kWebSocketConnected = 1;
constexpr int32_t kWebSocketFailed = 2;

// WebSocket sockets need Windows 8 (6.2) or newer.
bool Network_IsWebSocketAvailable();

// Parses the URL and starts the client's upgrade (the socket's WebSocket connect is then pending):
// 0, or -1 when it cannot start.
int32_t WebSocket_StartClient(kvSocket& socket, const char* url, int32_t port);
// The synchronous connect's wait for the client: true when connected.
bool WebSocket_WaitForClient(kvSocket& socket);
// The client's state (kWebSocketConnecting, ...).
int32_t WebSocket_ClientState(kvSocket& socket);
// Destroys the socket's client (nothing without one) and frees a parsed URL.
void WebSocket_DestroyClient(kvSocket& socket);
void WebSocket_FreeURL(WebSocketURL* url);
// The handshake's exact read over WebSocket messages: 0 failed, 1 not yet, 2 done.
int32_t WebSocket_ReadExact(kvSocket& socket, uint8_t* buffer, int32_t n);
// A client socket's received messages, unpacked and handed on; false without a client.
bool WebSocket_ProcessClientMessages(kvSocket& socket, kvServer* server);
// Decodes the next complete message from an accepted client's bytes.
bool WebSocket_DecodeFrames(kvSocket& socket, const uint8_t** position, const uint8_t* end, const uint8_t** message,
                            int64_t* length, bool* text);
// One message to the peer: the length when it went out, else -1.
int32_t WebSocket_SendMessage(kvSocket& socket, const uint8_t* bytes, int64_t length, bool text);
// An accepted client's upgrade request: answered, or the client is dropped.
void WebSocket_HandleUpgrade(kvServer& server, kvSocket& client, const uint8_t* request, int64_t length);
