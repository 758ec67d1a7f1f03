// The script execution built-ins: one call path for built-ins and scripts, with the constructor permit held for the call.
#include "Files/Builtins/ScriptBuiltins.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptPerform.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint32_t kScriptTag = Asset_RefTag(ASSET_TYPE_SCRIPT);

// The function id of the first argument: a method's function index, else a number or script reference.
int32_t ResolveTarget(RValue* args)
{
    const RValue& value = args[0];
    if (value.Kind() == KIND_OBJECT && value.obj != nullptr && value.obj->kind == OBJECT_KIND_METHOD) {
        return Method_GetFunctionIndex(&value);
    }
    return KVGetRef(args, 0, kScriptTag, 0, nullptr, true, false);
}

// A compiled script's name as scripts are shown: without the compiled prefix.
const char* ShownName(const char* name)
{
    const size_t prefix = std::strlen(SCRIPT_COMPILED_NAME_PREFIX);
    return name != nullptr && std::strncmp(name, SCRIPT_COMPILED_NAME_PREFIX, prefix) == 0 ? name + prefix : name;
}

bool IsBuiltinId(int32_t id)
{
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(FUNCTION_ID_SCRIPT_BASE) && id < Function_Count();
}

// Calls the built-in or script id with count arguments at values (no copies).
void CallTarget(int32_t id, RValue& result, CInstance* self, CInstance* other, int32_t count, RValue* values)
{
    if (IsBuiltinId(id)) {
        const FunctionRecord* record = Function_GetRecord(id);
        CurrentBuiltinScope current(record);
        Function_Invoke(record->function, Function_DeclaredForCall(record), result, self, other, count, values);
        return;
    }
    // Asked by script id: a slot index would also be accepted, so 200000 would name script 100000 and run nothing.
    if (!Function_IsScriptId(id) || !Script_Exists(id)) {
        VM_Error("Trying to execute non-existing script.");
        return;
    }
    ScopedRValue collected;
    const ScriptArguments block{count, values};
    Script_PerformEx(id, self, other, count, &collected.value, &block);
    RValue_Set(&result, &collected.value);
}

// Copies of an argument range with their references, released however the call ends.
class ArgumentBlock {
public:
    ArgumentBlock(const RValue* values, int32_t count) : m_values(static_cast<size_t>(count))
    {
        for (int32_t i = 0; i < count; ++i) {
            m_values[static_cast<size_t>(i)] = RValue_MakeUndefined();
            RValue_CopyInit(&m_values[static_cast<size_t>(i)], &values[i]);
        }
    }
    ~ArgumentBlock()
    {
        for (RValue& value : m_values) {
            RValue_Free(&value);
            value = RValue_MakeUndefined();
        }
    }
    ArgumentBlock(const ArgumentBlock&) = delete;
    ArgumentBlock& operator=(const ArgumentBlock&) = delete;

    RValue* Values() { return m_values.empty() ? nullptr : m_values.data(); }

private:
    std::vector<RValue> m_values;
};

}  // namespace

BUILTIN_FUNCTION(F_ScriptExecute)
{
    if (argc < 1) {
        // The reader's own error for the missing first argument; nothing is called.
        RValue missing = RValue_MakeUndefined();
        KVGetRefIndex(&missing, 0, kScriptTag, false);
        return;
    }
    ConstructionScope permit;
    const int32_t id = ResolveTarget(args);
    CallTarget(id, result, self, other, argc - 1, argc > 1 ? args + 1 : nullptr);
}

BUILTIN_FUNCTION(F_ScriptExecuteExt)
{
    const RValue* values = nullptr;
    int32_t length = 0;
    const bool isArray = argc >= 2 && args[1].Kind() == KIND_ARRAY;
    if (isArray && args[1].arr != nullptr && args[1].arr->elements != nullptr) {
        values = args[1].arr->elements;
        length = args[1].arr->length;
    }
    int32_t count = length;
    if (argc >= 3) {
        const int32_t offset = KVGetInt32(args, 2);
        if (offset < 0 || offset > length) {
            VM_Error("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        values = values != nullptr ? values + offset : nullptr;
        count -= offset;
    }
    if (argc >= 4) {
        // A negative count calls with no arguments.
        count = std::max(0, std::min(KVGetInt32(args, 3), count));
    }
    if (argc >= 2 && !isArray) {
        VM_Error("script_execute_ext : argument 2 is not an array");
        return;
    }
    ConstructionScope permit;
    const int32_t id = ResolveTarget(args);
    ArgumentBlock block(values, count);
    CallTarget(id, result, self, other, count, block.Values());
}

BUILTIN_FUNCTION(F_ScriptExists)
{
    const int32_t id = Asset_ReadQuietIndex(args, 0, kScriptTag);
    Script_ReturnReal(result, Script_Exists(id) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_ScriptGetName)
{
    if (JS_IsCallable(&args[0])) {
        auto* method = static_cast<CScriptRef*>(args[0].obj);
        if (method->name == nullptr && method->compiledFunction != nullptr) {
            const CScript* script = Script_FindByFunction(reinterpret_cast<const void*>(method->compiledFunction));
            method->name = script != nullptr ? ShownName(script->name) : nullptr;
        }
        if (method->name != nullptr) {
            Script_ReturnString(result, method->name);
        }
        return;
    }
    const int32_t id = KVGetRef(args, 0, kScriptTag, 0, nullptr, true, false);
    if (id < 0) {
        Script_ReturnString(result, "<undefined>");
    } else if (id >= FUNCTION_ID_SCRIPT_BASE) {
        Script_ReturnString(result, Script_GetName(id));
    } else if (id < Function_Count()) {
        Script_ReturnString(result, Function_GetRecord(id)->name);
    } else {
        Script_ReturnString(result, "<unknown>");
    }
}
