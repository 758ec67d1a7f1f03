// What a debugger server's connection tells the debugger link: a client that completed the handshake, one that left, and each debugger packet it sent.
#pragma once

#include <cstdint>

class kvSocket;

// The client answered the handshake: the debugger's ping socket goes and the debugger counts as connected.
void Debug_LinkConnected();
// The client left: every breakpoint is cleared, the pause left, and the debugger no longer counts as connected.
void Debug_LinkDisconnected();
// A debugger packet (header included) from the client, whose reply buffer was rewound for the answer.
void ProcessDebugPacket(kvSocket* client, const uint8_t* packet, int64_t length);
// Microseconds a debugger may leave its replies untaken before its connection is dropped.
int64_t Debug_LinkStallLimit();
// Sets that limit (tests); returns the one it replaced.
int64_t Debug_SetLinkStallLimit(int64_t microseconds);
