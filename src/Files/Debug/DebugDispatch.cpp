// The debugger's packets: dispatch by command, the reply path of reply commands and batches, and sending on the debugger's connection.
#include "Files/Debug/DebugCommandTable.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkSockets.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

#include <algorithm>

namespace {

constexpr DebugCommandTable kNoCommands{};
const DebugCommandTable* g_table = &kNoCommands;

// Offset of a reply's length word.
constexpr uint32_t kReplyLengthOffset = 4;
// Command 15's reply: header and the instance id.
constexpr uint32_t kPickedReplyBytes = 16;

// Names the client whose packet is answered for as long as the answer takes.
class ServedClientScope {
public:
    explicit ServedClientScope(kvSocket* client) : m_previous(Debug_LinkState().servedClient)
    {
        Debug_LinkState().servedClient = client;
    }
    ~ServedClientScope() { Debug_LinkState().servedClient = m_previous; }
    ServedClientScope(const ServedClientScope&) = delete;
    ServedClientScope& operator=(const ServedClientScope&) = delete;

private:
    kvSocket* m_previous;
};

const DebugCommandRow* FindRow(uint32_t command)
{
    for (const DebugCommandRow& row : g_table->rows) {
        if (row.command == command) {
            return &row;
        }
    }
    return nullptr;
}

// Commands whose reply the link frames: status (1), instances (7), structs (8), watches (10),
// execution state (11), arrays (12), data structures (13), buffers (16), a data-structure value (17),
// textures (18) and batches of them (19).
constexpr uint32_t kReplyCommands = 1u << DEBUG_COMMAND_STATUS | 1u << DEBUG_COMMAND_INSTANCES |
                                    1u << DEBUG_COMMAND_STRUCTS | 1u << DEBUG_COMMAND_WATCHES |
                                    1u << DEBUG_COMMAND_EXECUTION_STATE | 1u << DEBUG_COMMAND_ARRAYS |
                                    1u << DEBUG_COMMAND_DATA_STRUCTURES | 1u << DEBUG_COMMAND_BUFFERS |
                                    1u << DEBUG_COMMAND_SET_DS_VALUE | 1u << DEBUG_COMMAND_TEXTURES |
                                    1u << DEBUG_COMMAND_BATCH;

bool IsReplyCommand(uint32_t command)
{
    return command <= DEBUG_COMMAND_LAST_PACKET && ((kReplyCommands >> command) & 1u) != 0;
}

// Commands a whole packet row answers.
bool IsPacketCommand(uint32_t command)
{
    return command == DEBUG_COMMAND_GAME_DATA || command == DEBUG_COMMAND_STEP || command == DEBUG_COMMAND_BREAKPOINTS ||
           command == DEBUG_COMMAND_DEBUG_INFO;
}

void LogUnknownPacket(uint32_t command)
{
    ErrorConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
}

void ReplyPickedInstance(kvSocket* client, IBuffer* reply)
{
    Debug_WriteU32(reply, kDebugPacketMagic);
    Debug_WriteU32(reply, kPickedReplyBytes);
    Debug_WriteU32(reply, DEBUG_COMMAND_PICKED_INSTANCE);
    Debug_WriteU32(reply, static_cast<uint32_t>(Debug_GetPickedInstance()));
    Debug_SendReplyBuffer(client, reply);
}

// A batch: the count, then each entry's command and reply. The count read is not trusted: the batch
// ends where the request does, and the count written is that of the entries run.
void ReadBatch(IBuffer* reply, DebugPacketReader& request)
{
    uint32_t count = 0;
    request.ReadCount(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [reply, &request] {
        int32_t command = 0;
        request.ReadS32(&command);
        Debug_WriteU32(reply, static_cast<uint32_t>(command));
        Debug_ReadCommand(static_cast<uint32_t>(command), reply, request);
    });
}

}  // namespace

void Debug_WriteReplyHeader(IBuffer* reply, uint32_t command)
{
    Debug_WriteU32(reply, kDebugPacketMagic);
    Debug_WriteU32(reply, 0);  // the length, written last
    Debug_WriteU32(reply, command);
}

const DebugCommandTable* Debug_GetCommandTable()
{
    return g_table;
}

const DebugCommandTable* Debug_SetCommandTable(const DebugCommandTable* table)
{
    const DebugCommandTable* previous = g_table;
    g_table = table != nullptr ? table : &kNoCommands;
    return previous;
}

bool Debug_Send(kvSocket* client, const uint8_t* bytes, uint32_t length)
{
    return client->SendInOrder(bytes, length) >= 0;
}

bool Debug_SendReplyBuffer(kvSocket* client, IBuffer* reply)
{
    const uint32_t length = Debug_Position(reply);
    SUPPORT_ASSERT(length >= kDebugReplyHeaderBytes && length <= reply->size);
    Debug_PatchU32(reply, kReplyLengthOffset, length);
    return Debug_Send(client, reply->data, length);
}

void Debug_ReadCommand(uint32_t command, IBuffer* reply, DebugPacketReader& request)
{
    const DebugCommandRow* row = command >= 1 && command <= DEBUG_COMMAND_LAST_BATCHED ? FindRow(command) : nullptr;
    if (row == nullptr || row->reply == nullptr) {
        ErrorConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
        return;
    }
    row->reply(request, reply);
}

void Debug_SendReply(uint32_t command, kvSocket* client, const uint8_t* packet, uint32_t length)
{
    IBuffer* reply = client->replyBuffer();
    SUPPORT_ASSERT(reply != nullptr);
    Debug_WriteReplyHeader(reply, command);
    DebugPacketReader request(packet, length);
    // Past the request's header (magic, 44, length, command).
    const uint8_t* header = nullptr;
    request.ReadBytes(kDebugRequestHeaderBytes, &header);
    if (command == DEBUG_COMMAND_BATCH) {
        ReadBatch(reply, request);
    } else {
        Debug_ReadCommand(command, reply, request);
    }
    Debug_SendReplyBuffer(client, reply);
}

void ProcessDebugPacket(kvSocket* client, const uint8_t* packet, int64_t length)
{
    SUPPORT_ASSERT(length >= 0 && length <= kSocketServerMessageLimit);
    ServedClientScope served(client);
    const auto size = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, kSocketServerMessageLimit));
    DebugPacketReader header(packet, size);
    const uint8_t* fixed = nullptr;
    uint32_t command = 0;
    // A packet cut before its command names none (0, or the exhausted value), which is no command.
    if (header.ReadBytes(kDebugRequestHeaderBytes - 4, &fixed)) {
        header.ReadU32(&command);
    }
    if (command < 1 || command > DEBUG_COMMAND_LAST_PACKET || command == DEBUG_COMMAND_UNUSED) {
        LogUnknownPacket(command);
        return;
    }
    switch (command) {
    case DEBUG_COMMAND_PAUSE:
        Debug_OnMainThread([] { Debug_SetPaused(true); });
        return;
    case DEBUG_COMMAND_RESUME:
        Debug_OnMainThread([] { Debug_SetPaused(false); });
        return;
    case DEBUG_COMMAND_RESTART:
        Debug_OnMainThread(&Debug_Restart);
        return;
    case DEBUG_COMMAND_QUIT:
        Debug_Quit();
        return;
    case DEBUG_COMMAND_PICKED_INSTANCE:
        ReplyPickedInstance(client, client->replyBuffer());
        return;
    default:
        break;
    }
    if (IsReplyCommand(command)) {
        Debug_SendReply(command, client, packet, size);
        return;
    }
    const DebugCommandRow* row = IsPacketCommand(command) ? FindRow(command) : nullptr;
    if (row == nullptr || row->packet == nullptr) {
        LogUnknownPacket(command);
        return;
    }
    row->packet(client, client->replyBuffer(), packet, size);
}
