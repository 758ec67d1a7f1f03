// The engine's socket protocol: socket kinds and their classes, the frame and debugger headers, the handshake messages and the client states of a server's sockets.
#pragma once

#include <cstdint>

// Socket kinds a script chooses. Kinds 3 (a stream) and 4 and 5 (datagrams) are numbers of other
// platforms: they sort into their classes but never get a system socket here.
constexpr int32_t eSocketType_tcp = 0;
constexpr int32_t eSocketType_udp = 1;
constexpr int32_t eSocketType_bluetooth = 2;
constexpr int32_t eSocketType_ws = 6;
constexpr int32_t eSocketType_wss = 7;
constexpr int32_t kSocketKindCount = 8;

// Bit sets over the kinds: the stream class (0, 3, 6, 7) and the datagram class (1, 4, 5).
constexpr uint32_t kStreamKinds = 0xC9;
constexpr uint32_t kDatagramKinds = 0x32;

// Kinds outside 0 to 7 belong to no class.
constexpr bool Socket_IsKnownKind(int32_t kind)
{
    return kind >= 0 && kind < kSocketKindCount;
}
constexpr bool Socket_IsStreamKind(int32_t kind)
{
    return Socket_IsKnownKind(kind) && ((kStreamKinds >> kind) & 1u) != 0;
}
constexpr bool Socket_IsDatagramKind(int32_t kind)
{
    return Socket_IsKnownKind(kind) && ((kDatagramKinds >> kind) & 1u) != 0;
}
constexpr bool Socket_IsWebSocketKind(int32_t kind)
{
    return kind == eSocketType_ws || kind == eSocketType_wss;
}
// Only these kinds get a system socket.
constexpr bool Socket_HasSystemSocket(int32_t kind)
{
    return kind == eSocketType_tcp || kind == eSocketType_udp || Socket_IsWebSocketKind(kind);
}

// Message limits: sockets that scripts create (64 MiB), listening and accepted sockets (4 MiB).
constexpr int32_t kSocketScriptMessageLimit = 0x4000000;
constexpr int32_t kSocketServerMessageLimit = 0x400000;

// The frame header in front of every framed message (little-endian words): magic, header size,
// payload length (signed; negative is malformed).
constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr int32_t kFrameHeaderBytes = 12;
// A debugger packet's header: magic, the marker 44, the packet's whole length (header included).
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketMarker = 44;

// The handshake, sent without frame header: the server's greeting (the text and its zero), the
// client's answer (signature words A and B, its length, a word the server does not read) and the
// server's acceptance (signature words C and D, its length).
constexpr char kHandshakeGreeting[] = "TD:Kelvoq-Connect";
constexpr int32_t kHandshakeGreetingBytes = sizeof(kHandshakeGreeting);
constexpr uint32_t kHandshakeSignatureA = 0x7A3C5E91;
constexpr uint32_t kHandshakeSignatureB = 0x1D8F02B4;
constexpr uint32_t kHandshakeSignatureC = 0x6E21C7D3;
constexpr uint32_t kHandshakeSignatureD = 0x38B4F960;
constexpr int32_t kHandshakeAnswerBytes = 16;
constexpr int32_t kHandshakeAcceptanceBytes = 12;
// What a server tells a client it has no room for.
constexpr char kServerRefusal[] = "TD:BYE";
constexpr int32_t kServerRefusalBytes = sizeof(kServerRefusal) - 1;

// The client handshake's steps.
constexpr int32_t kHandshakeStart = 0;
constexpr int32_t kHandshakeAwaitGreeting = 1;
constexpr int32_t kHandshakeAwaitAcceptance = 3;

// States of a socket a server accepted.
enum SocketClientState : int32_t {
    kClientNone = 0,
    kClientAwaitingAnswer = 1,   // greeted, waiting for the handshake answer
    kClientConnected = 2,
    kClientClosed = 3,           // closed, or dropped during the server's pass
    kClientAwaitingUpgrade = 4,  // waiting for the WebSocket upgrade request
};

// A message's type in a data event: none for plain sockets, 1 binary and 2 text for WebSocket messages.
constexpr int32_t kMessageTypeNone = 0;
constexpr int32_t kMessageTypeBinary = 1;
constexpr int32_t kMessageTypeText = 2;

// Little-endian word of a byte stream.
inline uint32_t Net_ReadWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline void Net_WriteWord(uint8_t* bytes, uint32_t word)
{
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
}
