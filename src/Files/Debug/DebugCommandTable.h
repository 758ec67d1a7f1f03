// The debugger's commands as rows: what answers each request beyond the link's own pause, resume, restart, pick and quit, and the two paths that run them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class IBuffer;
class kvSocket;
class DebugPacketReader;

// Request and reply headers: magic, then (request) 44, the whole length and the command, or
// (reply) the whole length and the command.
constexpr uint32_t kDebugRequestHeaderBytes = 16;
constexpr uint32_t kDebugReplyHeaderBytes = 12;

// Command numbers.
constexpr uint32_t DEBUG_COMMAND_STATUS = 1;
constexpr uint32_t DEBUG_COMMAND_GAME_DATA = 2;
constexpr uint32_t DEBUG_COMMAND_PAUSE = 3;
constexpr uint32_t DEBUG_COMMAND_RESUME = 4;
constexpr uint32_t DEBUG_COMMAND_UNUSED = 5;
constexpr uint32_t DEBUG_COMMAND_STEP = 6;
constexpr uint32_t DEBUG_COMMAND_INSTANCES = 7;
constexpr uint32_t DEBUG_COMMAND_STRUCTS = 8;
constexpr uint32_t DEBUG_COMMAND_BREAKPOINTS = 9;
constexpr uint32_t DEBUG_COMMAND_WATCHES = 10;
constexpr uint32_t DEBUG_COMMAND_EXECUTION_STATE = 11;
constexpr uint32_t DEBUG_COMMAND_ARRAYS = 12;
constexpr uint32_t DEBUG_COMMAND_DATA_STRUCTURES = 13;
constexpr uint32_t DEBUG_COMMAND_RESTART = 14;
constexpr uint32_t DEBUG_COMMAND_PICKED_INSTANCE = 15;
constexpr uint32_t DEBUG_COMMAND_BUFFERS = 16;
constexpr uint32_t DEBUG_COMMAND_SET_DS_VALUE = 17;
constexpr uint32_t DEBUG_COMMAND_TEXTURES = 18;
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

// A texture's pixels as the debugger reads them back: 4 bytes a pixel, rows top to bottom.
struct DebugTexturePixels {
    int32_t texture = -1;  // the engine texture id
    int32_t surface = -1;  // the surface the texture belongs to (-1 for a plain texture)
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // a memory-manager block of width x height x 4 bytes (the caller frees it)
};

// A surface and its colour texture, as the texture list names them.
struct DebugSurfaceTexture {
    int32_t surface;
    int32_t texture;
};

// What the rows read from the levels above the link (the renderer, the UI layers), installed with
// the table. A null entry answers "none" in band.
struct DebugDataHooks {
    // Writes the renderer's current state block at the buffer's position; the words written.
    int (*writeRenderState)(IBuffer* buffer) = nullptr;
    // Writes the UI layers' instance creation codes (a u32 count, then per instance its code index,
    // code key, instance name at firstNameIndex + the records so far, and its object index).
    void (*writeUICreationCodes)(IBuffer* buffer, int32_t firstNameIndex) = nullptr;
    // Reads back a texture (isTexture) or a surface's colour texture, the pending drawing flushed
    // first. False when there is none, or its pixels are not 4 bytes each or cannot be read.
    bool (*readTexture)(int32_t id, bool isTexture, DebugTexturePixels* pixels) = nullptr;
    // The texture pages loaded on the device and every surface with its texture.
    void (*listTextures)(std::vector<int32_t>* pages, std::vector<DebugSurfaceTexture>* surfaces) = nullptr;
};

struct DebugCommandTable {
    std::span<const DebugCommandRow> rows;
    DebugDataHooks data{};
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
// A reply's header: magic, the length (0 until Debug_SendReplyBuffer writes it) and the command.
void Debug_WriteReplyHeader(IBuffer* reply, uint32_t command);
// Sends the reply buffer's bytes up to its position on the client, the length written at offset 4
// first. False when the connection failed.
bool Debug_SendReplyBuffer(kvSocket* client, IBuffer* reply);
// Sends bytes on the client in the stream's order (an unsent tail goes first): false on a send error.
bool Debug_Send(kvSocket* client, const uint8_t* bytes, uint32_t length);
