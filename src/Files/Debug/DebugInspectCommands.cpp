// The debugger's looks at script values: instances by id, structs, arrays and references by address, and watches evaluated in the paused frame.
#include "Files/Debug/DebugCommands.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvaluate.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Debug/VMDebugValues.h"

namespace {

// Object kinds of script objects (structs, instances, methods and the rest of the collector's family).
bool IsScriptObject(const KVObjectBase* object)
{
    return object != nullptr && object->kind >= 0 && object->kind < OBJECT_KIND_COUNT;
}

// The values are the main thread's: on the debugger thread nothing is looked up.
bool MayWalkValues()
{
    return !Debug_OnDebuggerThread();
}

// A reference the debugger holds: the address of a live script object, or an instance reference
// (the instance tag above the id).
KVObjectBase* ResolveReference(uint64_t reference)
{
    if (KVObjectBase* object = VM_DebugFindObject(reference)) {
        return object;
    }
    if (static_cast<uint32_t>(reference >> 32) == INSTANCE_REF_TAG) {
        return Instance_Find(static_cast<int32_t>(static_cast<uint32_t>(reference)));
    }
    return nullptr;
}

// u32 1 and the struct dump, or u32 0 for what is no script object.
void WriteStructOrNone(IBuffer* reply, KVObjectBase* object)
{
    if (!IsScriptObject(object)) {
        Debug_WriteU32(reply, 0);
        return;
    }
    Debug_WriteU32(reply, 1);
    VMDebugQuietScope quiet;
    VM_DebugWriteStructVariables(reply, object, true);
}

// Reads count entries of an address list, each answered by answer(address); the count written is
// that of the entries answered.
template <class Answer>
void WriteAddressEntries(DebugPacketReader& request, IBuffer* reply, uint32_t skippedWords, Answer answer)
{
    uint32_t count = 0;
    request.ReadU32(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply, skippedWords, &answer] {
        uint64_t address = 0;
        uint32_t skipped = 0;
        request.ReadU64(&address);
        for (uint32_t k = 0; k < skippedWords; ++k) {
            request.ReadU32(&skipped);
        }
        Debug_WriteU64(reply, address);
        answer(address);
    });
}

// The hidden instance watches run in when no frame runs: made once, kept by the collector while the
// debugger is connected.
KVObjectBase* WatchInstance()
{
    DebugLinkState& link = Debug_LinkState();
    if (link.watchInstance != nullptr &&
        VM_DebugFindObject(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(link.watchInstance))) == nullptr) {
        link.watchInstance = nullptr;
    }
    if (link.watchInstance == nullptr) {
        link.watchInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
        GC_RegisterDebuggerRoots(link.watchInstance, nullptr, nullptr);
    }
    return link.watchInstance;
}

void WriteUnevaluable(IBuffer* reply)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, DEBUG_WATCH_UNEVALUABLE);
    VM_DebugWriteValue(&text, reply);
    RValue_Free(&text);
}

// One watch's program at the request's position, run unless this is the debugger thread; a program
// the request cuts short is not run and answers as unevaluable.
void EvaluateWatch(DebugPacketReader& request, IBuffer* reply, uint32_t id)
{
    const bool run = MayWalkValues();
    const bool errorBefore = Code_HasPendingError();
    Code_SetPendingError(false);
    RValue value = RValue_MakeUndefined();
    KVObjectBase* self = run && g_VMCurrentFrame == nullptr ? WatchInstance() : nullptr;
    Debug_EvaluateRequest(&value, request, self, run);
    const bool failed = Code_HasPendingError();
    Code_SetPendingError(errorBefore);
    Debug_WriteU32(reply, id);
    if (failed) {
        WriteUnevaluable(reply);
    } else {
        VM_DebugWriteValue(&value, reply);
    }
    RValue_Free(&value);
}

}  // namespace

void Debug_WriteInstances(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t count = 0;
    request.ReadU32(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply] {
        uint32_t id = 0;
        request.ReadU32(&id);
        Debug_WriteU32(reply, id);
        CInstance* instance = MayWalkValues() ? Instance_Find(static_cast<int32_t>(id)) : nullptr;
        if (instance != nullptr) {
            Debug_WriteU32(reply, 1);
            VMDebugQuietScope quiet;
            VM_DebugWriteInstance(reply, instance);
        } else {
            Debug_WriteU32(reply, 0);
        }
    });
}

void Debug_WriteStructs(DebugPacketReader& request, IBuffer* reply)
{
    WriteAddressEntries(request, reply, 0, [reply](uint64_t address) {
        WriteStructOrNone(reply, MayWalkValues() ? VM_DebugFindObject(address) : nullptr);
    });
}

void Debug_WriteArrays(DebugPacketReader& request, IBuffer* reply)
{
    // Each array's entry carries a word the runner does not use.
    WriteAddressEntries(request, reply, 1, [reply](uint64_t address) {
        VM_DebugWriteArray(reply, MayWalkValues() ? VM_DebugFindArray(address) : nullptr);
    });
}

void Debug_WriteReferences(DebugPacketReader& request, IBuffer* reply)
{
    WriteAddressEntries(request, reply, 0, [reply](uint64_t reference) {
        WriteStructOrNone(reply, MayWalkValues() ? ResolveReference(reference) : nullptr);
    });
}

void Debug_EvaluateWatches(DebugPacketReader& request, IBuffer* reply)
{
    uint32_t count = 0;
    request.ReadU32(&count);
    Debug_WriteAnsweredEntries(reply, request, count, [&request, reply] {
        uint32_t id = 0;
        const char* expression = nullptr;
        request.ReadU32(&id);
        request.ReadText(&expression);
        EvaluateWatch(request, reply, id);
    });
}

void Debug_ForgetWatchInstance()
{
    Debug_LinkState().watchInstance = nullptr;
    GC_RegisterDebuggerRoots(nullptr, nullptr, nullptr);
}
