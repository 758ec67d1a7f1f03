// Variable reads and writes by object and by target, with the run-time errors of compiled code.
#include "Files/Code/Variable/VariableAccess.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/VM/KVCMethod.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Instance/InstanceTargets.h"

// Raised by lookups that found no instance. Variable_GetFromTarget and the checked getters clear
// it on entry, while Variable_GetFromObjectIndex only ever sets it, so a direct caller of that one
// has to clear it beforehand to read a meaningful answer.
bool g_VariableTargetNotFound = false;
int32_t g_VariableRefusedWrites = 0;
const char* g_VariableRefusalReason = "No error";
// Gate for ManagedWriteAllowed: while it is false, neither the lock depth nor the kind of
// reference written is looked at.
bool Rollback_ManagedChecksOn = false;
// Any value above 0 makes managed instances read-only; the reason string below is then appended to
// the error text.
int32_t Rollback_ManagedLockDepth = 0;
const char* Rollback_ManagedLockReason = "";

namespace {

// Flags word of a global variable when it is first written.
constexpr uint32_t kNewGlobalVariableFlags = 7;
// Prototype chains are short; a longer walk is taken to be a cycle and ends.
constexpr int32_t kPrototypeChainLimit = 1024;
// Class names of compiled script functions begin with this prefix and an underscore.
constexpr char kScriptClassPrefix[] = "tdl_Script";
// The terminating zero is not counted: "tdl_Script" takes 11 bytes, so the length is 10.
constexpr size_t kScriptClassPrefixLength = sizeof kScriptClassPrefix - 1;
constexpr char kEngineStructClass[] = "___struct___";

// Excluded from every lookup: destroyed and excluded; from object and all-instance lookups also
// deactivated instances.
constexpr uint32_t kLookupSkip = INSTANCE_FLAGS_GONE | INSTANCE_FLAG_DEACTIVATED;

// Accepts null and answers false for it, so lookup results can be passed in untested.
bool Qualifies(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kLookupSkip) == 0;
}

// Runs visit (a callable taking CInstance* and returning true to stop) over the instances of an
// object and its descendants (Target_ForEachOfObject).
template <typename Visit>
void ForEachOfObject(int32_t objectIndex, Visit&& visit)
{
    using Callable = std::remove_reference_t<Visit>;
    // The lambda captures nothing; the callable travels as the context pointer and is cast back
    // inside. It is passed by address, so it is valid only while this call runs.
    Target_ForEachOfObject(
        objectIndex, [](CInstance* instance, void* context) { return (*static_cast<Callable*>(context))(instance); },
        &visit);
}

CInstance* FirstActiveInstance()
{
    // Each linked instance is still tested, so one that is flagged as gone or deactivated is
    // passed over instead of ending the search.
    for (CInstance* instance = Target_FirstActiveInstance(); instance != nullptr; instance = instance->next) {
        if (Qualifies(instance)) {
            return instance;
        }
    }
    return nullptr;
}

// Reads a found variable with the holder as the current array owner.
bool ReadVariable(RValue* out, RValue* variable, KVObjectBase* holder, KVObjectBase* self, int32_t arrayIndex,
                  bool forWrite, bool grow)
{
    // The previous owner is put back after the read, so a read nested inside another array
    // operation leaves the outer one's owner as it was. The holder may be a prototype while self
    // stays the object the read was asked of.
    uint64_t savedOwner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = reinterpret_cast<uintptr_t>(holder);
    bool result = RValue_ArrayIndex(out, variable, self, arrayIndex, forWrite, grow);
    g_CurrentArrayOwner = savedOwner;
    return result;
}

// The first object along the chain from start that holds variable id, and the variable.
KVObjectBase* FindInChain(KVObjectBase* start, int32_t id, RValue** variable)
{
    // Counts the objects visited, so a cyclic chain ends after 1024 of them and counts as not
    // found. On that path *variable is not written; callers set it to null first.
    int32_t depth = 0;
    for (KVObjectBase* p = start; p != nullptr && depth < kPrototypeChainLimit; p = p->prototype, ++depth) {
        if (RValue* found = p->FindVar(id)) {
            *variable = found;
            return p;
        }
    }
    return nullptr;
}

// The object held in the last field of the running code block, searched for objects without prototype.
KVObjectBase* RunningCodeScope()
{
    VMFrame* frame = g_VMCurrentFrame;
    if (frame == nullptr || frame->code == nullptr) {
        return nullptr;
    }
    // The field is a plain integer that is reinterpreted as an object pointer. A value of 0
    // becomes null, which FindInChain treats as an empty chain.
    return reinterpret_cast<KVObjectBase*>(static_cast<uintptr_t>(frame->code->extra));
}

// Gives -1 for null and for objects that are not instances; the kind is tested before the cast
// because only instances carry an id.
int32_t IdOf(KVObjectBase* object)
{
    return object != nullptr && object->kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)->id : -1;
}

// Keeps a null pointer from reaching a %s in the error formats.
const char* NameOrNull(int32_t objectIndex)
{
    const char* name = Target_ObjectNameOrNull(objectIndex);
    return name != nullptr ? name : "(null)";
}

// The integer target a value names.
int32_t TargetOf(const RValue* target)
{
    switch (target->Kind()) {
    case KIND_INT32:
    case KIND_REF:
        // For references the upper 32 bits hold a type tag, so only the low word is the target.
        // Negative int32 targets survive the mask: -1 masks to 4294967295 and the cast makes it -1
        // again.
        return static_cast<int32_t>(target->i64 & 0xFFFFFFFF);
    case KIND_INT64:
        return static_cast<int32_t>(target->i64);
    case KIND_NUMBER:
        return Real_ToInt32Truncated(target->real);
    default:
        return RValue_ToInt32(target);
    }
}

// The kinds that can name a target by number. Variable_GetFromValueTarget refuses the rest before
// it calls TargetOf, so they never reach the general conversion there.
bool IsNumericKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// Per-instance built-ins are reached through their getter and setter on instances only.
bool IsInstanceBuiltIn(const KVObjectBase* object, int32_t id)
{
    // Both bounds count: a built-in id at or above the instance count is not handled here and goes
    // through the ordinary variable lookup. The kind test comes first because callers cast the
    // object to CInstance once this is true.
    return object->kind == OBJECT_KIND_INSTANCE && id >= 0 && id < VARIABLE_BUILTIN_ID_LIMIT &&
           id < Variable_BuiltIn_InstanceCount();
}

// Takes index and length from g_ArrayIndexError, so it must run before another read resets that
// record. With index 5, length 3, target 7 and id 100010 the text reads "Variable Index [5] out of
// range [3] - 7.100010(100010,5)".
void RaiseOutOfRange(int32_t target, int32_t id, int32_t arrayIndex)
{
    VM_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
             g_ArrayIndexError.length, target, id, id, arrayIndex);
}

}  // namespace

// Goes from id to name and from name to function index, so a variable that was never set can still
// be read as the function of the same name. When no such function exists, out is left untouched
// and the result is false.
bool Variable_MakeFunctionMethod(RValue* out, int32_t id)
{
    int32_t function = -1;
    if (!Function_Find(Code_Variable_GetName(nullptr, id), &function)) {
        return false;
    }
    if (!Function_IsBuiltinRange(function)) {
        // Scripts and extension functions: the method the method built-in makes for the index.
        return Method_CreateForFunctionIndex(out, function);
    }
    const FunctionRecord* record = Function_GetRecord(function);
    if (record == nullptr) {
        return false;
    }
    // The new script reference has to be in out before the cast below, since the method fields are
    // filled in on the object that out now holds.
    RValue_SetNewScriptRef(out);
    auto* method = static_cast<CScriptRef*>(out->obj);
    method->nativeFunction = record->function;
    method->name = record->name;
    return true;
}

// Looks in a fixed order: built-in getter, own variable, then inherited one. Only a read for
// writing creates what is missing. Because out is freed on the failure paths, it must hold an
// initialised value on entry.
bool Variable_GetValue(KVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    if (object == nullptr) {
        RValue_Free(out);
        RValue_SetUnset(out);
        return false;
    }
    if (IsInstanceBuiltIn(object, id)) {
        return Variable_BuiltIn_Get(static_cast<CInstance*>(object), id, arrayIndex, out);
    }
    // An own variable hides one of the same id further up the chain.
    if (RValue* own = object->FindVar(id)) {
        return ReadVariable(out, own, object, object, arrayIndex, forWrite, grow);
    }
    // The running code's scope is searched only when the object has no prototype at all; an object
    // whose prototype chain lacks the id does not fall back to it.
    KVObjectBase* chain = object->prototype != nullptr ? object->prototype : RunningCodeScope();
    RValue* inherited = nullptr;
    if (KVObjectBase* holder = FindInChain(chain, id, &inherited)) {
        return ReadVariable(out, inherited, holder, object, arrayIndex, forWrite, grow);
    }
    if (!forWrite) {
        RValue_Free(out);
        RValue_SetUnset(out);
        return false;
    }
    // The variable is made on the object itself, never on a prototype, and starts as an array so
    // that the element write that follows has a container to land in.
    RValue* created = object->GetOrCreateVarById(id);
    if (created == nullptr) {
        return false;
    }
    {
        // The scope names the object as the collector's context while the array is allocated, and
        // ends before the element is read.
        GCContextScope context(object);
        RValue_SetNewArray(created, object);
    }
    return ReadVariable(out, created, object, object, arrayIndex, true, grow);
}

CInstance* Variable_FindFirstInstanceOf(int32_t objectIndex)
{
    CInstance* found = nullptr;
    ForEachOfObject(objectIndex, [&found](CInstance* instance) {
        // Resetting found to null for a skipped instance keeps an unsuitable last visit from being
        // returned; returning true stops the walk at the first match.
        found = Qualifies(instance) ? instance : nullptr;
        return found != nullptr;
    });
    return found;
}

bool Variable_GetFromObjectIndex(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                 bool grow)
{
    // Only the first qualifying instance is read, even when the object has many.
    CInstance* instance = Variable_FindFirstInstanceOf(objectIndex);
    if (instance == nullptr) {
        g_VariableTargetNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, forWrite, grow);
}

bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    // Cleared first, so that after a false result the flag tells a missing target from a missing
    // variable.
    g_VariableTargetNotFound = false;
    CInstance* instance = nullptr;
    if (target == TARGET_ALL) {
        instance = FirstActiveInstance();
    } else if (target >= INSTANCE_ID_BASE) {
        instance = Instance_Find(target);
        // Only gone instances are refused here. A deactivated one can still be read by its own id,
        // although a lookup by object index passes over it.
        if (instance != nullptr && instance->IsGone()) {
            instance = nullptr;
        }
    } else if (target >= 0) {
        return Variable_GetFromObjectIndex(target, id, arrayIndex, out, forWrite, grow);
    }
    // Also reached by negative targets other than the one for all instances: nothing was looked up
    // for them, so they count as not found.
    if (instance == nullptr) {
        g_VariableTargetNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out, forWrite, grow);
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    KVObjectBase* global = g_pGlobalObject;
    if (global == nullptr || global->slotCount == 0) {
        return false;
    }
    // Creates the variable when it is absent, even for a plain read, so reading an unknown global
    // leaves an unset entry in the global object.
    RValue* variable = global->GetOrCreateVarById(id);
    if (variable == nullptr) {
        return false;
    }
    // A read for writing turns a global that is not an array into a new one, so its former value
    // is no longer there afterwards. Existing arrays are kept.
    if (forWrite && variable->Kind() != KIND_ARRAY) {
        GCContextScope context(global);
        RValue_SetNewArray(variable, global);
    }
    bool result = ReadVariable(out, variable, global, global, arrayIndex, forWrite, grow);
    // An unset global may be the name of a function, in which case out becomes its method. The
    // return value still reports the read itself.
    if (out->Kind() == KIND_UNSET) {
        Variable_MakeFunctionMethod(out, id);
    }
    return result;
}

bool Variable_GetFromValueTarget(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, KVObjectBase* self,
                                 KVObjectBase* other)
{
    uint32_t kind = target->Kind();
    if (kind == KIND_OBJECT) {
        return Variable_GetValue(target->obj, id, arrayIndex, out, false, false);
    }
    if (!IsNumericKind(kind)) {
        return false;
    }
    int32_t number = TargetOf(target);
    // Self and other come from the arguments, not from the running frame. Any other number, or a
    // null argument, leaves named null and the number as it was.
    KVObjectBase* named = number == TARGET_SELF ? self : number == TARGET_OTHER ? other : nullptr;
    if (named != nullptr && named->kind != OBJECT_KIND_INSTANCE) {
        // A struct running a method has no instance id: its own variables are read.
        return Variable_GetValue(named, id, arrayIndex, out, false, false);
    }
    // An instance is turned back into its id, so it passes through the same lookup and gone test
    // as a target given by number.
    if (named != nullptr) {
        number = IdOf(named);
    }
    if (number == TARGET_GLOBAL) {
        return Variable_GetGlobal(id, arrayIndex, out, false, false);
    }
    return Variable_GetFromTarget(number, id, arrayIndex, out, false, false);
}

bool Variable_GetFromObjectChecked(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                   bool grow)
{
    return Variable_GetFromObjectIndex(objectIndex, id, arrayIndex, out, forWrite, grow);
}

bool Variable_GetFromTargetIdChecked(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                     bool grow)
{
    // Both error signals are cleared before the read, because the code after it chooses the
    // message by them and would otherwise report an earlier failure.
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    bool result = false;
    if (target >= INSTANCE_ID_BASE) {
        CInstance* instance = Instance_Find(target);
        // An id without a live instance is no error on this path: the result is true and out keeps
        // what the caller put there, so out has to be set beforehand.
        if (instance == nullptr || instance->IsGone()) {
            return true;
        }
        result = Variable_GetValue(instance, id, arrayIndex, out, forWrite, grow);
    } else if (target == TARGET_GLOBAL) {
        // Uses the general object lookup, not Variable_GetGlobal, so a plain read of an unknown
        // global neither creates it nor turns it into a function's method; it ends in the error
        // below.
        result = Variable_GetValue(g_pGlobalObject, id, arrayIndex, out, forWrite, grow);
    } else if (target == TARGET_NONE) {
        RValue_SetUndefined(out);
        return true;
    } else if (target == TARGET_ALL) {
        CInstance* instance = FirstActiveInstance();
        // Written out here because this branch bypasses Variable_GetFromTarget, which would have
        // set the flag.
        g_VariableTargetNotFound = instance == nullptr;
        result = instance != nullptr && Variable_GetValue(instance, id, arrayIndex, out, forWrite, grow);
    } else if (target >= 0) {
        result = Variable_GetFromObjectChecked(target, id, arrayIndex, out, forWrite, grow);
    }
    if (result) {
        return true;
    }
    // An index error is more specific than a missing target, so it is tested first and only one
    // error is raised.
    if (g_ArrayIndexError.pending) {
        RaiseOutOfRange(target, id, arrayIndex);
    } else if (g_VariableTargetNotFound) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", target, Target_ObjectName(target));
    } else {
        int32_t shown = target;
        if (target == TARGET_SELF) {
            // Inside byte code the frame's self: the array-owner stamp that doubles as the current
            // self may hold a plain number there (setowner).
            shown = IdOf(g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->self : VM_GetCurrentSelf());
        }
        VM_Error("Variable Get %d (%d, %d)", shown, id, arrayIndex);
    }
    return false;
}

bool Variable_GetFromTargetChecked(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool forWrite,
                                   bool grow)
{
    // Every kind but an object is reduced to an integer target and takes the error texts of the id
    // version.
    if (target->Kind() != KIND_OBJECT) {
        return Variable_GetFromTargetIdChecked(TargetOf(target), id, arrayIndex, out, forWrite, grow);
    }
    KVObjectBase* object = target->obj;
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    if (Variable_GetValue(object, id, arrayIndex, out, forWrite, grow)) {
        return true;
    }
    // Object targets report the instance id in a range error, or -1 for structs and other objects
    // without one.
    if (g_ArrayIndexError.pending) {
        RaiseOutOfRange(IdOf(object), id, arrayIndex);
    } else if (g_VariableTargetNotFound && object != nullptr && object->kind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        VM_Error("Unable to find any instance for object index '%d' name '%s'", instance->objectIndex,
                 NameOrNull(instance->objectIndex));
    } else {
        VM_Error("Unable to get variable %s from object %p\n", Code_Variable_GetName(object, id),
                 static_cast<void*>(object));
    }
    return false;
}

CInstance* Instance_FindFirstForObject(int32_t objectIndex)
{
    CInstance* instance = objectIndex >= INSTANCE_ID_BASE ? Instance_Find(objectIndex)
                                                          : Variable_FindFirstInstanceOf(objectIndex);
    // The second test matters for instance ids, because Instance_Find does not apply the skip
    // flags here; a deactivated instance found by id is therefore refused. The error is raised
    // before null is returned.
    if (instance == nullptr || !Qualifies(instance)) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", objectIndex, NameOrNull(objectIndex));
        return nullptr;
    }
    return instance;
}

namespace {

// A managed instance may hold only references to managed instances: a rollback state names the
// others as undefined, so the game would read something else after a rollback.
bool NamesUnmanagedInstance(const RValue* value, const CInstance** target)
{
    // A reference keeps its type tag in the upper 32 bits and the instance id in the lower ones.
    // Another tag, or a negative id, names no instance and passes.
    const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
    if (value->Kind() != KIND_REF || tag != INSTANCE_REF_TAG || value->i32 < 0) {
        return false;
    }
    *target = Instance_Find(value->i32);
    // An id that no longer resolves is not refused; target is then null, and callers may use it
    // only after a true result.
    return *target != nullptr && !(*target)->HasFlag(INSTANCE_FLAG_MANAGED);
}

// The rollback layer's checks of a write into a managed instance; false, after the error, when refused.
bool ManagedWriteAllowed(KVObjectBase* object, int32_t id, const RValue* value)
{
    // Objects that are not instances are never managed, and this test also makes the cast below
    // valid.
    if (!Rollback_ManagedChecksOn || object->kind != OBJECT_KIND_INSTANCE) {
        return true;
    }
    const auto* instance = static_cast<const CInstance*>(object);
    if (!instance->HasFlag(INSTANCE_FLAG_MANAGED)) {
        return true;
    }
    // The lock is tested before the value, so a locked instance refuses every write, whatever is
    // being written.
    if (Rollback_ManagedLockDepth > 0) {
        VM_Error("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                 Code_Variable_GetName(object, id), Target_ObjectName(instance->objectIndex),
                 Rollback_ManagedLockReason != nullptr ? Rollback_ManagedLockReason : "");
        return false;
    }
    const CInstance* target = nullptr;
    if (NamesUnmanagedInstance(value, &target)) {
        VM_Error("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                 Target_ObjectName(target->objectIndex), Code_Variable_GetName(object, id),
                 Target_ObjectName(instance->objectIndex));
        return false;
    }
    return true;
}

}  // namespace

bool Variable_IsReadOnlyBuiltIn(const KVObjectBase* object, int32_t id)
{
    // Ordinary variables and null objects answer false. A built-in without a table entry answers
    // true, which agrees with Variable_SetValue refusing to write it.
    if (object == nullptr || !IsInstanceBuiltIn(object, id)) {
        return false;
    }
    const BuiltinVariable* entry = Variable_BuiltIn_Get(id);
    return entry == nullptr || entry->setter == nullptr;
}

// Order of a write: managed check, built-in setter, own variable, inherited property, new own
// variable. Unlike a read, it does not search the running code's scope.
bool Variable_SetValue(KVObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value)
{
    // The null test must come first, as ManagedWriteAllowed reads the object's kind.
    if (object == nullptr || !ManagedWriteAllowed(object, id, value)) {
        return false;
    }
    if (IsInstanceBuiltIn(object, id)) {
        const BuiltinVariable* entry = Variable_BuiltIn_Get(id);
        if (entry == nullptr || entry->setter == nullptr) {
            VM_Error("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
            return false;
        }
        return entry->setter(static_cast<CInstance*>(object), arrayIndex, value);
    }
    // Stays open to the end of the function, so both the creation of a variable and the store run
    // with this object as the collector's context.
    GCContextScope context(object);
    RValue* variable = object->FindVar(id);
    if (variable == nullptr) {
        RValue* inherited = nullptr;
        FindInChain(object->prototype, id, &inherited);
        // An inherited property takes the write itself, with the original object as self. Any
        // other inherited value is left alone and gets shadowed by a new own variable, so writing
        // through one object does not change its prototype.
        if (inherited != nullptr && inherited->Kind() == KIND_OBJECT && inherited->obj != nullptr &&
            inherited->obj->kind == OBJECT_KIND_PROPERTY) {
            RValue_SetIndexed(inherited, value, object, arrayIndex);
            return true;
        }
        variable = object->GetOrCreateVarById(id);
        if (variable == nullptr) {
            return false;
        }
    }
    RValue_SetIndexed(variable, value, object, arrayIndex);
    return true;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value)
{
    KVObjectBase* global = g_pGlobalObject;
    if (global == nullptr || global->slotCount == 0) {
        return;
    }
    GCContextScope context(global);
    RValue* variable = global->GetOrCreateVarById(id);
    if (variable == nullptr) {
        return;
    }
    bool wasUnset = variable->Kind() == KIND_UNSET;
    // Read before the store so that the flags of an existing variable can be put back after it:
    // flags of 3 stay 3, while a global that was still unset gets 7.
    uint32_t flags = variable->flags;
    RValue_SetIndexed(variable, value, global, arrayIndex);
    variable->flags = wasUnset ? kNewGlobalVariableFlags : flags;
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value)
{
    bool result = false;
    bool found = false;
    auto write = [&](CInstance* instance) {
        found = true;
        // Each write overwrites the result, so with several instances the caller learns only how
        // the last one went: success, success, failure gives false although two were written.
        result = Variable_SetValue(instance, id, arrayIndex, value);
    };
    if (target == TARGET_ALL) {
        CInstance* instance = Target_FirstActiveInstance();
        while (instance != nullptr) {
            // Fetched before the write, because a setter may run and change the links of the
            // instance being written.
            CInstance* following = instance->next;
            if (Qualifies(instance)) {
                write(instance);
            }
            instance = following;
        }
        if (!found) {
            VM_Error("Unable to find any instance for object index '%d'", target);
        }
        return result;
    }
    if (target >= INSTANCE_ID_BASE) {
        CInstance* instance = Instance_Find(target);
        // Only an unknown id raises the error. An instance that is found but gone is skipped
        // silently, and the result is false.
        if (instance == nullptr) {
            VM_Error("Unable to find any instance for object index '%d'", target);
        } else if (!instance->IsGone()) {
            write(instance);
        }
        return result;
    }
    // The remaining negative targets give false without an error; self, other and global have to
    // be resolved by the caller.
    if (target < 0) {
        return false;
    }
    ForEachOfObject(target, [&write](CInstance* instance) {
        if (Qualifies(instance)) {
            write(instance);
        }
        // False keeps the walk going, so every qualifying instance of the object and its
        // descendants is written.
        return false;
    });
    if (!found) {
        VM_Error("Unable to find any instance for object index '%d' name '%s'", target, NameOrNull(target));
    }
    return result;
}

const char* Variable_GetTargetObjectName(KVObjectBase* self, KVObjectBase* other, int32_t scope, int32_t id)
{
    // For these two scopes the id decides: user ids go by their global flag, and an id outside the
    // flag table counts as self.
    if (scope == -6 || scope == -8) {
        if (id >= VARIABLE_USER_ID_BASE) {
            scope = Variable_IsGlobalFlagged(id) == 1 ? TARGET_GLOBAL : TARGET_SELF;
        } else {
            // Built-in ids below the instance count belong to self, those from there up to the
            // limit are global. With a count of 150 and a limit of 500, id 20 would give self and
            // id 200 global.
            scope = id >= Variable_BuiltIn_InstanceCount() && id < VARIABLE_BUILTIN_ID_LIMIT ? TARGET_GLOBAL
                                                                                               : TARGET_SELF;
        }
    }
    CInstanceIterator iterator;
    iterator.Init(scope, self, other, false);
    // Only the iterator's first target is named, even when the scope covers several.
    KVObjectBase* target = iterator.Current();
    if (target == nullptr) {
        g_VariableTargetNotFound = true;
        return "<unknown_object>";
    }
    switch (target->kind) {
    case OBJECT_KIND_INSTANCE:
        return Target_ObjectName(static_cast<CInstance*>(target)->objectIndex);
    case OBJECT_KIND_ACCESSOR:
        return "accessor";
    case OBJECT_KIND_METHOD:
        return "function";
    default:
        break;
    }
    const char* name = target->className;
    if (name == nullptr) {
        return "<unknown_object>";
    }
    if (std::strncmp(name, kScriptClassPrefix, kScriptClassPrefixLength) == 0) {
        // Skips the prefix and its underscore: "tdl_Script_door" gives "door". The length test
        // keeps a bare "tdl_Script" from being read past its end and gives an empty name. The
        // result points into className and lives no longer than it does.
        return std::strlen(name) > kScriptClassPrefixLength ? name + kScriptClassPrefixLength + 1 : "";
    }
    // Compares only the prefix, so a class name that continues after it is also shown as "struct".
    if (std::strncmp(name, kEngineStructClass, sizeof kEngineStructClass - 1) == 0) {
        return "struct";
    }
    return name;
}
