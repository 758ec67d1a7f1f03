// The variable and struct built-ins of the misc family: access by name or hash on globals, instances and structs, names, removal, iteration and static structs.
#include "Files/Builtins/VariableBuiltins.h"

#include "Files/Run/Run_Command.h"

#include <cstring>
#include <vector>

namespace {

// Listed treats an id whose looked-up name equals this text as nameless and skips it, so a
// variable that really bore this name would be skipped too.
constexpr const char* UNKNOWN_VARIABLE_NAME = "<unknown variable>";
// F_VariableGetHash answers -1 for this name and gives it no id.
constexpr const char* DISPOSE_NAME = "@@Dispose@@";
// CheckName compares exactly two characters against this, so the length there has to change along
// with the prefix.
constexpr const char* INTERNAL_PREFIX = "@@";
// A prototype chain longer than this is taken as a cycle.
constexpr int32_t PROTOTYPE_CHAIN_LIMIT = 10000;

// An object value can hold a null pointer. It fails this test, so FirstTarget and AnyHas go on to
// read it as a number, and F_StructForeach reports an error.
bool IsObject(const RValue& value)
{
    return value.Kind() == KIND_OBJECT && value.obj != nullptr;
}

// Unset is not the same as undefined: a variable that holds undefined still counts as present in
// HasVariable and Listed.
bool IsSet(const RValue& value)
{
    return value.Kind() != KIND_UNSET;
}

// Structs and methods pass. An instance passes only while none of the inactive flag bits is set.
bool Qualifies(KVObjectBase* object)
{
    CInstance* instance = Instance_IfInstance(Object_AsInstance(object));
    return instance == nullptr || (instance->instanceFlags & INSTANCE_FLAGS_INACTIVE) == 0;
}

// Argument 0 as an object: the object of an object value, else the first instance the number names.
KVObjectBase* FirstTarget(RValue* args, CInstance* self, CInstance* other)
{
    if (IsObject(args[0])) {
        return args[0].obj;
    }
    // A number may name several instances, but only the one the iterator stands on after Init is
    // used. When it names none the answer is null, which the callers have to test for.
    CInstanceIterator it;
    it.Init(KVGetInt32(args, 0), Instance_AsObject(self), Instance_AsObject(other), false);
    return it.Current();
}

// Built-in id, else the user id (-1 when the name has none).
int32_t FindId(KVObjectBase* object, const char* name)
{
    // Built-in names win: a user variable of the same name is not reached through this lookup. No
    // id is handed out, so asking about an unknown name stays free of side effects.
    const int32_t id = Variable_BuiltIn_Find(name);
    return id >= 0 ? id : Code_Variable_FindAny(object, name);
}

// Same order as FindId, but an unknown name receives an id, which lets the setters write a
// variable that was not used before.
int32_t FindOrAddId(KVObjectBase* object, const char* name)
{
    const int32_t id = Variable_BuiltIn_Find(name);
    return id >= 0 ? id : Code_Variable_FindOrAdd(object, name);
}

bool HasVariable(KVObjectBase* object, int32_t id)
{
    if (object == nullptr || id < 0) {
        return false;
    }
    // Anything but an instance is searched along its prototype chain, so an inherited static
    // counts as present. Instances take the Variable_GetValue path below, which also takes the ids
    // of built-in variables.
    if (object->kind != OBJECT_KIND_INSTANCE) {
        const RValue* cell = object->FindVarInChain(id);
        return cell != nullptr && IsSet(*cell);
    }
    // Starting from unset makes a read that stores nothing count as missing. The value is freed
    // because the read may have filled it with a string or another held value.
    RValue value = RValue_MakeUnset();
    const bool found = Variable_GetValue(object, id, ARRAY_NO_INDEX, &value, false, false) && IsSet(value);
    RValue_Free(&value);
    return found;
}

// With a number every instance it names counts; the id comes from the name or is given.
template <class IdOf>
bool AnyHas(RValue* args, CInstance* self, CInstance* other, IdOf idOf)
{
    // An object value is tested directly, without the Qualifies check that the instances named by
    // a number go through. The id is asked for per object, because the user id lookup takes the
    // object as well as the name.
    if (IsObject(args[0])) {
        return HasVariable(args[0].obj, idOf(args[0].obj));
    }
    CInstanceIterator it;
    it.Init(KVGetInt32(args, 0), Instance_AsObject(self), Instance_AsObject(other), false);
    for (KVObjectBase* object = it.Current(); object != nullptr; it.Next(), object = it.Current()) {
        if (Qualifies(object) && HasVariable(object, idOf(object))) {
            return true;
        }
    }
    return false;
}

void ReadInto(RValue& result, KVObjectBase* object, int32_t id)
{
    // Callers pass a null target or the id -1 straight through and rely on getting undefined here.
    if (object == nullptr || id < 0) {
        RValue_SetUndefined(&result);
        return;
    }
    // A failed read and an unset variable both end as undefined, so the unset kind does not reach
    // the script. The result is freed first, in case the read left something in it.
    if (!Variable_GetValue(object, id, ARRAY_NO_INDEX, &result, false, false) || !IsSet(result)) {
        RValue_Free(&result);
        RValue_SetUndefined(&result);
    }
}

// The name rules of the setters; the assignment goes ahead when the report returns.
void CheckName(const char* name, const char* emptyMessage)
{
    // A name such as "@@x" is reported as internal, while a single "@" passes. The empty message
    // goes through "%s" so that a percent sign in it is not taken as a format.
    if (std::strncmp(name, INTERNAL_PREFIX, 2) == 0) {
        VM_Error("illegal to use internal names (names that start with @@)");
    } else if (name[0] == '\0') {
        VM_Error("%s", emptyMessage);
    }
}

// Shared filter of the name list and the count: the value must be set and the id must have a known
// name.
bool Listed(KVObjectBase* object, int32_t id, const RValue* value)
{
    return IsSet(*value) && std::strcmp(Code_Variable_GetName(object, id), UNKNOWN_VARIABLE_NAME) != 0;
}

// Pre or post assignment through the variable's own cell; answers the value after or before.
void SetPrePost(RValue& result, RValue* args, CInstance* self, CInstance* other, const char* emptyMessage, bool post)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    const char* name = KVGetString(args, 1);
    // A null name is reported with the empty-name message, and then the function leaves below
    // without assigning.
    CheckName(name != nullptr ? name : "", emptyMessage);
    if (target == nullptr || name == nullptr) {
        return;
    }
    const int32_t id = FindOrAddId(target, name);
    RValue* value = &args[2];
    // Ids under the instance count, and every variable of the global object, are written by
    // Variable_SetValue instead of through a cell. The answer is therefore a separate read, before
    // the write for post and after it for pre. With a variable at 3 and 5 assigned, post answers 3
    // and pre answers what the variable holds afterwards.
    if (id < Variable_BuiltIn_InstanceCount() || target == g_pGlobalObject) {
        if (post) {
            ReadInto(result, target, id);
        }
        Variable_SetValue(target, id, ARRAY_NO_INDEX, value);
        if (!post) {
            ReadInto(result, target, id);
        }
        return;
    }
    GCContextScope context(target);
    RValue* cell = target->GetOrCreateVarById(id);
    if (cell == nullptr) {
        return;
    }
    // The cell is overwritten in place, so the old value has to be copied out before the
    // assignment.
    if (post) {
        RValue_Set(&result, cell);
    }
    RValue_SetIndexed(cell, value, target, ARRAY_NO_INDEX);
    if (!post) {
        RValue_Set(&result, cell);
    }
}

void RemoveByName(KVObjectBase* target, const char* name)
{
    if (target == nullptr || name == nullptr) {
        return;
    }
    // FindId prefers the built-in id. If the object's table has no entry under the id it gives, a
    // second attempt uses the id that Code_Variable_Find has for the name.
    if (!Variables_Remove(target, FindId(target, name))) {
        Variables_Remove(target, Code_Variable_Find(name));
    }
}

}  // namespace

bool Variables_Remove(KVObjectBase* object, int32_t id)
{
    if (object == nullptr || object->variables == nullptr || id < 0) {
        return false;
    }
    RValue** found = object->variables->Find(id);
    if (found == nullptr) {
        return false;
    }
    // From here until the Remove at the end the table still points at a cell that is being given
    // back, so no step added in between may read this entry.
    RValue* cell = *found;
    RValue_Free(cell);
    RValue_SetUndefined(cell);
    RValuePool_Free(cell, nullptr);
    object->LayoutChanged();
    return object->variables->Remove(id);
}

BUILTIN_FUNCTION(F_VariableGlobalExists)
{
    const char* name = KVGetString(args, 0);
    RValue_SetBool(&result, name != nullptr && HasVariable(g_pGlobalObject, FindId(g_pGlobalObject, name)));
}

BUILTIN_FUNCTION(F_VariableGlobalGet)
{
    // A null name answers false.
    const char* name = KVGetString(args, 0);
    const int32_t builtin = name != nullptr ? Variable_BuiltIn_Find(name) : -1;
    // Built-in ids from 0 up to the instance count belong to instances and answer undefined here.
    // Built-ins from that count upwards are read like user globals.
    if (name == nullptr || (builtin >= 0 && builtin < Variable_BuiltIn_InstanceCount())) {
        RValue_SetUndefined(&result);
        return;
    }
    ReadInto(result, g_pGlobalObject, FindId(g_pGlobalObject, name));
}

BUILTIN_FUNCTION(F_VariableGlobalSet)
{
    const char* name = KVGetString(args, 0);
    if (name == nullptr) {
        return;
    }
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // An instance built-in is silently left alone and a global built-in is written under its own
    // id. Only other names reach the line below, which gives them an id when they have none.
    // CheckName is not applied here.
    if (builtin >= 0) {
        if (builtin >= Variable_BuiltIn_InstanceCount()) {
            Variable_SetValue(g_pGlobalObject, builtin, ARRAY_NO_INDEX, &args[1]);
        }
        return;
    }
    Variable_SetGlobal(Code_Variable_FindOrAdd(g_pGlobalObject, name), ARRAY_NO_INDEX, &args[1]);
}

BUILTIN_FUNCTION(F_VariableStructExists)
{
    const char* name = KVGetString(args, 1);
    RValue_SetBool(&result, name != nullptr && AnyHas(args, self, other, [name](KVObjectBase* object) {
                                return FindId(object, name);
                            }));
}

BUILTIN_FUNCTION(F_StructExistsFromHash)
{
    const int32_t id = KVGetInt32(args, 1);
    // The hash is the variable id itself, so no name lookup is needed and the callback ignores the
    // object. A negative id answers false before any instance is visited.
    RValue_SetBool(&result, id >= 0 && AnyHas(args, self, other, [id](KVObjectBase*) { return id; }));
}

BUILTIN_FUNCTION(F_VariableStructGet)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    const char* name = KVGetString(args, 1);
    // A null name becomes id -1, which ReadInto turns into undefined.
    ReadInto(result, target, name != nullptr ? FindId(target, name) : -1);
}

BUILTIN_FUNCTION(F_StructGetFromHash)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    ReadInto(result, target, KVGetInt32(args, 1));
}

BUILTIN_FUNCTION(F_VariableStructSet)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    const char* name = KVGetString(args, 1);
    // The name is checked even when there is no target, so a bad name is reported either way.
    CheckName(name != nullptr ? name : "", "variable_struct_set: illegal to use empty names");
    if (target != nullptr && name != nullptr) {
        Variable_SetValue(target, FindOrAddId(target, name), ARRAY_NO_INDEX, &args[2]);
    }
}

BUILTIN_FUNCTION(F_StructSetFromHash)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    const int32_t id = KVGetInt32(args, 1);
    // No name is at hand, so the name rules are not applied; a negative id or a missing target is
    // skipped without a report.
    if (target != nullptr && id >= 0) {
        Variable_SetValue(target, id, ARRAY_NO_INDEX, &args[2]);
    }
    RValue_SetUndefined(&result);
}

BUILTIN_FUNCTION(F_VariableStructSetPre)
{
    SetPrePost(result, args, self, other, "illegal to use empty names", false);
}

BUILTIN_FUNCTION(F_VariableStructSetPost)
{
    SetPrePost(result, args, self, other, "variable_struct_set: illegal to use empty names", true);
}

BUILTIN_FUNCTION(F_VariableStructGetNames)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    // The array is made before the target is tested, so a missing target or an empty struct gives
    // an empty array instead of undefined.
    RValue_SetNewArray(&result, GC_GetContextOrGlobal());
    if (target == nullptr || target->variables == nullptr || result.arr == nullptr) {
        return;
    }
    // The ids are gathered first and the array is filled after the walk has ended. Names come out
    // in the table's order, not sorted.
    std::vector<int32_t> ids;
    for (auto& entry : *target->variables) {
        if (entry.key != VARIABLE_STATICS_MARKER_ID && Listed(target, entry.key, entry.value)) {
            ids.push_back(entry.key);
        }
    }
    KVObjectBase* owner = Instance_AsObject(self);
    for (size_t i = 0; i < ids.size(); ++i) {
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, Code_Variable_GetName(target, ids[i]));
        RefArray_EnsureIndex(result.arr, &text, owner, static_cast<int32_t>(i));
        RValue_Free(&text);
    }
}

BUILTIN_FUNCTION(F_VariableStructNamesCount)
{
    KVObjectBase* target = FirstTarget(args, self, other);
    if (target == nullptr) {
        // A missing target answers -1, which tells it apart from a struct without variables, which
        // answers 0.
        RValue_SetReal(&result, -1.0);
        return;
    }
    int32_t count = 0;
    if (target->variables != nullptr) {
        for (auto& entry : *target->variables) {
            // The statics marker is not excluded here as it is in F_VariableStructGetNames, so the
            // count can be one higher than the length of that array.
            count += Listed(target, entry.key, entry.value) ? 1 : 0;
        }
    }
    RValue_SetReal(&result, count);
}

BUILTIN_FUNCTION(F_VariableStructRemove)
{
    RemoveByName(FirstTarget(args, self, other), KVGetString(args, 1));
}

BUILTIN_FUNCTION(F_StructRemoveFromHash)
{
    Variables_Remove(FirstTarget(args, self, other), KVGetInt32(args, 1));
}

// The table is read again before every call: the callable may change it.
BUILTIN_FUNCTION(F_StructForeach)
{
    RValue_SetUndefined(&result);
    if (!IsObject(args[0])) {
        VM_Error("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    KVObjectBase* target = args[0].obj;
    RValue* callable = KVGetMethodOrFunction(args, 1, Instance_AsObject(self), Instance_AsObject(other));
    if (callable == nullptr) {
        return;
    }
    // A copy is held for the whole loop, so the callable survives even if the callback overwrites
    // the variable it came from.
    RValue method = RValue_MakeUndefined();
    RValue_CopyInit(&method, callable);
    for (int32_t slot = 0; target->variables != nullptr && slot < target->variables->GetCapacity(); ++slot) {
        const auto& element = target->variables->GetElements()[slot];
        // A hash of 0 marks an empty slot.
        if (element.hash == 0) {
            continue;
        }
        // Name and value are handed over as copies: the callback may remove the very variable it
        // is called for, which gives the cell back to the pool.
        RValue pair[2] = {RValue_MakeUndefined(), RValue_MakeUndefined()};
        RValue_InitString(&pair[0], Code_Variable_GetName(target, element.key));
        RValue_CopyInit(&pair[1], element.value);
        RValue answer = RValue_MakeUndefined();
        Method_Call(Instance_AsObject(self), Instance_AsObject(other), &answer, &method, 2, pair);
        // The callback's answer is dropped, so returning false does not end the loop.
        RValue_Free(&answer);
        RValue_Free(&pair[0]);
        RValue_Free(&pair[1]);
    }
    RValue_Free(&method);
}

BUILTIN_FUNCTION(F_VariableGetHash)
{
    const char* name = KVGetString(args, 0);
    if (name == nullptr || std::strcmp(name, DISPOSE_NAME) == 0) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // Asking for a hash gives an unknown name an id, so the number can be used with the hash
    // setters before any variable of that name exists.
    RValue_SetReal(&result, FindOrAddId(g_pGlobalObject, name));
}

BUILTIN_FUNCTION(F_StaticGet)
{
    KVObjectBase* found = nullptr;
    if (IsObject(args[0])) {
        KVObjectBase* object = args[0].obj;
        // Instances answer undefined. Methods are told apart by their class name and give their
        // function's static struct; other objects give their prototype.
        if (object->kind != OBJECT_KIND_INSTANCE) {
            const bool method = object->className != nullptr && std::strcmp(object->className, "method") == 0;
            found = method ? static_cast<CScriptRef*>(object)->staticStruct : object->prototype;
        }
    } else {
        const int32_t index = KVGetInt32(args, 0);
        // 99999 answers undefined without a lookup, while 100000 is the first index passed to
        // Script_GetStaticStruct.
        found = index >= VARIABLE_FIRST_SCRIPT_INDEX ? Script_GetStaticStruct(index) : nullptr;
    }
    if (found == nullptr) {
        RValue_SetUndefined(&result);
        return;
    }
    RValue_SetObject(&result, found);
}

BUILTIN_FUNCTION(F_StaticSet)
{
    KVObjectBase* target = KVGetStruct(args, 0);
    KVObjectBase* statics = KVGetStruct(args, 1);
    if (target == nullptr) {
        return;
    }
    int32_t steps = 0;
    // Meeting the target on the way up means the link would close a loop, and chain searches such
    // as the one in HasVariable would not end. Passing a struct as its own statics is caught on
    // the first step; a chain of 10000 links is accepted and one of 10001 is refused. Null statics
    // skip the loop and clear the prototype.
    for (KVObjectBase* p = statics; p != nullptr; p = p->prototype) {
        if (p == target || ++steps > PROTOTYPE_CHAIN_LIMIT) {
            VM_Error("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    target->prototype = statics;
    // The prototype is stored directly into the field, so the collector has to be told about the
    // new reference.
    GC_WriteBarrier(target, statics);
}
