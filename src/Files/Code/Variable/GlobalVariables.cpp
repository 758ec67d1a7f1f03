// Global variables: the game's variable counts, the global flag table and the globals' saved-game record.
#include "Files/Code/Variable/GlobalVariables.h"

#include <cstring>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/ValueSerialise.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

// Variable capacity of an instance when the game data states no instance variable count.
constexpr int32_t kDefaultInstanceSlots = 2;
// Every saved flag is an s32, and every saved variable holds at least its id and a kind word: these
// bound the counts read from a record by the bytes left.
constexpr uint32_t kSavedFlagBytes = 4;
constexpr uint32_t kMinVariableEntryBytes = 8;

constexpr const char* kFormatChangedText = "Save game format has changed";
constexpr const char* kDamagedText = "Save game is damaged (global variables)";

int32_t g_GameGlobalCount = 0;
int32_t g_GameInstanceCount = 0;
uint8_t* g_GlobalFlags = nullptr;
int32_t g_GlobalFlagCount = 0;

void WriteS32(ValueStream* stream, int32_t value)
{
    stream->WriteNumber(BUFFER_TYPE_S32, RValue_MakeInt32(value));
}

bool ReadS32(ValueStream* stream, int32_t* value)
{
    RValue v = RValue_MakeUndefined();
    if (!stream->ReadField(BUFFER_TYPE_S32, &v) || v.Kind() != KIND_INT32) {
        return false;
    }
    *value = v.i32;
    return true;
}

// Replaces the flag table by count entries (none for 0).
void ResizeFlags(int32_t count)
{
    MEMORY_FREE(g_GlobalFlags);
    g_GlobalFlags = count > 0 ? static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(count))) : nullptr;
    g_GlobalFlagCount = g_GlobalFlags != nullptr ? count : 0;
}

// The kind word of the value record at the position (read without moving), or unset when none fits.
uint32_t PeekKind(ValueStream* stream)
{
    uint32_t word = 0;
    return stream->PeekWord(&word) ? word & KIND_MASK : KIND_UNSET;
}

}  // namespace

void Variable_SetGameCounts(int32_t globalCount, int32_t instanceCount)
{
    g_GameGlobalCount = globalCount > 0 ? globalCount : 0;
    g_GameInstanceCount = instanceCount > 0 ? instanceCount : 0;
}

int32_t Variable_GetGameGlobalCount()
{
    return g_GameGlobalCount;
}

int32_t Variable_GetInstanceSlotCount()
{
    return g_GameInstanceCount > 0 ? g_GameInstanceCount : kDefaultInstanceSlots;
}

void Variable_Global_Init()
{
    ResizeFlags(GLOBAL_FLAG_TABLE_INITIAL);
}

void Variable_Global_Release()
{
    ResizeFlags(0);
}

uint8_t Variable_IsGlobalFlagged(int32_t id)
{
    int64_t index = static_cast<int64_t>(id) - VARIABLE_USER_ID_BASE;
    return index >= 0 && index < g_GlobalFlagCount ? g_GlobalFlags[index] : 0;
}

bool Variable_SetGlobalFlag(int32_t id, bool global)
{
    int64_t index = static_cast<int64_t>(id) - VARIABLE_USER_ID_BASE;
    if (index < 0 || index >= g_GlobalFlagCount) {
        return false;
    }
    g_GlobalFlags[index] = global ? 1 : 0;
    return true;
}

int32_t Variable_GetGlobalFlagCount()
{
    return g_GlobalFlagCount;
}

void Variable_SaveGlobals(ValueStream* stream)
{
    WriteS32(stream, g_GameGlobalCount);
    WriteS32(stream, g_GlobalFlagCount);
    for (int32_t i = 0; i < g_GlobalFlagCount; ++i) {
        WriteS32(stream, g_GlobalFlags[i] != 0 ? 1 : 0);
    }
    KVObjectBase* global = g_pGlobalObject;
    WriteS32(stream, global != nullptr ? global->VariableCount() : 0);
    if (global == nullptr || global->variables == nullptr) {
        return;
    }
    for (auto& entry : *global->variables) {
        if (entry.value->Kind() == KIND_UNSET) {
            Variable_MakeFunctionMethod(entry.value, entry.key);
        }
        WriteS32(stream, entry.key);
        RValue_Serialise(stream, entry.value);
    }
}

namespace {

// Walks a globals record. With apply, the flag table and the values are replaced as they are read
// (the flags only once all of them were read); without, the record is only checked and nothing of
// the game changes. A failure leaves its text in *failure.
bool ReadGlobals(ValueStream* stream, bool includeObjects, bool apply, const char** failure)
{
    *failure = kDamagedText;
    int32_t globalCount = 0;
    if (!ReadS32(stream, &globalCount)) {
        return false;
    }
    if (globalCount != g_GameGlobalCount) {
        *failure = kFormatChangedText;
        return false;
    }
    int32_t flagCount = 0;
    if (!ReadS32(stream, &flagCount) || flagCount < 0 ||
        static_cast<uint64_t>(flagCount) > stream->BytesLeft() / kSavedFlagBytes) {
        return false;
    }
    auto* flags = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<uint64_t>(flagCount) + 1));
    if (flags == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < flagCount; ++i) {
        int32_t flag = 0;
        if (!ReadS32(stream, &flag)) {
            MEMORY_FREE(flags);
            return false;
        }
        flags[i] = flag != 0 ? 1 : 0;
    }
    if (apply) {
        ResizeFlags(flagCount);
        if (g_GlobalFlags != nullptr) {
            std::memcpy(g_GlobalFlags, flags, static_cast<size_t>(flagCount));
        }
    }
    MEMORY_FREE(flags);
    int32_t variableCount = 0;
    if (!ReadS32(stream, &variableCount) || variableCount < 0 ||
        static_cast<uint64_t>(variableCount) > stream->BytesLeft() / kMinVariableEntryBytes) {
        return false;
    }
    KVObjectBase* global = g_pGlobalObject;
    if (apply && (global == nullptr || variableCount != global->VariableCount())) {
        // The game has made or dropped globals since the save: reported, and the load goes on.
        VM_Error("%s", kFormatChangedText);
    }
    for (int32_t i = 0; i < variableCount; ++i) {
        int32_t id = 0;
        RValue value = RValue_MakeUndefined();
        if (!ReadS32(stream, &id) || id < 0) {
            return false;
        }
        uint32_t recordedKind = PeekKind(stream);
        if (!RValue_DeserialiseSaved(stream, &value)) {
            RValue_Free(&value);
            return false;
        }
        bool isObject = recordedKind == KIND_OBJECT || recordedKind == KIND_ACCESSOR;
        if (apply && (!isObject || includeObjects)) {
            Variable_SetGlobal(id, ARRAY_NO_INDEX, &value);
        }
        RValue_Free(&value);
    }
    return true;
}

}  // namespace

bool Variable_LoadGlobals(ValueStream* stream, bool includeObjects)
{
    const char* failure = nullptr;
    if (!ReadGlobals(stream, includeObjects, true, &failure)) {
        VM_Error("%s", failure);
        return false;
    }
    return true;
}

bool Variable_CheckSavedGlobals(ValueStream* stream, const char** failure)
{
    return ReadGlobals(stream, false, false, failure);
}
