// The networking event (asynchronous event 68): a ds_map describing a connection, a disconnection, arrived data or a finished connect, posted to the request list.
#pragma once

#include <cstdint>

// The event's "type" values.
constexpr int32_t NETWORK_EVENT_CONNECT = 1;
constexpr int32_t NETWORK_EVENT_DISCONNECT = 2;
constexpr int32_t NETWORK_EVENT_DATA = 3;
constexpr int32_t NETWORK_EVENT_CONNECT_RESULT = 4;

// A client connected to (type 1) or left (type 2) a server.
void NetworkEvent_Connection(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* address,
                             bool connected);
// Data arrived on the socket (type 3); the buffer is deleted after the event has run. The message
// type is kMessageTypeNone for plain sockets.
void NetworkEvent_Data(int32_t socketId, int32_t bufferIndex, int64_t size, int32_t messageType);
// An asynchronous connect finished (type 4).
void NetworkEvent_ConnectResult(int32_t socketId, bool succeeded);
