// Datagram sends of the network built-ins and the reliable-datagram layer as the sockets call it.
//
// The reliable layer (sequence numbers, acknowledgements, resends) is not built yet: until it is,
// a socket in reliable mode sends and receives its datagrams as plain ones, through the named
// calls below.
#pragma once

#include <cstdint>

// network_send_udp (framed) and network_send_udp_raw: the reliable path for a reliable datagram
// socket, else the plain send of the slot's socket or server's listener. Bytes handed over (header
// included), -1 for a missing socket or a stream socket, or the send's negative result.
double Network_SendUDP(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size, bool framed,
                       const char* builtinName);

// A reliable socket's send of a framed datagram.
int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size);
// A reliable socket's received datagram: the payload to deliver (its length in *length), or null
// when nothing is to be delivered.
const uint8_t* Rely_Unwrap(int32_t socketId, const uint8_t* datagram, int64_t* length, const char* address,
                           int32_t port);
// The acknowledgement and resend timers, once per frame.
void Rely_RunTimers();
