// Built-in function registry: the record array, its growth, and look-ups by index and through a name map.
#include "Files/Code/Builtin/FunctionRegistry.h"

#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Script/ScriptTable.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

// A built-in that takes any number of arguments can always read this many (undefined past the count
// it is told), and padded calls up to this many need no allocation.
constexpr int32_t kReadableArguments = 16;

// What a padded value starts as, copied whole (two plain stores per value).
constexpr RValue kPadding = RValue_MakeUndefined();

// The array grows by this many records: some 2,800 built-ins register in a handful of steps.
constexpr int32_t kRecordGrowth = 500;

FunctionRecord* s_records = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

// Name to index, made by the first registration.
using FunctionNameMap = CHashMap<const char*, int32_t>;
FunctionNameMap* s_names = nullptr;

// The built-in index registered last under this name, or -1.
int32_t FindRegisteredIndex(const char* name)
{
    const int32_t* index = s_names != nullptr ? s_names->Find(name) : nullptr;
    return index != nullptr ? *index : -1;
}

bool EnsureRoomForOneMore()
{
    if (s_count < s_capacity) {
        return true;
    }
    int32_t capacity = s_capacity + kRecordGrowth;
    void* grown = MEMORY_REALLOC(s_records, static_cast<uint64_t>(capacity) * sizeof(FunctionRecord));
    if (grown == nullptr) {
        return false;
    }
    s_records = static_cast<FunctionRecord*>(grown);
    s_capacity = capacity;
    return true;
}

// Calls the built-in on a padded copy of its arguments. Out of line so that the common call, which
// needs no copy, saves no registers and opens no frame for this one.
__attribute__((noinline)) void InvokePadded(BuiltinFunction function, int32_t readable, RValue& result, CInstance* self,
                                            CInstance* other, int32_t argc, RValue* args)
{
    RValue onStack[kReadableArguments];
    RValue* padded = onStack;
    if (readable > kReadableArguments) {
        padded = static_cast<RValue*>(MEMORY_ALLOC(static_cast<uint64_t>(readable) * sizeof(RValue)));
        if (padded == nullptr) {
            return;
        }
    }
    if (readable == kReadableArguments) {
        // The common padding of a built-in of any count: a fixed-length fill the compiler writes out
        // as plain stores.
        for (RValue& value : onStack) {
            std::memcpy(&value, &kPadding, sizeof(RValue));
        }
    } else {
        for (int32_t i = argc; i < readable; ++i) {
            padded[i] = kPadding;
        }
    }
    for (int32_t i = 0; i < argc; ++i) {
        padded[i] = args[i];
    }
    function(result, self, other, argc, padded);
    // The caller's values come back as the built-in left them (it may have taken one over); what the
    // padding came to hold is released here. Built-ins nearly never write into the padding: one pass
    // over its kind words says whether any release is needed at all.
    for (int32_t i = 0; i < argc; ++i) {
        args[i] = padded[i];
    }
    uint32_t written = 0;
    for (int32_t i = argc; i < readable; ++i) {
        written |= padded[i].kind ^ KIND_UNDEFINED;
    }
    for (int32_t i = argc; written != 0 && i < readable; ++i) {
        if (!padded[i].IsScalar()) {
            RValue_Free(&padded[i]);
        }
    }
    if (padded != onStack) {
        MEMORY_FREE(padded);
    }
}

}  // namespace

void Function_Invoke(BuiltinFunction function, int32_t declared, RValue& result, CInstance* self, CInstance* other,
                     int32_t argc, RValue* args)
{
    argc = argc < 0 ? 0 : argc;
    // Every built-in is told the real count, so one whose trailing arguments are optional still sees
    // which were given; the values up to its declared count (16 for any count) are readable whatever
    // the call passed.
    const int32_t least = declared == FUNCTION_ANY_ARGUMENTS ? kReadableArguments : declared;
    const int32_t readable = least > argc ? least : argc;
    if (readable <= argc) {
        function(result, self, other, argc, args);
        return;
    }
    InvokePadded(function, readable, result, self, other, argc, args);
}

void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount, bool readsOnlyGiven)
{
    if (name == nullptr) {
        return;
    }
    bool duplicate = FindRegisteredIndex(name) >= 0;
    if (!EnsureRoomForOneMore()) {
        return;
    }
    if (s_names == nullptr) {
        s_names = new FunctionNameMap();
    }
    s_records[s_count] = FunctionRecord{name, function, argumentCount, readsOnlyGiven};
    s_names->Insert(name, s_count);
    ++s_count;
    // Reported after the record is in place: the later registration owns the name either way.
    if (duplicate) {
        VM_Error("Function_Add being called twice for the same function name %s", name);
    }
}

bool Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    int32_t found = Script_FindIndex(name);
    if (found >= 0) {
        *id = Function_ScriptIdFromIndex(found);
        return true;
    }
    found = Extension_GetFunctionId(name);
    if (found >= 0) {
        *id = Function_ExtensionIdFromIndex(found);
        return true;
    }
    found = FindRegisteredIndex(name);
    if (found >= 0) {
        *id = found;
        return true;
    }
    return false;
}

int32_t Function_FindBuiltin(const char* name)
{
    return name != nullptr ? FindRegisteredIndex(name) : -1;
}

bool Function_Get(int32_t index, const char** name, BuiltinFunction* function, int32_t* argumentCount)
{
    const FunctionRecord* record = Function_GetRecord(index);
    if (record == nullptr) {
        return false;
    }
    *name = record->name;
    *function = record->function;
    *argumentCount = record->argumentCount;
    return true;
}

const FunctionRecord* Function_GetRecord(int32_t index)
{
    if (index < 0 || index >= s_count) {
        return nullptr;
    }
    return &s_records[index];
}

void Function_Replace(const char* name, BuiltinFunction function)
{
    if (name == nullptr) {
        return;
    }
    int32_t index = FindRegisteredIndex(name);
    if (index >= 0) {
        s_records[index].function = function;
    }
}

int32_t Function_Count()
{
    return s_count;
}

int32_t Function_Capacity()
{
    return s_capacity;
}

void Function_FreeAll()
{
    delete s_names;
    s_names = nullptr;
    MEMORY_FREE(s_records);
    s_records = nullptr;
    s_count = 0;
    s_capacity = 0;
}
