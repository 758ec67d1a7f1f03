// The debugger's packets about the interpreter: call stack, execution state and summary.
#include "Files/Debug/VMDebugState.h"

#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/VMDebugStructures.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Debug/DebugPacket.h"

namespace {

// A run of argument values inside the frame's value stack, or none when it does not lie inside.
bool ArgumentsInside(const VMFrame* frame, const RValue* arguments, int32_t count)
{
    if (count == 0) {
        return true;
    }
    // The count is limited to what the block can hold before the end address is formed, so the
    // multiplication and the pointer stay within one block's length of the start.
    if (arguments == nullptr || count < 0 || count > frame->stackSize / VM_VALUE_SLOT || !frame->InBlock(arguments)) {
        return false;
    }
    const auto* end = reinterpret_cast<const uint8_t*>(arguments) + static_cast<int64_t>(count) * VM_VALUE_SLOT;
    return end <= frame->Top();
}

void WriteLevel(IBuffer* buffer, const VMFrame* frame, const uint32_t* codeWords, int32_t pc, KVObjectBase* self,
                KVObjectBase* other, const RValue* arguments, int32_t argumentCount, const VMLocalsView& locals)
{
    // A run that fails the check is written as a count of 0, which keeps the level well formed for
    // the reader and the pointer unread.
    if (!ArgumentsInside(frame, arguments, argumentCount)) {
        argumentCount = 0;
    }
    Debug_WriteU64(buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(codeWords)));
    Debug_WriteU32(buffer, static_cast<uint32_t>(pc));
    VM_DebugWriteTarget(buffer, self);
    VM_DebugWriteTarget(buffer, other);
    Debug_WriteU32(buffer, static_cast<uint32_t>(argumentCount));
    for (int32_t i = 0; i < argumentCount; ++i) {
        VM_DebugWriteValue(&arguments[i], buffer);
    }
    VM_DebugWriteLocals(buffer, locals, true);
}

// The call record at a distance from the top of the frame's block, or null when a whole record
// with its marker does not lie there.
VMCallRecord* RecordAt(const VMFrame* frame, int32_t distance)
{
    // The distance runs down from the top of the block. Below sizeof(VMCallRecord) the record
    // would stick out past the top, and beyond stackSize it would start outside the block, so both
    // are refused before the marker is read.
    if (distance < static_cast<int32_t>(sizeof(VMCallRecord)) || distance > frame->stackSize) {
        return nullptr;
    }
    auto* record = reinterpret_cast<VMCallRecord*>(frame->AtDistance(distance));
    return record->marker == VM_CALL_RECORD_MARKER ? record : nullptr;
}

uint32_t WriteRecords(IBuffer* buffer, const VMFrame* frame)
{
    uint32_t levels = 0;
    VMCallRecord* record = frame->callRecord;
    if (record != nullptr && (!frame->InBlock(record) || record->marker != VM_CALL_RECORD_MARKER)) {
        record = nullptr;
    }
    // The limit ends the walk if damaged links form a loop. Records without a code buffer use up a
    // step but write no level and are not counted.
    for (int32_t walked = 0; record != nullptr && walked < VM_DEBUG_MAX_RECORDS; ++walked) {
        if (record->code != nullptr && record->code->buffer != nullptr) {
            const auto* arguments = reinterpret_cast<const RValue*>(frame->AtDistance(record->arguments));
            WriteLevel(buffer, frame, record->code->buffer->words, record->returnPc, record->self, record->other,
                       arguments, record->argumentCount, VM_RecordLocalsView(frame, record));
            ++levels;
        }
        record = record->previous == VM_CALL_RECORD_NONE ? nullptr : RecordAt(frame, record->previous);
    }
    return levels;
}

void WriteRenderState(IBuffer* buffer, bool include)
{
    if (!include) {
        Debug_WriteU32(buffer, 0);
        return;
    }
    Debug_WriteU32(buffer, VM_DEBUG_RENDER_WORDS);
    for (uint32_t i = 0; i < VM_DEBUG_RENDER_WORDS; ++i) {
        Debug_WriteU32(buffer, 0);
    }
}

}  // namespace

void VM_DebugWriteCallStack(IBuffer* buffer, VMFrame* frame, bool include)
{
    // VM_DEBUG_NONE goes where the argument count would be, which tells a call stack left out from
    // one with 0 arguments.
    if (!include) {
        Debug_WriteU32(buffer, VM_DEBUG_NONE);
        return;
    }
    const int32_t argumentCount = VM_CurrentArgumentCount();
    Debug_WriteU32(buffer, static_cast<uint32_t>(argumentCount));
    for (int32_t i = 0; i < argumentCount; ++i) {
        VM_DebugWriteValue(&VM_CurrentArguments()[i], buffer);
    }
    // The number of levels is known only after the walk, so a 0 holds its place and is patched at
    // the end.
    const uint32_t levelsAt = Debug_Position(buffer);
    Debug_WriteU32(buffer, 0);
    uint32_t levels = 0;
    // Runs from the innermost frame outwards. The given frame contributes just its records, as
    // VM_DebugWriteState has already written its own position. With two writable records there and
    // one in a single outer frame, the count is 2 + 1 + 1 = 4.
    for (VMFrame* level = frame; level != nullptr; level = level->outer) {
        if (level->stackBase == nullptr) {
            continue;
        }
        if (level != frame) {
            WriteLevel(buffer, level, level->CodeWords(), level->Pc(), level->self, level->other, level->arguments,
                       level->argumentCount, VM_FrameLocalsView(level));
            ++levels;
        }
        levels += WriteRecords(buffer, level);
    }
    Debug_PatchU32(buffer, levelsAt, levels);
}

// The sections follow one another in a fixed order that the reader depends on. A cleared flag does
// not skip the call stack's writer; it gets false and answers with VM_DEBUG_NONE. The quiet scope
// lives until the return and so covers the callbacks too.
void VM_DebugWriteState(IBuffer* buffer, uint32_t flags, const VMDebugStateSections* sections)
{
    VMDebugQuietScope quiet;
    VMFrame* frame = g_VMCurrentFrame;
    if (frame != nullptr) {
        Debug_WriteU64(buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frame->CodeWords())));
        Debug_WriteU32(buffer, static_cast<uint32_t>(frame->Pc()));
        VM_DebugWriteTarget(buffer, frame->self);
        VM_DebugWriteTarget(buffer, frame->other);
        VM_DebugWriteLocals(buffer, VM_FrameLocalsView(frame), (flags & VM_DEBUG_STATE_LOCALS) != 0);
        // The kind test has to come before the cast to CInstance; other kinds of self are reported
        // with a 0 word.
        if ((flags & VM_DEBUG_STATE_SELF) != 0 && frame->self != nullptr && frame->self->kind == OBJECT_KIND_INSTANCE) {
            Debug_WriteU32(buffer, 1);
            VM_DebugWriteInstance(buffer, static_cast<CInstance*>(frame->self));
        } else {
            Debug_WriteU32(buffer, 0);
        }
        VM_DebugWriteCallStack(buffer, frame, (flags & VM_DEBUG_STATE_CALL_STACK) != 0);
    } else {
        // With no frame, 64 set bits take the place of the code address, and pc, targets, locals,
        // self and call stack are left out.
        Debug_WriteU64(buffer, ~uint64_t{0});
    }
    VM_DebugWriteGlobals(buffer, (flags & VM_DEBUG_STATE_GLOBALS) != 0);
    if (sections != nullptr && sections->afterGlobals != nullptr) {
        sections->afterGlobals(buffer, sections->context);
    }
    VM_DebugWriteDsCounts(buffer);
    VM_DebugWriteInstances(buffer, (flags & VM_DEBUG_STATE_INSTANCES) != 0);
    if ((flags & VM_DEBUG_STATE_RENDER) != 0 && sections != nullptr && sections->render != nullptr) {
        sections->render(buffer, sections->context);
    } else {
        WriteRenderState(buffer, (flags & VM_DEBUG_STATE_RENDER) != 0);
    }
    if (sections != nullptr && sections->trailing != nullptr) {
        sections->trailing(buffer, sections->context);
    }
}

bool VM_DebugStepOrigin(DebugStepRequest* request)
{
    const VMFrame* frame = g_VMCurrentFrame;
    if (frame == nullptr) {
        *request = DebugStepRequest{request->kind, -1, nullptr, nullptr, 0};
        return false;
    }
    const DebugLineEntry* entry = DebugInfo_FindLineEntry(frame->LineTable(), frame->InstructionOffset());
    // Code without a line entry gives -1 and still counts as an origin, because the frame supplies
    // source, self and depth.
    request->line = entry != nullptr ? entry->line : -1;
    request->source = frame->Source();
    request->self = frame->self;
    request->depth = frame->CallDepth();
    return true;
}

// Writes the parts of VM_DebugWriteState that need no current frame, in the same order but without
// the callbacks or render state.
void VM_DebugWriteSummary(IBuffer* buffer, uint32_t flags)
{
    VMDebugQuietScope quiet;
    VM_DebugWriteGlobals(buffer, (flags & VM_DEBUG_STATE_GLOBALS) != 0);
    VM_DebugWriteDsCounts(buffer);
    VM_DebugWriteInstances(buffer, (flags & VM_DEBUG_STATE_INSTANCES) != 0);
}
