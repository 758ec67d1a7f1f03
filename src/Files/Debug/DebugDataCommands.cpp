// The debugger's looks at the game's data: data structures (read and stored into), buffer windows and texture pixels.
#include "Files/Debug/DebugCommands.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Debug/VMDebugStructures.h"
#include "Files/Debug/VMDebugValues.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// The debugger's numbering of structure kinds, and the structures' own.
constexpr DSDebugKind kDebuggerKinds[] = {DSDEBUG_LIST, DSDEBUG_MAP, DSDEBUG_STACK,
                                          DSDEBUG_QUEUE, DSDEBUG_PRIORITY, DSDEBUG_GRID};
// The value type of a text in a stored value; anything else is a number.
constexpr uint32_t kValueTypeText = 1;
// The answer for a texture that cannot be sent.
constexpr int32_t kNoTexture = -1;

// The debugger's number indexes the table, so 1 gives DSDEBUG_MAP; 6 and up returns false and
// leaves the caller's kind as it was.
bool TranslateKind(uint32_t debuggerKind, DSDebugKind* kind)
{
    if (debuggerKind >= std::size(kDebuggerKinds)) {
        return false;
    }
    *kind = kDebuggerKinds[debuggerKind];
    return true;
}

// The window the debugger sees of a buffer: page x 1024 bytes on, moved back to the start of the
// last whole page when it lies past the end; empty for an empty buffer.
void BufferWindow(uint32_t size, uint32_t page, uint32_t* start, uint32_t* length)
{
    // Empty is handled first because size - 1 below would wrap around.
    if (size == 0) {
        *start = 0;
        *length = 0;
        return;
    }
    // Worked out in 64 bits: the page comes straight from the request, and a large one times 1024
    // overflows 32 bits.
    uint64_t from = static_cast<uint64_t>(page) * DEBUG_BUFFER_PAGE_BYTES;
    if (from >= size) {
        // With 2500 bytes, page 5 asks for 5120 and moves back to 2499 / 1024 * 1024 = 2048,
        // leaving a window of 452 bytes. The - 1 matters for exact multiples: 2048 bytes give
        // start 1024 and a full page, not start 2048 and nothing.
        from = (static_cast<uint64_t>(size) - 1) / DEBUG_BUFFER_PAGE_BYTES * DEBUG_BUFFER_PAGE_BYTES;
    }
    *start = static_cast<uint32_t>(from);
    *length = static_cast<uint32_t>(std::min<uint64_t>(size - from, DEBUG_BUFFER_PAGE_BYTES));
}

// Six words, then the window's bytes. The start written is the one used, so the debugger can tell
// when its page was moved back.
void WriteBuffer(IBuffer* reply, const IBuffer* buffer, uint32_t page)
{
    // A buffer without data counts as empty whatever its size field says, which keeps the copy
    // below off a null pointer.
    const uint32_t size = buffer->data != nullptr ? buffer->size : 0;
    uint32_t start = 0;
    uint32_t length = 0;
    BufferWindow(size, page, &start, &length);
    Debug_WriteU32(reply, size);
    Debug_WriteU32(reply, buffer->kind);
    Debug_WriteU32(reply, buffer->alignment);
    Debug_WriteU32(reply, buffer->position);
    Debug_WriteU32(reply, start);
    Debug_WriteU32(reply, length);
    if (length > 0) {
        reply->WriteArray(BUFFER_TYPE_U8, buffer->data + start, static_cast<int>(length));
    }
}

// A stored value's request fields: a text for the text type, else an f64.
void ReadStoredValue(DebugPacketReader& request, uint32_t type, RValue* value)
{
    if (type == kValueTypeText) {
        const char* text = nullptr;
        request.ReadText(&text);
        RValue_SetString(value, text);
        return;
    }
    double number = 0;
    request.ReadF64(&number);
    RValue_SetReal(value, number);
}

// One texture entry within what is left of the reply's pixel budget (0 once it ran out).
void WriteTexture(IBuffer* reply, int32_t id, bool isTexture, uint64_t* budget)
{
    // The table is never null: setting null installs the empty one, whose hooks are all null.
    const DebugDataHooks& hooks = Debug_GetCommandTable()->data;
    DebugTexturePixels texture;
    // The budget is tested first, so once it is spent no further texture is read back. A failed
    // read costs nothing, and later entries can still be sent.
    if (*budget == 0 || Debug_OnDebuggerThread() || hooks.readTexture == nullptr ||
        !hooks.readTexture(id, isTexture, &texture)) {
        Debug_WriteS32(reply, kNoTexture);
        return;
    }
    // 2048 x 2048 x 4 is 16777216, exactly the whole budget, so one such texture fits only as the
    // first one sent.
    const uint64_t bytes = static_cast<uint64_t>(texture.width) * static_cast<uint64_t>(texture.height) * 4;
    // The first texture that does not fit ends the budget for the rest. After an 8 MiB texture, a
    // 16 MiB one answers -1, and so does a tiny one behind it. The pixels are ours once the hook
    // returned true, so this path frees them too.
    if (bytes > *budget || bytes > BUFFER_MAX_SIZE) {
        *budget = 0;
        MEMORY_FREE(texture.pixels);
        Debug_WriteS32(reply, kNoTexture);
        return;
    }
    *budget -= bytes;
    Debug_WriteS32(reply, texture.texture);
    Debug_WriteS32(reply, texture.surface);
    Debug_WriteU32(reply, static_cast<uint32_t>(texture.width));
    Debug_WriteU32(reply, static_cast<uint32_t>(texture.height));
    Debug_WriteU32(reply, static_cast<uint32_t>(bytes));
    reply->WriteArray(BUFFER_TYPE_U8, texture.pixels, static_cast<int>(bytes));
    MEMORY_FREE(texture.pixels);
}

}  // namespace

// All three fields are read before deciding whether the entry can be answered: the next entry, or
// the next command of a batch, starts where this one stops reading.
void Debug_ReadDataStructures(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t count = 0;
    request.ReadU32(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply] {
        uint32_t kind = 0;
        uint32_t id = 0;
        int32_t start = 0;
        request.ReadU32(&kind);
        request.ReadU32(&id);
        request.ReadS32(&start);
        Debug_WriteU32(reply, kind);
        Debug_WriteU32(reply, id);
        // The echoed start is never negative: -5 is written as 0.
        Debug_WriteU32(reply, static_cast<uint32_t>(std::max(start, 0)));
        DSDebugKind structure = DSDEBUG_LIST;
        if (!Debug_OnDebuggerThread() && TranslateKind(kind, &structure)) {
            VMDebugQuietScope quiet;
            VM_DebugWriteDataStructure(reply, structure, static_cast<int32_t>(id), start);
        } else {
            Debug_WriteU32(reply, VM_DEBUG_NONE);
        }
    });
}

void Debug_SetDataStructureValue(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t kind = 0;
    uint32_t id = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t type = 0;
    // The order of this list is the order of the fields in the request.
    for (uint32_t* field : {&kind, &id, &a, &b, &type}) {
        request.ReadU32(field);
    }
    RValue value = RValue_MakeUndefined();
    // The value is read even when it cannot be stored, so that a batch goes on at its next
    // command.
    ReadStoredValue(request, type, &value);
    DSDebugKind structure = DSDEBUG_LIST;
    bool stored = false;
    if (!Debug_OnDebuggerThread() && TranslateKind(kind, &structure)) {
        stored = VM_DebugSetDataStructureValue(structure, static_cast<int32_t>(id), static_cast<int32_t>(a),
                                               static_cast<int32_t>(b), &value);
    }
    // Freed here whether or not the store took place; a text value would leak otherwise.
    RValue_Free(&value);
    Debug_WriteU32(reply, stored ? 1 : 0);
}

// There is no thread check here, unlike in the other rows of this file, so windows are answered
// even while a blocking dialog holds the main thread.
void Debug_SendBuffers(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t count = 0;
    request.ReadCount(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply] {
        int32_t id = 0;
        uint32_t page = 0;
        request.ReadS32(&id);
        request.ReadU32(&page);
        Debug_WriteU32(reply, static_cast<uint32_t>(id));
        const IBuffer* buffer = Buffer_Get(id);
        // The reply buffer may itself be asked for by id. It answers none, since copying from it
        // while appending to it would read a block that is changing.
        if (buffer == nullptr || buffer == reply) {
            Debug_WriteU32(reply, VM_DEBUG_NONE);
        } else {
            WriteBuffer(reply, buffer, page);
        }
    });
}

void Debug_SendTextures(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t count = 0;
    request.ReadCount(&count);
    // One budget for all entries of this command, shared by reference; a second textures command
    // in the same batch starts with a full one.
    uint64_t budget = DEBUG_TEXTURE_REPLY_BYTES;
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply, &budget] {
        uint32_t id = 0;
        uint32_t isTexture = 0;
        request.ReadU32(&id);
        request.ReadU32(&isTexture);
        WriteTexture(reply, static_cast<int32_t>(id), isTexture != 0, &budget);
    });
}
