// Code blocks: construction from the game's code tables, the chain and list of blocks, and running them.
#include "Files/Code/CCode.h"

#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/ProfilerScope.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// Turns indices into code blocks, bound to a compiled function or to a byte code entry as the game
// mode says, and runs them. Constructor and destructor keep every live block in a doubly linked
// chain, while Code_Add also records its blocks in a growing list whose positions callers use and
// which Code_FreeList deletes. The mode and its table must be set before blocks are added, since
// binding happens once, at construction. Code_Execute picks the native call, the installed byte
// code runner or the constant, and errors come back through the shared pending flag.
CCode* s_chainHead = nullptr;
int32_t s_chainCount = 0;

CCode** s_list = nullptr;
int32_t s_listCount = 0;
int32_t s_listCapacity = 0;

CodeGameMode s_gameMode = CodeGameMode::None;
const KVCScriptEntry* s_nativeTable = nullptr;
int32_t s_nativeCount = 0;

bool s_executionEnabled = true;
bool s_pendingError = false;
CodeByteCodeRunner s_byteCodeRunner = nullptr;

// A null text matches nothing, so a block without a name can be tested too.
bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number of code entries the game has: the list's first size.
int32_t GameCodeCount()
{
    switch (s_gameMode) {
    case CodeGameMode::Native:
        return s_nativeCount;
    case CodeGameMode::ByteCode:
        return CodeEntry_Count();
    default:
        return 0;
    }
}

bool EnsureListRoomForOneMore()
{
    if (s_listCount < s_listCapacity) {
        return true;
    }
    // The first size is the game's entry count, so loading normally allocates once; after that the
    // list grows by half, rounded up: 10 gives 31 / 2 = 15.
    int32_t capacity = s_listCapacity == 0 ? GameCodeCount() : (3 * s_listCapacity + 1) / 2;
    // A list that starts empty, or is too small to grow by the formula, still takes the new entry.
    if (capacity <= s_listCount) {
        capacity = s_listCount + 1;
    }
    // The result goes to a separate pointer so that a failed growth leaves the old list and its
    // capacity usable.
    void* grown = MEMORY_REALLOC(s_list, static_cast<uint64_t>(capacity) * sizeof(CCode*));
    if (grown == nullptr) {
        return false;
    }
    s_list = static_cast<CCode**>(grown);
    s_listCapacity = capacity;
    return true;
}

void RunNative(CCode* code, CInstance* self, CInstance* other, RValue* result)
{
    void* function = code->nativeEntry->function;
    if (function == nullptr) {
        return;
    }
    // The two signatures differ in their parameters, so calling through the wrong one would pass
    // garbage. Event functions have no result parameter and leave result untouched.
    if (!code->scriptSignature) {
        reinterpret_cast<KVCEventFunction>(function)(self, other);
        return;
    }
    // Compiled scripts always write a result: without a place for it they get a scratch value.
    RValue scratch = RValue_MakeUnset();
    reinterpret_cast<CompiledFunction>(function)(self, other, result != nullptr ? *result : scratch, 0, nullptr);
    // Releases what the script wrote when no result was wanted; otherwise scratch is still unset.
    RValue_Free(&scratch);
}

}  // namespace

CCode::CCode(uint32_t creationIndex, uint8_t creationFlag)
{
    // Index 0x80000005 binds entry 5 and carries bit 31 on into flags below.
    index = static_cast<int32_t>(creationIndex & CODE_INDEX_MASK);
    if (s_gameMode == CodeGameMode::Native) {
        BindNative(static_cast<uint32_t>(index));
    } else {
        BindByteCode(static_cast<uint32_t>(index));
    }
    // Must follow the binding: BindByteCode assigns flags as a whole and would wipe this bit.
    if ((creationIndex & CODE_INDEX_FLAG) != 0) {
        flags |= CODE_INDEX_FLAG;
    }
    // Flag 0 gives plain code, 1 flagged code and 2 a constant block.
    kind = creationFlag + 1;
    status = 1;
    // The new block becomes the head and its previous stays null, which is how the destructor
    // recognises the head.
    next = s_chainHead;
    if (s_chainHead != nullptr) {
        s_chainHead->previous = this;
    }
    s_chainHead = this;
    ++s_chainCount;
}

void CCode::BindNative(uint32_t codeIndex)
{
    // Set before the look-up, so even a block that binds nothing has a non-null source.
    source = "";
    // An index past the compiled game's table binds nothing instead of reading beyond it.
    nativeEntry = Code_GetNativeEntry(codeIndex);
    if (nativeEntry == nullptr) {
        return;
    }
    name = nativeEntry->name;
    // A name such as "tdl_Script_foo" selects the script signature; "tdl_Object_obj_player_Step_0"
    // matches neither prefix and runs as an event.
    scriptSignature = StartsWith(name, CODE_SCRIPT_PREFIX) || StartsWith(name, CODE_GLOBAL_SCRIPT_PREFIX);
}

void CCode::BindByteCode(uint32_t codeIndex)
{
    source = "";
    const CodeEntry* entry = CodeEntry_Get(static_cast<int32_t>(codeIndex));
    if (entry == nullptr) {
        return;
    }
    buffer = new VMBuffer(entry->words, static_cast<int32_t>(entry->size), entry->locals, entry->argumentWord, false);
    name = entry->name;
    // For the older format these three fields keep their zero defaults, though the buffer above
    // still receives the entry's locals.
    if (CodeEntry_IsNewFormat()) {
        locals = entry->locals;
        codeOffset = entry->codeOffset;
        arguments = static_cast<int32_t>(entry->argumentWord & CODE_ARGUMENT_COUNT_MASK);
    }
    // The cast to unsigned makes the shift fill with zeros, so a set top bit does not spread
    // through flags.
    flags = static_cast<uint32_t>(entry->argumentWord) >> CODE_ARGUMENT_FLAGS_SHIFT;
    if (entry->source != nullptr) {
        source = entry->source;
    }
    if (entry->lineTable != nullptr) {
        // The size is four per line: 10 lines give 40.
        lineTable = new VMBuffer(entry->lineTable, static_cast<int32_t>(entry->lineCount * 4), 0, 0, false);
    }
}

CCode::~CCode()
{
    // Unlinking twice would write through stale neighbours and miscount the chain, so detached
    // guards it.
    if (detached == 0) {
        if (previous != nullptr) {
            previous->next = next;
        } else {
            s_chainHead = next;
        }
        if (next != nullptr) {
            next->previous = previous;
        }
        --s_chainCount;
        detached = 1;
    }
    RValue_Free(&constant);
    delete buffer;
    delete lineTable;
    // Script calls may be bound to this block.
    VM_InvalidateCallBindings();
}

KVObjectBase* Code_GetStaticStruct(CCode* code)
{
    if (code == nullptr) {
        return nullptr;
    }
    // Later calls return the same struct, so what is stored in it lasts from one run of the block
    // to the next.
    if (code->staticStruct == nullptr) {
        code->staticStruct = Struct_CreatePrototype();
        code->staticStruct->className = code->name;
    }
    return code->staticStruct;
}

void Code_SetGameMode(CodeGameMode mode)
{
    s_gameMode = mode;
}

CodeGameMode Code_GetGameMode()
{
    return s_gameMode;
}

void Code_SetNativeTable(const KVCScriptEntry* table, int32_t count)
{
    s_nativeTable = table;
    // A null table or a negative count becomes 0, which keeps the unsigned comparison in
    // Code_GetNativeEntry valid.
    s_nativeCount = table != nullptr && count > 0 ? count : 0;
}

const KVCScriptEntry* Code_GetNativeEntry(uint32_t index)
{
    return s_nativeTable != nullptr && index < static_cast<uint32_t>(s_nativeCount) ? &s_nativeTable[index] : nullptr;
}

CCode* Code_GetChainHead()
{
    return s_chainHead;
}

int32_t Code_GetChainCount()
{
    return s_chainCount;
}

int32_t Code_Add(uint32_t index, uint8_t creationFlag)
{
    if (!EnsureListRoomForOneMore()) {
        // Not 0: that is the position of the first block, and a loader would take it for its own.
        return -1;
    }
    CCode* code = nullptr;
    if (s_gameMode != CodeGameMode::None && index != CODE_NO_INDEX) {
        code = new CCode(index, creationFlag);
    }
    // An empty entry still takes a position, so later blocks keep their numbering: with 3 entries,
    // CODE_NO_INDEX stores null and returns 3.
    s_list[s_listCount] = code;
    return s_listCount++;
}

CCode* Code_Get(int32_t position)
{
    if (position < 0 || position >= s_listCount) {
        return nullptr;
    }
    return s_list[position];
}

int32_t Code_GetCount()
{
    return s_listCount;
}

void Code_FreeList()
{
    for (int32_t i = 0; i < s_listCount; ++i) {
        // Each destructor also takes its block out of the chain; deleting an empty entry does
        // nothing.
        delete s_list[i];
    }
    MEMORY_FREE(s_list);
    s_list = nullptr;
    s_listCount = 0;
    s_listCapacity = 0;
}

void Code_SetExecutionEnabled(bool enabled)
{
    s_executionEnabled = enabled;
}

bool Code_IsExecutionEnabled()
{
    return s_executionEnabled;
}

void Code_SetPendingError(bool pending)
{
    s_pendingError = pending;
}

bool Code_HasPendingError()
{
    return s_pendingError;
}

void Code_SetByteCodeRunner(CodeByteCodeRunner runner)
{
    s_byteCodeRunner = runner;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument)
{
    // A run that is switched off or has no block returns true and leaves result untouched.
    if (!s_executionEnabled || code == nullptr) {
        return true;
    }
    s_pendingError = false;
    switch (code->kind) {
    case CODE_KIND_CODE:
    case CODE_KIND_CODE_FLAGGED:
        // A bound native function comes first; byte code needs a non-empty buffer and an installed
        // runner, otherwise nothing runs.
        if (code->nativeEntry != nullptr) {
            RunNative(code, self, other, result);
        } else if (code->buffer != nullptr && code->buffer->size > 0 && s_byteCodeRunner != nullptr) {
            // Named so that it lives to the end of this branch and spans the whole runner call.
            const ProfilerScope zone(PROFILER_KIND_CODE, static_cast<uint32_t>(code->index));
            s_byteCodeRunner(code, self, other, result, argument);
        }
        break;
    case CODE_KIND_CONSTANT:
        if (result != nullptr) {
            RValue_Set(result, &code->constant);
        }
        break;
    default:
        break;
    }
    return true;
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument)
{
    Code_Execute(self, other, code, result, argument);
    // Code_Execute returns true whatever happens, so the outcome is read from the flag, before
    // another run clears it.
    return !s_pendingError;
}

bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument)
{
    return Code_ExecuteOrError(self, other, code, result, argument);
}
