// The method built-in and the cache of unbound methods.
#include "Files/Code/Struct/Method.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/Constructors.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Struct/StructText.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Platform/CHashMap.h"

#include <string>

namespace {

// Function indices with this bit name no function.
constexpr int32_t kNoFunctionBit = 1 << 24;

// Class name of methods made for scripts.
constexpr const char* kScriptMethodClassName = "method";

// The text of a method, followed by its name when it has one.
constexpr const char* kMethodText = "function";

using MethodCache = CHashMap<int, CScriptRef*>;

// Game-thread state: methods are made on the main thread only.
MethodCache* g_Cache = nullptr;

MethodCache& Cache()
{
    // The map is built on first use, by a lookup as well as by a store, and again after
    // Method_ClearCache has deleted it.
    if (g_Cache == nullptr) {
        g_Cache = new MethodCache();
    }
    return *g_Cache;
}

// A cached method still wraps what the index names now (the tables may have been reloaded).
bool StillNames(const CScriptRef* method, int32_t index)
{
    // The tests run in the same order as in MakeForIndex: built-in range, script id, extension id,
    // then byte-code entry. Keep the two in step, or a cached method would be checked against a
    // different table than the one it was made from.
    if (index >= 0 && index < Function_Count()) {
        const FunctionRecord* record = Function_GetRecord(index);
        // A built-in is compared by function address, so a table that now has another function at
        // this index makes the entry stale.
        return record != nullptr && method->nativeFunction == record->function && method->script == nullptr;
    }
    if (Function_IsScriptId(index)) {
        const CScript* script = Script_Get(Function_ScriptIndexFromId(index));
        return script != nullptr && method->script == script;
    }
    if (Function_IsExtensionId(index)) {
        return method->extensionIndex == Function_ExtensionIndexFromId(index);
    }
    const CScript* script = Script_FindByCodeIndex(index);
    return script != nullptr && method->script == script;
}

CScriptRef* FindCached(int32_t index)
{
    // A stale entry is reported as missing but stays in the map, still rooted, until AddToCache
    // replaces it.
    CScriptRef** found = Cache().Find(index);
    return found != nullptr && StillNames(*found, index) ? *found : nullptr;
}

void AddToCache(int32_t index, CScriptRef* method)
{
    CScriptRef** found = Cache().Find(index);
    if (found != nullptr) {
        // Each entry owns one collector root. The replaced method has to give its root up here,
        // because Method_ClearCache later unroots only what the map still holds.
        GC_RemoveRoot(*found);
        *found = method;
    } else {
        Cache().Insert(index, method);
    }
    // The map is plain native memory, so the root is what keeps a method alive when no script
    // value refers to it any more.
    GC_AddRoot(method);
}

CScriptRef* MakeScriptMethod(CScript* script, KVObjectBase* context)
{
    // Each call makes a new object, so binding it to context cannot change a method that someone
    // else already holds. A null context leaves it unbound.
    auto* method = new CScriptRef();
    method->className = kScriptMethodClassName;
    method->name = script->name;
    method->SetStaticStruct(Method_GetScriptStaticStruct(script));
    if (script->IsConstructor()) {
        method->flags |= KVOBJECT_FLAG_CONSTRUCTIBLE;
    }
    Constructor_SetupScriptMethod(method);
    method->SetBoundSelf(context);
    // Byte code takes precedence over a native entry. Only a byte-code method gets its script
    // field set. A compiled script's method carries just the function address, from which
    // CompiledScriptOf finds the script again.
    if (script->GetCode() != nullptr) {
        method->script = script;
    } else if (script->nativeEntry != nullptr) {
        method->compiledFunction = reinterpret_cast<CompiledFunction>(script->nativeEntry->function);
    }
    return method;
}

// The compiled script whose function a method calls, or null (built-ins, extension functions).
CScript* CompiledScriptOf(const CScriptRef* method)
{
    // Either field may hold the address, and compiledFunction is tried first. A built-in's address
    // belongs to no script, so the lookup gives null and F_Method hands that method back as it is.
    const void* function = method->compiledFunction != nullptr ? reinterpret_cast<const void*>(method->compiledFunction)
                                                               : reinterpret_cast<const void*>(method->nativeFunction);
    return function != nullptr ? Script_FindByFunction(function) : nullptr;
}

// The method a function index names (not bound, not cached), or null when it names nothing.
CScriptRef* MakeForIndex(int32_t index)
{
    // Built-ins are tested first, so an index below Function_Count() is never looked up as a
    // byte-code entry. With 2000 built-ins, for example, 1999 is the last built-in and 2000 goes
    // on to the tests below.
    if (index >= 0 && index < Function_Count()) {
        const FunctionRecord* record = Function_GetRecord(index);
        CScriptRef* method = CScriptRef_CreateNative(record->function, record->argumentCount, false);
        method->name = record->name;
        return method;
    }
    // The bit is 16777216, so any index that contains it is turned away before the script tables
    // are asked.
    if (index < 0 || (index & kNoFunctionBit) != 0) {
        return nullptr;
    }
    // Script ids are the script index plus 100000: 100003 asks for script 3. An extension id
    // yields null here on purpose, so that it skips the byte-code lookup and reaches the extension
    // case at the end.
    CScript* script = Function_IsScriptId(index) ? Script_Get(Function_ScriptIndexFromId(index))
                      : Function_IsExtensionId(index) ? nullptr
                                                      : Script_FindByCodeIndex(index);
    if (script != nullptr) {
        return MakeScriptMethod(script, nullptr);
    }
    if (!Function_IsExtensionId(index)) {
        return nullptr;
    }
    // An extension method has no script and no function address of its own. The extension index
    // alone says what it calls, and StillNames compares that same field.
    auto* method = new CScriptRef();
    method->extensionIndex = Function_ExtensionIndexFromId(index);
    method->name = Extension_GetFunctionName(method->extensionIndex);
    return method;
}

// The object a context value binds; false (after the error) when an id names no instance.
bool ReadContext(RValue* args, int argc, KVObjectBase* self, KVObjectBase* other, KVObjectBase** bound)
{
    *bound = nullptr;
    // No context and an undefined context both succeed with a null bound object, which means
    // unbound.
    if (argc < 1 || args[0].Kind() == KIND_UNDEFINED) {
        return true;
    }
    if (args[0].Kind() == KIND_OBJECT) {
        *bound = args[0].obj;
        return true;
    }
    const int32_t id = KVGetInt32(args, 0);
    *bound = Scope_GetFirstInstance(id, self, other);
    // Finding no instance is an error for every id except METHOD_CONTEXT_UNBOUND, which passes
    // with bound left null.
    if (*bound == nullptr && id != METHOD_CONTEXT_UNBOUND) {
        VM_Error("Unable to find instance for id %d", id);
        return false;
    }
    return true;
}

}  // namespace

BUILTIN_FUNCTION(F_Method)
{
    KVObjectBase* bound = nullptr;
    // The early returns in this function do not write result, so it keeps what the caller put
    // there.
    if (argc < 2 || !ReadContext(args, argc, Instance_AsObject(self), Instance_AsObject(other), &bound)) {
        return;
    }
    const RValue& function = args[1];
    if (function.Kind() == KIND_OBJECT) {
        KVObjectBase* object = function.obj;
        if (object == nullptr || object->kind != OBJECT_KIND_METHOD) {
            return;
        }
        auto* given = static_cast<CScriptRef*>(object);
        // The method's own script field is enough for byte code. Otherwise the script is searched
        // by function address, so a compiled script's method is remade for the context too.
        CScript* script = given->script != nullptr ? given->script : CompiledScriptOf(given);
        // The given method's own binding is not carried over: the new one is bound to this call's
        // context, or unbound when there is none. Without a script the given object itself is
        // returned and the context has no effect.
        CScriptRef* made = script != nullptr ? MakeScriptMethod(script, bound) : given;
        RValue_SetObject(&result, made);
        return;
    }
    const int32_t index = KVGetInt32(args, 1);
    // Only unbound methods are shared. Binding writes into the method object, so binding a cached
    // one would change it for everyone who holds it.
    CScriptRef* method = bound == nullptr ? FindCached(index) : nullptr;
    if (method == nullptr) {
        method = MakeForIndex(index);
        if (method == nullptr) {
            return;
        }
        if (bound != nullptr) {
            method->SetBoundSelf(bound);
        } else {
            AddToCache(index, method);
        }
    }
    RValue_SetObject(&result, method);
}

bool Method_MakeForFunctionIndex(RValue* out, int32_t index, KVObjectBase* self, KVObjectBase* other)
{
    // F_Method may return without writing, so out is set to undefined first. The test at the end
    // then cannot mistake an old object in out for a new method.
    RValue_SetUndefined(out);
    // The undefined context selects the unbound, cached path. A real holds every 32-bit index
    // exactly.
    RValue args[2] = {RValue_MakeUndefined(), RValue_MakeReal(index)};
    F_Method(*out, Object_AsInstance(self), Object_AsInstance(other), 2, args);
    return out->Kind() == KIND_OBJECT && out->obj != nullptr;
}

bool Method_CreateForFunctionIndex(RValue* out, int32_t index)
{
    // Neither FindCached nor AddToCache is involved, so the caller may bind or change this method
    // freely, but the cache holds no root for it.
    CScriptRef* method = MakeForIndex(index);
    if (method == nullptr) {
        return false;
    }
    RValue_SetObject(out, method);
    return true;
}

KVObjectBase* Method_GetScriptStaticStruct(CScript* script)
{
    CCode* code = script->GetCode();
    // The code block's struct is adopted before a new one is considered, so a script whose own
    // field is empty goes on using the statics its code already has.
    if (script->staticStruct == nullptr && code != nullptr) {
        script->staticStruct = code->staticStruct;
    }
    if (script->staticStruct == nullptr) {
        script->staticStruct = Struct_CreatePrototype();
        // className is a bare pointer, so the struct borrows the script's name text, which must
        // outlive it.
        script->staticStruct->className = script->name;
        if (code != nullptr) {
            code->staticStruct = script->staticStruct;
        }
    }
    return script->staticStruct;
}

BUILTIN_FUNCTION(Method_ToString)
{
    KVObjectBase* object = Instance_AsObject(self);
    // The kind is checked before the cast below, because self may be any struct that inherits this
    // printer.
    if (object == nullptr || object->kind != OBJECT_KIND_METHOD) {
        // Structs made by new inherit this printer through their constructor's static struct.
        Struct_ToText(result, self, other, argc, args);
        return;
    }
    const char* name = static_cast<CScriptRef*>(object)->name;
    if (name == nullptr || name[0] == '\0') {
        RValue_SetString(&result, kMethodText);
        return;
    }
    // A method named "jump" prints as "function jump".
    std::string text = std::string(kMethodText) + " " + name;
    RValue_SetString(&result, text.c_str());
}

KVObjectBase* Method_GetPrototype()
{
    return Struct_GetFunctionPrototype();
}

int32_t Method_GetFunctionIndex(const RValue* method)
{
    if (method->Kind() != KIND_OBJECT || method->obj == nullptr || method->obj->kind != OBJECT_KIND_METHOD) {
        return -1;
    }
    const auto* function = static_cast<const CScriptRef*>(method->obj);
    if (function->script == nullptr && function->compiledFunction == nullptr) {
        // When several records share one function, the highest index wins: if 4 and 9 call the
        // same code, the answer is 9, even for a method made from 4.
        for (int32_t i = Function_Count() - 1; i >= 0; --i) {
            if (Function_GetRecord(i)->function == function->nativeFunction) {
                return i;
            }
        }
        return -1;
    }
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
        const CScript* script = Script_Get(i);
        if (script == nullptr) {
            continue;
        }
        // Byte-code methods match by script. Compiled ones match by the native entry's address,
        // with the same cast that MakeScriptMethod used to store it.
        const bool same = function->script != nullptr
                              ? script == function->script
                              : script->nativeEntry != nullptr &&
                                    reinterpret_cast<CompiledFunction>(script->nativeEntry->function) ==
                                        function->compiledFunction;
        if (same) {
            return Function_ScriptIdFromIndex(i);
        }
    }
    return -1;
}

void Method_ClearCache()
{
    if (g_Cache == nullptr) {
        return;
    }
    MethodCache::Element* elements = g_Cache->GetElements();
    for (int i = 0; i < g_Cache->GetCapacity(); ++i) {
        // A zero hash marks an empty slot, whose value must not be read as a method.
        if (elements[i].hash != 0) {
            GC_RemoveRoot(elements[i].value);
        }
    }
    // The roots have to be gone before the map is, since its elements are the only record of which
    // methods were rooted.
    delete g_Cache;
    g_Cache = nullptr;
}
