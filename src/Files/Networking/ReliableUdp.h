// Reliable datagrams over UDP: sequence numbers and a CRC in a 12-byte header, batched acknowledgements, duplicate history per peer and resends until acknowledged; and the datagram sends of the network built-ins.
#pragma once

#include <cstdint>

// The reliable datagram (little-endian): CRC of bytes 4 to the end, type, three zero bytes, the
// sequence number (types 1 and 2), then the payload or the acknowledged numbers.
constexpr uint8_t kRelyUnreliable = 0;
constexpr uint8_t kRelyData = 1;
constexpr uint8_t kRelyAcks = 2;
constexpr int32_t kRelyHeaderBytes = 12;
// Type 0 carries its payload right after the type word.
constexpr int32_t kRelyUnreliableHeaderBytes = 8;
// Received numbers remembered per peer: the pending ones and the duplicate history.
constexpr int32_t kRelyRingSize = 255;

// One counter for the whole program, raised for every reliable packet and acknowledgement packet
// sent on any socket; the first number is 1.
extern uint32_t g_rely_sequence;
// Seconds before an unacknowledged packet is sent again, and between acknowledgement flushes.
extern float g_rely_resend_interval;
extern float g_rely_ack_interval;

// network_send_udp (framed) and network_send_udp_raw: the reliable path for a framed send on a
// reliable datagram socket, else the plain send of the slot's socket or server's listener. The plain
// path gives the bytes handed over (header included), -1 for a missing or stream socket, or the
// send's negative result; the reliable one the payload bytes sent, a negative send result, or -4
// when no more than the header went out.
double Network_SendUDP(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int64_t size, bool framed,
                       const char* builtinName);

// A reliable socket's received datagram: the payload to deliver (its length in *length), or null
// when nothing is to be delivered (malformed, a duplicate, acknowledgements).
const uint8_t* Rely_Unwrap(int32_t socketId, const uint8_t* datagram, int64_t* length, const char* address,
                           int32_t port);
// Notes a received number from the peer: false for one already in the peer's history.
bool Rely_RecordReceived(int32_t socketId, const char* address, int32_t port, uint32_t sequence);
// Sends the buffer (size -1: its used size) through network_send_udp_raw: its result, or -1 when the
// buffer does not exist.
int32_t Rely_SendRaw(int32_t socketId, const char* address, int32_t port, int32_t bufferIndex, int32_t size);
// Once per frame: the acknowledgement flush of every peer silent for the ack interval, then at most
// one successful resend of the oldest packet waiting longer than the resend interval.
void Rely_RunTimers();
// A destroyed socket's peers and unacknowledged packets go with it.
void Rely_ForgetSocket(int32_t socketId);

// Peer records and unacknowledged packets of a socket.
int32_t Rely_CountPeers(int32_t socketId);
int32_t Rely_CountPending(int32_t socketId);
