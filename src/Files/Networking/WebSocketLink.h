// The WebSocket side of the socket layer as the sockets call it: whether the system has WebSocket, starting, waiting for and ending a socket's client, the handshake's reads over its messages, sends either way, and the sub-protocol texts a client may ask for.
#pragma once

#include <cstdint>

#include "Files/Networking/WebSocketClient.h"

class kvSocket;

// WebSocket sockets need Windows 8 (6.2) or newer, by the version os_version reports.
bool Network_IsWebSocketAvailable();

// Parses the URL (kind 7 makes it secure), takes a non-zero port over it and starts the socket's
// client (its WebSocket connect is then pending): 0, or -1 (logged) when the URL does not parse.
int32_t WebSocket_StartClient(kvSocket& socket, const char* url, int32_t port);
// The synchronous connect's wait for the client, serving this program's servers between waits,
// bounded by the connect time-out: true when connected.
bool WebSocket_WaitForClient(kvSocket& socket);
// The client's state (kWebSocketConnecting, ...); failed without a client.
int32_t WebSocket_ClientState(kvSocket& socket);
// Destroys the socket's client (nothing without one).
void WebSocket_DestroyClient(kvSocket& socket);
// The handshake's exact read over the client's messages: 0 failed, 1 not yet, 2 done.
int32_t WebSocket_ReadExact(kvSocket& socket, uint8_t* buffer, int32_t n);
// One message to the peer: through the client, or as a frame from a server's client socket. The
// length when it went out (or waits in order), else -1.
int32_t WebSocket_SendMessage(kvSocket& socket, const uint8_t* bytes, int64_t length, bool text);

// Whether a sub-protocol text may go into the request's header: tokens of RFC 6455's character set
// (no controls, spaces or separators), one or a comma-separated list, and short enough for the
// header. The empty text asks for none.
bool WebSocket_IsValidProtocol(const char* text);
