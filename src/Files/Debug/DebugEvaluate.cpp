// Running debugger programs: reading and fixing up the program, then running it as code named "watch".
#include "Files/Debug/DebugEvaluate.h"

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace {

// The word a push.ds fix-up writes: push with an operand, first type 7 (debugger string).
constexpr uint32_t kPushDebugStringWord = 0xC0070000;

// A program read from a request: its code (a memory-manager block the code buffer takes over) and
// the strings of push.ds (pointing into the request). A program read to its end may still not be
// runnable: a name it uses is unknown, or an offset falls outside its code.
struct WatchProgram {
    uint32_t* words = nullptr;
    uint32_t size = 0;
    std::vector<const char*> strings;
    bool runnable = true;
    // Whether the names are looked up and the fix-ups applied (false: the program is only read past).
    bool resolve = true;

    WatchProgram() = default;
    ~WatchProgram() { MEMORY_FREE(words); }
    WatchProgram(const WatchProgram&) = delete;
    WatchProgram& operator=(const WatchProgram&) = delete;
};

// An offset names the word at offset + before .. offset + before + 4 of the code.
bool WordInside(const WatchProgram& program, uint32_t offset, int32_t before)
{
    const int64_t at = static_cast<int64_t>(offset) + before;
    return program.words != nullptr && offset % 4 == 0 && at >= 0 && at + 4 <= static_cast<int64_t>(program.size);
}

// Each Read... returns false only when the request ends inside the section; what makes the program
// unrunnable is noted and the section is still read to its end.
bool ReadCode(DebugPacketReader& reader, WatchProgram* program)
{
    const uint8_t* bytes = nullptr;
    if (!reader.ReadU32(&program->size) || !reader.ReadBytes(program->size, &bytes)) {
        return false;
    }
    if (program->size == 0 || program->size % 4 != 0 || !program->resolve) {
        program->runnable = false;
        return true;
    }
    program->words = static_cast<uint32_t*>(MEMORY_ALLOC(program->size));
    if (program->words == nullptr) {
        program->runnable = false;
        return true;
    }
    std::memcpy(program->words, bytes, program->size);
    return true;
}

void FixVariable(WatchProgram* program, const char* name, uint32_t scopeKind, uint32_t offset)
{
    if (!program->runnable || !WordInside(*program, offset, 4)) {
        program->runnable = false;
        return;
    }
    const int32_t id = Code_Variable_FindForDebugger(name, static_cast<int32_t>(scopeKind));
    if (id < 0) {
        program->runnable = false;
        return;
    }
    uint32_t& word = program->words[offset / 4 + 1];
    word = (word & ~VMREF_ID_MASK) | (static_cast<uint32_t>(id) & VMREF_ID_MASK);
}

bool ReadVariables(DebugPacketReader& reader, WatchProgram* program)
{
    uint32_t count = 0;
    if (!reader.ReadU32(&count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        uint32_t uses = 0;
        if (!reader.ReadText(&name) || !reader.ReadU32(&uses)) {
            return false;
        }
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t scopeKind = 0;
            uint32_t offset = 0;
            if (!reader.ReadU32(&scopeKind) || !reader.ReadU32(&offset)) {
                return false;
            }
            FixVariable(program, name, scopeKind, offset);
        }
    }
    return true;
}

bool ReadFunctions(DebugPacketReader& reader, WatchProgram* program)
{
    uint32_t count = 0;
    if (!reader.ReadU32(&count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        uint32_t uses = 0;
        if (!reader.ReadText(&name) || !reader.ReadU32(&uses)) {
            return false;
        }
        int32_t id = -1;
        if (program->runnable && !Function_Find(name, &id)) {
            program->runnable = false;
        }
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t offset = 0;
            if (!reader.ReadU32(&offset)) {
                return false;
            }
            if (!program->runnable || !WordInside(*program, offset, 0)) {
                program->runnable = false;
                continue;
            }
            program->words[offset / 4] = static_cast<uint32_t>(id);
        }
    }
    return true;
}

bool ReadStrings(DebugPacketReader& reader, WatchProgram* program)
{
    uint32_t count = 0;
    // Each text takes at least five bytes: a count larger than the request is a lie.
    if (!reader.ReadU32(&count) || count > reader.Remaining()) {
        return false;
    }
    program->strings.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        if (!reader.ReadText(&text)) {
            return false;
        }
        program->strings.push_back(text);
    }
    uint32_t pushes = 0;
    if (!reader.ReadU32(&pushes)) {
        return false;
    }
    for (uint32_t i = 0; i < pushes; ++i) {
        uint32_t offset = 0;
        if (!reader.ReadU32(&offset)) {
            return false;
        }
        if (!program->runnable || !WordInside(*program, offset, -4)) {
            program->runnable = false;
            continue;
        }
        program->words[offset / 4 - 1] = kPushDebugStringWord;
    }
    return true;
}

bool ReadProgram(DebugPacketReader& reader, WatchProgram* program)
{
    return ReadCode(reader, program) && ReadVariables(reader, program) && ReadFunctions(reader, program) &&
           ReadStrings(reader, program);
}

// The debugger's requests would stop the program itself: they wait until it is done.
class ParkedRequests {
public:
    ParkedRequests() : m_step(*Debug_GetStepRequest()), m_breakRequested(g_VMBreakRequested)
    {
        Debug_GetStepRequest()->kind = DEBUG_STEP_NONE;
        g_VMBreakRequested = false;
    }
    ~ParkedRequests()
    {
        *Debug_GetStepRequest() = m_step;
        g_VMBreakRequested = m_breakRequested;
    }
    ParkedRequests(const ParkedRequests&) = delete;
    ParkedRequests& operator=(const ParkedRequests&) = delete;

private:
    DebugStepRequest m_step;
    bool m_breakRequested;
};

// An exception the program threw and did not catch ends the program, not the game around it.
void DropEscapedException(bool wasUnwinding)
{
    if (wasUnwinding || !g_VMUnwind.unwinding) {
        return;
    }
    RValue_Free(&g_VMUnwind.exceptionValue);
    g_VMUnwind.exceptionValue = RValue_MakeUndefined();
    g_VMUnwind.unwinding = false;
    g_VMUnwind.target = nullptr;
    Code_SetPendingError(true);
}

void Run(WatchProgram* program, RValue* out, KVObjectBase* selfWithoutFrame)
{
    CCode code(CODE_INDEX_MASK, 0);
    code.name = "watch";
    code.kind = CODE_KIND_CODE;
    code.buffer = new VMBuffer(program->words, static_cast<int32_t>(program->size), 0, 0, true);
    program->words = nullptr;  // the buffer frees them
    VM_SetWatchStrings(program->strings.data(), static_cast<int32_t>(program->strings.size()));
    VMFrame* frame = g_VMCurrentFrame;
    const bool wasUnwinding = g_VMUnwind.unwinding;
    {
        ParkedRequests parked;
        VMQuietErrorScope quiet;
        try {
            VM_Execute(&code, frame != nullptr ? frame->self : selfWithoutFrame,
                       frame != nullptr ? frame->other : selfWithoutFrame, out,
                       frame != nullptr ? VM_LocalsObject(frame) : nullptr, 0, nullptr);
        } catch (const KVTDLException&) {
            // An exception struct thrown and not caught inside the program ends the program only;
            // the paused frame stays the current one (not the watch code's failed frame).
            Code_SetPendingError(true);
            g_VMCurrentFrame = frame;
        }
    }
    DropEscapedException(wasUnwinding);
    VM_SetWatchStrings(nullptr, 0);
}

}  // namespace

bool Debug_EvaluateRequest(RValue* out, DebugPacketReader& request, KVObjectBase* selfWithoutFrame, bool run)
{
    RValue_SetUndefined(out);
    WatchProgram program;
    program.resolve = run;
    const bool whole = ReadProgram(request, &program);
    if (!whole || !program.runnable) {
        Code_SetPendingError(true);
        return whole;
    }
    Run(&program, out, selfWithoutFrame);
    return true;
}

RValue* Debug_EvaluateBuffer(RValue* out, IBuffer* buffer)
{
    if (buffer == nullptr || buffer->data == nullptr) {
        RValue_SetUndefined(out);
        Code_SetPendingError(true);
        return out;
    }
    DebugPacketReader reader(buffer->data, buffer->size);
    Debug_EvaluateRequest(out, reader, nullptr, true);
    return out;
}

RValue* Debug_EvaluateProgram(RValue* out, uint8_t* program, uint32_t size)
{
    Buffer_Standard buffer(program, static_cast<int>(size), buffer_fast, 1, false);
    return Debug_EvaluateBuffer(out, &buffer);
}
