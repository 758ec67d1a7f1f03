// What a debugger server's connection tells the debugger link: a client that completed the handshake, one that left, and each debugger packet it sent.
#pragma once

#include <cstdint>

class kvSocket;

// The client answered the handshake: the debugger's ping socket goes and the debugger counts as connected.
void Debug_LinkConnected();
// The client left: every breakpoint is cleared and the debugger no longer counts as connected.
void Debug_LinkDisconnected();
// A debugger packet (header included) from the client, whose reply buffer was rewound for the answer.
// The debugger's commands are not built yet: the packet is not answered.
void ProcessDebugPacket(kvSocket* client, const uint8_t* packet, int64_t length);
