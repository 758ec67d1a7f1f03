// KVRunnerInterface: the initialise hook's lookup and call with a freshly filled runner table.
#include "Files/Extension/KVRunnerInterface.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptPerform.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/Base64.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

#include <cstdarg>
#include <cstdio>
#include <string>


const char* const KV_EXTENSION_INITIALISE_NAMES[3] = {
    "?KVExtensionInitialise@@YAXPEBUKVRunnerInterface@@_K@Z",
    "?KVExtensionInitialise@@YA_NPEBUKVRunnerInterface@@_K@Z",
    "?KVExtensionInitialise@@YANPEBUKVRunnerInterface@@_K@Z",
};

namespace {

// Game-thread state: installed once at start-up.
KVRunnerInterfaceFiller g_Filler = nullptr;

// The three forms differ only in their result, which is ignored: on x64 each is called the same way.
using InitialiseHook = void (*)(const KVRunnerInterface* table, uint64_t size);

// Slot 0 formats into a buffer of this size; longer texts are cut.
constexpr size_t kErrorPrintBytes = 1024;

void ErrorConsole_Printf(const char* format, ...)
{
    char text[kErrorPrintBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ErrorConsole->Output("%s", text);
}

// The whole text of format and its arguments, however long; false (and an empty text) when the
// format cannot be written.
bool FormatWhole(std::string* text, const char* format, va_list arguments)
{
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    text->assign(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text->data(), text->size() + 1, format, arguments);
    return length >= 0;
}

void Extension_ReleasePrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    const bool formatted = FormatWhole(&text, format, arguments);
    va_end(arguments);
    if (formatted) {
        ReleaseConsole->Output("%s", text.c_str());
    }
}

// Slot 3: a run-time error where a script can catch it, on the game thread. An extension's own thread
// runs no script, so an error raised there would unwind a foreign thread: its text goes to the error
// console instead.
void RaiseError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    FormatWhole(&text, format, arguments);
    va_end(arguments);
    if (Runner_IsMainThread()) {
        VM_ErrorText(text.c_str());
    } else {
        ErrorConsole->Output("%s\n", text.c_str());
    }
}

uint32_t RValue_GetKind(const RValue* value)
{
    return value->Kind();
}

void Extension_FreeValue(RValue* value)
{
    RValue_Free(value);
    *value = RValue_MakeUndefined();
}

void SleepMicroseconds(int64_t microseconds)
{
    Time_SleepMicroseconds(microseconds, false);
}

// Locks for extensions' own threads; the name is not kept.
Mutex* Extension_MutexCreate(const char*)
{
    return new Mutex("extension");
}

void Extension_MutexDestroy(Mutex* mutex)
{
    delete mutex;
}

bool Extension_MutexLock(Mutex* mutex)
{
    return mutex->Lock();
}

void Extension_MutexUnlock(Mutex* mutex)
{
    mutex->Unlock();
}

// Slot 65: base64 into out, refused unless out holds every four-character group plus four spare bytes.
bool Extension_Base64Encode(const void* bytes, int32_t length, char* out, int32_t outSize)
{
    constexpr int32_t kGroupBytes = 3;
    constexpr int32_t kGroupChars = 4;
    const int32_t groups = (length + kGroupBytes - 1) / kGroupBytes;
    if (length < 0 || outSize < kGroupChars || outSize / kGroupChars - 1 < groups) {
        return false;
    }
    return Base64_Encode(bytes, length, out, outSize);
}

// Slots 67 to 70: an entry is added only when the list does not already allow the path that way.
void AllowPrefix(FileAllowList* list, const char* path)
{
    if (!FileAllowList_MatchesPrefix(list, path)) {
        FileAllowList_Add(list, path, true);
    }
}

void AllowFile(FileAllowList* list, const char* path)
{
    if (!FileAllowList_Contains(list, path)) {
        FileAllowList_Add(list, path, false);
    }
}

void Extension_AllowOpenPrefix(const char* path) { AllowPrefix(FileAllowList_Read(), path); }
void Extension_AllowOpenFile(const char* path) { AllowFile(FileAllowList_Read(), path); }
void Extension_AllowSavePrefix(const char* path) { AllowPrefix(FileAllowList_Write(), path); }
void Extension_AllowSaveFile(const char* path) { AllowFile(FileAllowList_Write(), path); }
bool Extension_OpenAllowedByPrefix(const char* path) { return FileAllowList_MatchesPrefix(FileAllowList_Read(), path); }
bool Extension_SaveAllowed(const char* path) { return FileAllowList_Contains(FileAllowList_Write(), path); }
void Extension_AllowOpenPath(const char* path, bool prefix) { FileAllowList_Add(FileAllowList_Read(), path, prefix); }

// Slots 75 to 80 and 89 to 91: structs held by values; a value holding no struct is left alone.
KVObjectBase* HeldStruct(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_OBJECT ? value->obj : nullptr;
}

void Extension_StructCreate(RValue* value)
{
    RValue_SetNewStruct(value);
}

void Extension_StructAddBool(RValue* value, const char* name, bool flag)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddBool(name, flag);
}

void Extension_StructAddReal(RValue* value, const char* name, double number)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddReal(name, number);
}

void Extension_StructAddInt(RValue* value, const char* name, int32_t number)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddInt(name, number);
}

// Slot 89 is the same call as slot 78.
void Extension_StructAddInt32(RValue* value, const char* name, int32_t number)
{
    Extension_StructAddInt(value, name, number);
}

void Extension_StructAddValue(RValue* value, const char* name, const RValue* member)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddValue(name, member);
}

void Extension_StructAddString(RValue* value, const char* name, const char* text)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddString(name, text);
}

void Extension_StructAddInt64(RValue* value, const char* name, int64_t number)
{
    if (KVObjectBase* object = HeldStruct(value)) object->AddInt64(name, number);
}

RValue* Extension_StructGetMember(RValue* value, const char* name)
{
    KVObjectBase* object = HeldStruct(value);
    return object != nullptr ? object->FindVarByName(name) : nullptr;
}

// Slot 22: a 32-bit hash: a number truncated to int32, an array the address of its elements, the
// rest as the value layer hashes them (an unset value raises there).
uint32_t RValue_Hash(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
        return static_cast<uint32_t>(RValue_ToInt32(value));
    case KIND_ARRAY:
        return value->arr != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->elements)) : 0;
    default:
        return static_cast<uint32_t>(static_cast<uint64_t>(RValue_ToHash(value)));
    }
}

// Slot 92: up to *count member names in the order of the struct's variable table, *count set to the
// number written; the member count either way (without a count only the number).
int32_t Extension_StructGetMemberNames(RValue* value, const char** names, int32_t* count)
{
    KVObjectBase* object = HeldStruct(value);
    const int32_t room = count != nullptr && names != nullptr ? *count : 0;
    int32_t members = 0;
    int32_t written = 0;
    if (object != nullptr && object->variables != nullptr) {
        for (auto& entry : *object->variables) {
            if (entry.key == CODE_STATIC_INIT_MARKER_ID) continue;
            if (written < room) names[written++] = Code_Variable_GetName(object, entry.key);
            ++members;
        }
    }
    if (count != nullptr) *count = written;
    return members;
}

// Slot 93: argument i when it holds a struct; otherwise the argument error of the running built-in.
RValue* Extension_GetStructArgument(RValue* arguments, int32_t index)
{
    RValue* argument = &arguments[index];
    if (argument->Kind() == KIND_OBJECT && argument->obj != nullptr && argument->obj->kind != OBJECT_KIND_INSTANCE) {
        return argument;
    }
    VM_Error("%s argument %d incorrect type (%s) expecting a struct (object)", RFunction_GetName(), index + 1,
             RValue_KindName(argument));
    return nullptr;
}

bool Extension_DirectoryExists(const char* path)
{
    return Support_DirectoryExists(path);
}

const char* Extension_GetSavePrefix()
{
    return Win32_GetSavePrePend();
}

// Slot 98: the length of the array a value holds, -1 for any other value.
int32_t Extension_ArrayLength(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_ARRAY && value->arr != nullptr ? RefArray_Length(value->arr) : -1;
}

template <typename Function>
void* Entry(Function* function)
{
    return reinterpret_cast<void*>(function);
}

// The script core's own entries at their fixed slots: memory, argument readers, scripts and functions,
// value kinds and the package queries.
void FillCoreSlots(KVRunnerInterface* table)
{
    void** slot = table->slots;
    slot[0] = Entry(&ErrorConsole_Printf);
    slot[1] = Entry(&Extension_ReleasePrintf);
    slot[3] = Entry(&RaiseError);
    slot[4] = Entry(&KVAlloc);
    slot[5] = Entry(&KVRealloc);
    slot[6] = Entry(&KVFree);
    slot[7] = Entry(&String_Duplicate);
    slot[8] = Entry(&KVGetBool);
    slot[9] = Entry(&KVGetFloat);
    slot[10] = Entry(&KVGetReal);
    slot[11] = Entry(&KVGetInt32);
    slot[12] = Entry(&KVGetUint32);
    slot[13] = Entry(&KVGetInt64);
    slot[14] = Entry(&KVGetPtr);
    slot[15] = Entry(&KVGetPtrOrInt);
    slot[16] = Entry(&KVGetString);
    slot[17] = Entry(&RValue_ToBool);
    slot[18] = Entry(&RValue_ToReal);
    slot[19] = Entry(&RValue_ToPtr);
    slot[20] = Entry(&RValue_ToInt64);
    slot[21] = Entry(&RValue_ToInt32);
    slot[22] = Entry(&RValue_Hash);
    slot[23] = Entry(&RValue_SetIndexed);
    slot[24] = Entry(&RValue_ArrayIndex);
    slot[25] = Entry(&RValue_Set);
    slot[26] = Entry(&RValue_GetKind);
    slot[27] = Entry(&Extension_FreeValue);
    slot[28] = Entry(&RValue_SetString);
    slot[30] = Entry(&Script_FindId);
    slot[31] = Entry(&Script_Perform);
    slot[32] = Entry(&Function_Find);
    slot[39] = Entry(&Time_GetMicroseconds);
    slot[40] = Entry(&SleepMicroseconds);
    slot[41] = Entry(&Extension_MutexCreate);
    slot[42] = Entry(&Extension_MutexDestroy);
    slot[43] = Entry(&Extension_MutexLock);
    slot[44] = Entry(&Extension_MutexUnlock);
    slot[65] = Entry(&Extension_Base64Encode);
    slot[67] = Entry(&Extension_AllowOpenPrefix);
    slot[68] = Entry(&Extension_AllowOpenFile);
    slot[69] = Entry(&Extension_AllowSavePrefix);
    slot[70] = Entry(&Extension_AllowSaveFile);
    slot[71] = Entry(&RValue_KindName);
    slot[75] = Entry(&Extension_StructCreate);
    slot[76] = Entry(&Extension_StructAddBool);
    slot[77] = Entry(&Extension_StructAddReal);
    slot[78] = Entry(&Extension_StructAddInt);
    slot[79] = Entry(&Extension_StructAddValue);
    slot[80] = Entry(&Extension_StructAddString);
    slot[81] = Entry(&Extension_OpenAllowedByPrefix);
    slot[82] = Entry(&Extension_SaveAllowed);
    slot[83] = Entry(&Extension_AllowOpenPath);
    slot[84] = Entry(&Extension_DirectoryExists);
    slot[88] = Entry(&Extension_GetSavePrefix);
    slot[89] = Entry(&Extension_StructAddInt32);
    slot[90] = Entry(&Extension_StructAddInt64);
    slot[91] = Entry(&Extension_StructGetMember);
    slot[92] = Entry(&Extension_StructGetMemberNames);
    slot[93] = Entry(&Extension_GetStructArgument);
    slot[94] = Entry(&Extension_GetOptionValueByName);
    slot[95] = Entry(&Extension_GetOptionText);
    slot[96] = Entry(&Extension_GetOptionReal);
    slot[98] = Entry(&Extension_ArrayLength);
    slot[99] = Entry(&Extension_GetVersionByName);
}

}  // namespace

void Extension_SetRunnerInterfaceFiller(KVRunnerInterfaceFiller filler)
{
    g_Filler = filler;
}

bool Extension_CallInitialiseHook(void* module, const char* dllPath)
{
    for (const char* name : KV_EXTENSION_INITIALISE_NAMES) {
        // No argument flags: a library without this form is passed over silently.
        const int32_t index = DLL_Bind(module, dllPath, name, DLL_CALL_PLAIN, 0, nullptr, 0);
        const DLL_RFunction* record = index >= 0 ? DLL_GetFunction(index) : nullptr;
        if (record == nullptr || record->address == nullptr) {
            continue;
        }
        KVRunnerInterface table = {};
        FillCoreSlots(&table);
        if (g_Filler != nullptr) {
            g_Filler(&table);
        }
        reinterpret_cast<InitialiseHook>(record->address)(&table, sizeof table);
        return true;
    }
    return false;
}
