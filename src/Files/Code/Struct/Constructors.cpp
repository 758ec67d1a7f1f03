// Constructors: running a constructor on a new struct, the construct hook and static struct inheritance.
#include "Files/Code/Struct/Constructors.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStaticStructs.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/VMArgumentBuffer.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/VM/ConstructionScope.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

namespace {

// Copies of the arguments with their references, released however the call ends.
class ArgumentCopies {
public:
    ArgumentCopies(const RValue* args, int32_t count) : m_buffer(count), m_count(0)
    {
        // With no buffer the count stays 0, so the destructor frees nothing, and Constructor_Run
        // tests Data() before it makes the call.
        if (m_buffer.Data() == nullptr) {
            return;
        }
        // The member itself is the loop counter, so it tells at each moment how many slots are
        // filled and the destructor frees exactly those.
        for (; m_count < count; ++m_count) {
            m_buffer.Data()[m_count] = RValue_MakeUndefined();
            RValue_CopyInit(&m_buffer.Data()[m_count], &args[m_count]);
        }
    }
    ~ArgumentCopies()
    {
        for (int32_t i = 0; i < m_count; ++i) {
            RValue_Free(&m_buffer.Data()[i]);
        }
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    RValue* Data() { return m_buffer.Data(); }
    int32_t Count() const { return m_count; }

private:
    VMArgumentBuffer<RValue> m_buffer;
    int32_t m_count;
};

KVObjectBase* BoundSelfOf(const CScriptRef* method)
{
    return method->boundSelf.Kind() == KIND_OBJECT ? method->boundSelf.obj : nullptr;
}

// The global variable that names a script's constructor, made from the script's method when missing.
bool ScriptConstructor(int32_t id, KVObjectBase* self, KVObjectBase* other, RValue* found)
{
    const char* name = Script_GetName(id);
    RValue* global = g_pGlobalObject != nullptr ? g_pGlobalObject->FindVarByName(name) : nullptr;
    // An existing global wins, whatever its value, so repeated look-ups of one script give the
    // same constructor object instead of a new method each time.
    if (global != nullptr && global->Kind() != KIND_UNSET) {
        *found = *global;
        return true;
    }
    RValue made = RValue_MakeUndefined();
    // When no method can be made, nothing is stored under the name and the caller gets whatever
    // value was left in made.
    if (!Method_MakeForFunctionIndex(&made, id, self, other)) {
        *found = made;
        return true;
    }
    if (g_pGlobalObject != nullptr) {
        g_pGlobalObject->AddValue(name, &made);
    }
    // Method objects carry no reference count: the value can be handed on as it is.
    *found = made;
    return true;
}

}  // namespace

// Sorts the given value by kind: an object passes as it is, an unset value raises a reference
// error, and the id of an existing script becomes its constructor. Other values also pass
// unchanged with true, so true does not mean that found can be constructed; Constructor_Check
// decides that.
bool Constructor_Find(const RValue* given, KVObjectBase* self, KVObjectBase* other, RValue* found)
{
    *found = *given;
    if (given->Kind() == KIND_OBJECT) {
        return true;
    }
    if (given->Kind() == KIND_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return false;
    }
    const int32_t id = RValue_ToInt32(given);
    if (Function_IsScriptId(id) && Script_Exists(id)) {
        return ScriptConstructor(id, self, other, found);
    }
    return true;
}

CScriptRef* Constructor_Check(const RValue* constructor)
{
    // The object kind is tested before the cast at the end, which is valid because the CScriptRef
    // constructor registers its objects under the method kind.
    if (constructor->Kind() != KIND_OBJECT || constructor->obj == nullptr ||
        constructor->obj->kind != OBJECT_KIND_METHOD) {
        VM_Error("Trying to construct something that isn't a function");
        return nullptr;
    }
    if ((constructor->obj->flags & KVOBJECT_FLAG_CONSTRUCTIBLE) == 0) {
        VM_Error("target function for 'new' must be a constructor");
        return nullptr;
    }
    return static_cast<CScriptRef*>(constructor->obj);
}

// Prepares the struct before any constructor code runs: first the prototype, then the class name,
// then the call with the struct as self. The struct must already exist, since it is written to at
// once.
void Constructor_Run(KVObjectBase* instance, CScriptRef* constructor, KVObjectBase* callerSelf, int32_t argc,
                     RValue* args)
{
    // Without a static struct (a native constructor) the struct keeps the prototype it was made with.
    if (constructor->staticStruct != nullptr) {
        instance->prototype = constructor->staticStruct;
        GC_WriteBarrier(instance, constructor->staticStruct);
    }
    GCContextScope context(instance);
    // A bound self takes precedence as other; an unbound constructor sees the self of the code
    // that called it.
    KVObjectBase* other = BoundSelfOf(constructor);
    if (other == nullptr) {
        other = callerSelf;
        GC_WriteBarrier(instance, constructor);
    }
    if (constructor->script != nullptr && constructor->script->name != nullptr) {
        instance->className = constructor->script->name;
        if (constructor->staticStruct != nullptr) {
            // The static struct gets the same class name as the instance, and both share the
            // script's name pointer.
            constructor->staticStruct->className = constructor->script->name;
        }
    }
    ConstructionScope construction;
    RValue ignored = RValue_MakeUndefined();
    if (constructor->compiledFunction != nullptr) {
        VM_CallCompiledMethod(constructor, &ignored, instance, other, argc, args);
    } else {
        // Compiled code receives the caller's arguments directly, while this path passes copies
        // with references of their own, which are dropped when the block ends.
        ArgumentCopies copies(args, argc);
        if (copies.Data() != nullptr) {
            CScriptRef_Invoke(instance, other, &ignored, constructor, copies.Count(), copies.Data());
        }
    }
    // What the constructor returns is discarded, because the outcome of the construction is the
    // struct itself.
    RValue_Free(&ignored);
}

void Constructor_ConstructHook(RValue* result, CScriptRef* function, KVObjectBase* other, int argc, RValue* args)
{
    // The struct is placed in the result before the check, so after a refused constructor the
    // result still holds a new struct on which no constructor ran.
    KVObjectBase* instance = Struct_Create(result);
    RValue constructor = RValue_MakeUndefined();
    RValue_SetObject(&constructor, function);
    if (Constructor_Check(&constructor) != nullptr) {
        Constructor_Run(instance, function, other, argc, args);
    }
}

// Reads the static struct and the constructible flag as they are now, so both must be set before
// this call; a flag added later would leave construct without its hook.
void Constructor_SetupScriptMethod(CScriptRef* method)
{
    method->hasInstance = &FunctionHasInstance;
    if (method->staticStruct != nullptr) {
        method->AddObjectById(FUNCTION_PROTOTYPE_SLOT, method->staticStruct);
    }
    if ((method->flags & KVOBJECT_FLAG_CONSTRUCTIBLE) != 0) {
        method->construct = &Constructor_ConstructHook;
    }
}

// Works on the code of the current frame, so it has to be called while the child constructor's own
// code is running. If B inherits from A, B's static struct gets A's as its prototype, and
// instances of B reach A's statics through it.
void Constructor_LinkStaticToParent(int32_t parentId)
{
    CCode* code = g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->code : nullptr;
    KVObjectBase* running = Code_GetStaticStruct(code);
    if (running == nullptr) {
        return;
    }
    // Records the struct on the script as well, so that the script and its code refer to the same
    // one.
    if (CScript* own = Script_FindByCode(code)) {
        own->staticStruct = running;
    }
    // The parent's static struct is made here when its code has not run yet, so that the chain is
    // complete whichever constructor runs first. A plain index names the script slot itself.
    KVObjectBase* parent = nullptr;
    if (Function_IsScriptId(parentId)) {
        parent = Script_GetStaticStruct(parentId);
    } else if (CScript* parentScript = Script_Get(parentId)) {
        parent = Method_GetScriptStaticStruct(parentScript);
    }
    // A constructor that names itself as parent would make its static struct its own prototype,
    // and a walk along that chain would never end.
    if (parent == nullptr || parent == running) {
        return;
    }
    running->prototype = parent;
    GC_WriteBarrier(running, parent);
}
