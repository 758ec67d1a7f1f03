// The debugger's commands as rows: what answers each request beyond the link's own pause, resume, restart, pick and quit, and the two paths that run them.
#pragma once

#include <cstdint>
#include <span>

class IBuffer;
class kvSocket;
class DebugPacketReader;

// Request and reply headers: magic, then (request) 44, the whole length and the command, or
// (reply) the whole length and the command.
constexpr uint32_t kDebugRequestHeaderBytes = 16;
constexpr uint32_t kDebugReplyHeaderBytes = 12;

// Command numbers the link itself reads.
constexpr uint32_t DEBUG_COMMAND_STATUS = 1;
constexpr uint32_t DEBUG_COMMAND_GAME_DATA = 2;
constexpr uint32_t DEBUG_COMMAND_PAUSE = 3;
constexpr uint32_t DEBUG_COMMAND_RESUME = 4;
constexpr uint32_t DEBUG_COMMAND_UNUSED = 5;
constexpr uint32_t DEBUG_COMMAND_STEP = 6;
constexpr uint32_t DEBUG_COMMAND_BREAKPOINTS = 9;
constexpr uint32_t DEBUG_COMMAND_RESTART = 14;
constexpr uint32_t DEBUG_COMMAND_PICKED_INSTANCE = 15;
constexpr uint32_t DEBUG_COMMAND_BATCH = 19;
constexpr uint32_t DEBUG_COMMAND_QUIT = 20;
constexpr uint32_t DEBUG_COMMAND_DEBUG_INFO = 21;
constexpr uint32_t DEBUG_COMMAND_REFERENCES = 22;
// Packets name commands 1 to 21; a batch may also hold 22.
constexpr uint32_t DEBUG_COMMAND_LAST_PACKET = 21;
constexpr uint32_t DEBUG_COMMAND_LAST_BATCHED = 22;

// One command. A reply row reads its request fields at the request's position and appends its
// reply fields (the link writes the header, the length and sends). A packet row gets the whole
// packet and the client's rewound reply buffer, and answers (or not) itself.
struct DebugCommandRow {
    uint32_t command;
    void (*reply)(DebugPacketReader& request, IBuffer* reply);
    void (*packet)(kvSocket* client, IBuffer* reply, const uint8_t* packet, uint32_t length);
};

struct DebugCommandTable {
    std::span<const DebugCommandRow> rows;
};

// The table the link reads (none: every command beyond the link's own is unknown).
const DebugCommandTable* Debug_GetCommandTable();
// Replaces it; returns the one it replaced.
const DebugCommandTable* Debug_SetCommandTable(const DebugCommandTable* table);

// The reply path of reply commands and batches: header, the command's (or each batched command's)
// reply fields, the length written last, one send on the client.
void Debug_SendReply(uint32_t command, kvSocket* client, const uint8_t* packet, uint32_t length);
// Runs one reply command's row; a command with no reply row is logged and appends nothing.
void Debug_ReadCommand(uint32_t command, IBuffer* reply, DebugPacketReader& request);
// Sends the reply buffer's bytes up to its position on the client, the length written at offset 4
// first. False when the connection failed.
bool Debug_SendReplyBuffer(kvSocket* client, IBuffer* reply);
// Sends bytes on the client in the stream's order (an unsent tail goes first): false on a send error.
bool Debug_Send(kvSocket* client, const uint8_t* bytes, uint32_t length);
