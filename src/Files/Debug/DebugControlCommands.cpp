// The debugger's packets that steer the game or read its symbols: a step, the breakpoint list and the debug information.
#include "Files/Debug/DebugCommands.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Debug/VMDebugState.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Runner/DebugSymbols.h"
#include "Platform/Console.h"

#include <cstring>

namespace {

// The request past its header, or false when the packet is shorter than one.
bool SkipHeader(DebugPacketReader& request)
{
    const uint8_t* header = nullptr;
    return request.ReadBytes(kDebugRequestHeaderBytes, &header);
}

// The step starts from where the main thread's interpreter stands: asked for on the debugger
// thread, it waits until the dialog has returned.
void StartRequestedStep()
{
    DebugLinkState& link = Debug_LinkState();
    DebugStepRequest request;
    request.kind = link.deferredStepKind;
    link.deferredStepKind = DEBUG_STEP_NONE;
    if (request.kind == DEBUG_STEP_NONE) {
        return;
    }
    VM_DebugStepOrigin(&request);
    Debug_StartStep(request);
}

bool SameCondition(const VMBreakpoint& entry, uint32_t size, const uint8_t* bytes)
{
    return entry.conditionSize == size && (size == 0 || std::memcmp(entry.condition, bytes, size) == 0);
}

// An enabled breakpoint is set with its condition; one already set with another condition is set
// anew (adding keeps an entry as it is).
void SetBreakpoint(uint64_t address, uint32_t size, const uint8_t* condition)
{
    const VMBreakpoint* entry = VM_FindBreakpoint(address);
    if (entry != nullptr && SameCondition(*entry, size, condition)) {
        return;
    }
    if (entry != nullptr) {
        VM_RemoveBreakpoint(address);
    }
    VM_AddBreakpoint(address, size, size > 0 ? condition : nullptr);
}

}  // namespace

void Debug_StepFromPacket(kvSocket*, IBuffer*, const uint8_t* packet, uint32_t length)
{
    DebugPacketReader request(packet, length);
    uint32_t kind = 0;
    // Kinds other than into, over and out would leave the game running with no stop to reach.
    if (!SkipHeader(request) || !request.ReadU32(&kind) || kind > static_cast<uint32_t>(DEBUG_STEP_OUT)) {
        return;
    }
    Debug_LinkState().deferredStepKind = static_cast<int32_t>(kind);
    Debug_OnMainThread(&StartRequestedStep);
}

void Debug_SetBreakpoints(kvSocket*, IBuffer*, const uint8_t* packet, uint32_t length)
{
    DebugPacketReader request(packet, length);
    uint32_t count = 0;
    if (!SkipHeader(request) || !request.ReadU32(&count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address = 0;
        uint32_t enabled = 0;
        uint32_t size = 0;
        const uint8_t* condition = nullptr;
        if (!request.ReadU64(&address) || !request.ReadU32(&enabled) || !request.ReadU32(&size) ||
            !request.ReadBytes(size, &condition)) {
            break;
        }
        if (enabled != 0) {
            SetBreakpoint(address, size, condition);
        } else {
            VM_RemoveBreakpoint(address);
        }
    }
    Debug_LinkState().breakpointsReceived = true;
}

void Debug_SendDebugInfo(kvSocket* client, IBuffer* reply, const uint8_t*, uint32_t)
{
    // This reply has no command word: the image starts at offset 8.
    Debug_WriteU32(reply, kDebugPacketMagic);
    Debug_WriteU32(reply, 0);
    uint32_t size = 0;
    const uint8_t* image = DebugInfo_GetImage(&size);
    if (image != nullptr && size > 0 && size <= BUFFER_MAX_SIZE) {
        reply->WriteArray(BUFFER_TYPE_U8, image, static_cast<int>(size));
    } else {
        Debug_WriteU32(reply, 0);
    }
    DebugConsole->Output("Debug_SendKVDebug: packet size %d\n", static_cast<int32_t>(Debug_Position(reply)));
    Debug_SendReplyBuffer(client, reply);
}
