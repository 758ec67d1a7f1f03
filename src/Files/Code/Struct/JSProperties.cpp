// Script object properties: prototype-chain reads, and put, define and delete through the property hooks.
#include "Files/Code/Struct/JSProperties.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/VMAccessor.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/Code/Error/VMError.h"

#include <cstring>

namespace {

// Bits a define may not change on a non-configurable property, and keeps when it turns an accessor
// into a data property or back.
constexpr uint32_t kFixedFlags = PROPERTY_FLAG_CONFIGURABLE | PROPERTY_FLAG_ENUMERABLE;

// Holds a value read by a hook and releases it at the end of the scope.
class OwnedValue {
public:
    // Starts unset, which is also how the reading routines report an absent property, so IsSet
    // gives the right answer even if nothing is written into value.
    OwnedValue() : value(RValue_MakeUnset()) {}
    ~OwnedValue() { RValue_Free(&value); }
    // Copying is ruled out because two holders of the same value would each release its reference.
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;

    bool IsSet() const { return value.Kind() != KIND_UNSET; }
    bool IsAccessor() const { return value.Kind() == KIND_ACCESSOR; }

    RValue value;
};

// Searches the object itself first, then its prototypes, and returns the first hook that is not
// null. The field is a member pointer, so the same walk serves the get hook and the define hook.
// The depth limit ends the walk if the prototypes form a cycle, and the result is then null as if
// no hook existed.
template <typename Hook>
Hook FirstHook(KVObjectBase* object, Hook KVObjectBase::*field)
{
    int32_t depth = 0;
    for (KVObjectBase* holder = object; holder != nullptr && depth < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         holder = holder->prototype, ++depth) {
        if (holder->*field != nullptr) {
            return holder->*field;
        }
    }
    return nullptr;
}

bool AccessorHasSetter(const RValue* accessor)
{
    if (accessor->Kind() != KIND_ACCESSOR || accessor->obj == nullptr) {
        return false;
    }
    // FindVar looks at the accessor's own variables without following a prototype, so a setter has
    // to be stored directly on the accessor object.
    const RValue* setter = accessor->obj->FindVar(ACCESSOR_SETTER_ID);
    return setter != nullptr && setter->obj != nullptr &&
           (setter->Kind() == KIND_OBJECT || setter->Kind() == KIND_ACCESSOR);
}

// Turns the name into a variable id, takes or creates the object's own slot and stores through
// JS_StoreVariable so that the write barrier runs. If no id or no slot can be had, nothing is
// stored.
void StoreProperty(KVObjectBase* object, const char* name, const RValue* value, uint32_t flags)
{
    const int32_t id = Code_Variable_FindOrAdd(object, name);
    RValue* slot = id >= 0 ? object->GetOrCreateVarById(id) : nullptr;
    if (slot != nullptr) {
        JS_StoreVariable(object, slot, value, flags);
    }
}

// Releases a variable's value and marks it absent; the collector learns that its target lost the
// reference as it does for any overwrite.
void MakeAbsent(RValue* slot)
{
    const RValue undefinedValue = RValue_MakeUndefined();
    RValue_Set(slot, &undefinedValue);
    // The slot stays in the object's variable map with the unset kind. FindVar therefore still
    // returns it, and callers must test the kind as well as the pointer to tell whether the
    // property exists.
    RValue_SetUnset(slot);
    slot->flags = 0;
}

RValue* ElementHolder(KVObjectBase* object)
{
    return object->FindVar(VM_ARGUMENTS_HOLDER_ID);
}

// Clears an element; false when the index lies outside the holder.
bool ClearElement(KVObjectBase* object, int32_t index)
{
    // An array holder and an object holder are cleared differently: an array element becomes
    // undefined, while an object's variable becomes unset. JS_GetElement reads both back as
    // undefined.
    RValue* holder = ElementHolder(object);
    if (holder == nullptr) {
        return false;
    }
    if (holder->Kind() == KIND_ARRAY) {
        RValue* element = RValue_ArrayElement(holder, index);
        if (element == nullptr) {
            return false;
        }
        const RValue undefinedValue = RValue_MakeUndefined();
        RValue_Set(element, &undefinedValue);
        return true;
    }
    if (holder->Kind() != KIND_OBJECT || holder->obj == nullptr) {
        return false;
    }
    KVObjectBase* elements = holder->obj;
    RValue* element = elements->FindVar(index);
    // An element that was never set still counts as cleared when its index is below slotCount.
    // With slotCount 3, a missing index 1 gives true and a missing index 5 gives false; an element
    // that is present is cleared whatever its index.
    if (element == nullptr && index >= elements->slotCount) {
        return false;
    }
    if (element != nullptr) {
        MakeAbsent(element);
    }
    return true;
}

// The two results let the code that called the define hook raise the error; the define rules
// themselves just report it.
int Rejected(bool throwOnReject)
{
    return throwOnReject ? JS_DEFINE_REJECTED_THROW : JS_DEFINE_REJECTED;
}

// The define rules once the current property is known to exist.
int ChangeProperty(KVObjectBase* object, const char* name, const RValue* current, RValue* value, bool throwOnReject)
{
    const uint32_t currentFlags = current->flags;
    const uint32_t newFlags = value->flags;
    // An unset value asks for no change, so it succeeds before any of the attribute rules are
    // looked at.
    if (value->Kind() == KIND_UNSET) {
        return JS_DEFINE_DONE;
    }
    // Repeating the current flags and value succeeds even on a non-configurable property, so this
    // test has to come before the refusals below.
    if (newFlags == currentFlags && JS_StrictEquals(current, value)) {
        return JS_DEFINE_DONE;
    }
    const bool configurable = (currentFlags & PROPERTY_FLAG_CONFIGURABLE) != 0;
    // A non-configurable property can't become configurable, nor change its enumerable bit in
    // either direction. With current flags 4 and new flags 5, the exclusive or leaves 1, the
    // enumerable bit, and the define is refused.
    if (!configurable && ((newFlags & PROPERTY_FLAG_CONFIGURABLE) != 0 ||
                          ((newFlags ^ currentFlags) & PROPERTY_FLAG_ENUMERABLE) != 0)) {
        return Rejected(throwOnReject);
    }
    const bool currentIsAccessor = current->Kind() == KIND_ACCESSOR;
    const bool newIsAccessor = value->Kind() == KIND_ACCESSOR;
    if (currentIsAccessor != newIsAccessor) {
        if (!configurable) {
            return Rejected(throwOnReject);
        }
        // Switching between data and accessor keeps the old enumerable and configurable bits and
        // takes the rest from the new flags. Current flags 2 and new flags 7 give (7 & ~3) | (2 &
        // 3) = 6, so the property stays non-enumerable.
        StoreProperty(object, name, value, (newFlags & ~kFixedFlags) | (currentFlags & kFixedFlags));
        return JS_DEFINE_DONE;
    }
    if (currentIsAccessor) {
        VM_Error("these are both accessors i guess??");
        return JS_DEFINE_REJECTED;
    }
    const bool writable = (currentFlags & PROPERTY_FLAG_WRITABLE) != 0;
    // A non-configurable property that is still writable may change its value and may give up its
    // writable bit: going from flags 5 to 1 passes. Going back from 1 to 5 is refused here,
    // because the writable bit can't return.
    if (!configurable && !writable &&
        ((newFlags & PROPERTY_FLAG_WRITABLE) != 0 || !JS_StrictEquals(current, value))) {
        return Rejected(throwOnReject);
    }
    StoreProperty(object, name, value, newFlags);
    return JS_DEFINE_DONE;
}

}  // namespace

void JS_StoreVariable(KVObjectBase* holder, RValue* slot, const RValue* value, uint32_t flags)
{
    // The scope names the holder as the owner of the write while RValue_Set runs, and the barrier
    // for objects and arrays depends on it.
    GCContextScope context(holder);
    RValue_Set(slot, value);
    // Set after the copy, so the slot ends up with the flags of the argument, whatever flags word
    // came with the value.
    slot->flags = flags;
    // The plain copy reports objects and arrays; accessors are reported here.
    if (value->Kind() == KIND_ACCESSOR && value->obj != nullptr) {
        GC_WriteBarrier(holder, value->obj);
    }
}

int64_t JS_ElementIndex(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    int64_t index = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Testing the running index before the multiplication keeps it far inside int64 however
        // long the name is. "2147483648" passes the loop and is refused by the final test; one
        // more digit is refused here. Leading zeros are accepted, so "007" gives 7.
        if (*c < '0' || *c > '9' || index > INT32_MAX) {
            return -1;
        }
        index = index * 10 + (*c - '0');
    }
    return index <= INT32_MAX ? index : -1;
}

void JS_GetElement(KVObjectBase* object, int32_t index, RValue* out)
{
    // out becomes undefined before the lookup, so each early way out already leaves the right
    // answer. It follows that out must not be the element's own slot.
    RValue_Free(out);
    *out = RValue_MakeUndefined();
    RValue* holder = object != nullptr && index >= 0 ? ElementHolder(object) : nullptr;
    const RValue* element = nullptr;
    if (holder == nullptr) {
        return;
    }
    if (holder->Kind() == KIND_ARRAY) {
        element = RValue_ArrayElement(holder, index);
    } else if (holder->Kind() == KIND_OBJECT && holder->obj != nullptr) {
        element = holder->obj->FindVar(index);
    }
    if (element != nullptr && element->Kind() != KIND_UNSET) {
        RValue_CopyInit(out, element);
    }
}

void JS_PutElement(KVObjectBase* object, int32_t index, const RValue* value)
{
    RValue* holder = object != nullptr && index >= 0 ? ElementHolder(object) : nullptr;
    if (holder == nullptr) {
        return;
    }
    if (holder->Kind() == KIND_ARRAY) {
        GCContextScope context(object);
        RValue_SetIndexed(holder, value, object, index);
    } else if (holder->Kind() == KIND_OBJECT && holder->obj != nullptr) {
        // With an object holder, the element is a variable of the holder object, keyed by its
        // index. The barrier must therefore name holder->obj as the owner and not the outer
        // object.
        RValue* slot = holder->obj->GetOrCreateVarById(index);
        if (slot != nullptr) {
            JS_StoreVariable(holder->obj, slot, value, PROPERTY_FLAGS_ALL);
        }
    }
}

bool JS_HasIndexedElements(const KVObjectBase* object)
{
    const char* className = object != nullptr ? object->className : nullptr;
    // Class names are compared by their text, so the answer does not depend on which copy of the
    // string an object points to.
    return className != nullptr &&
           (std::strcmp(className, JS_ARRAY_CLASS_NAME) == 0 || std::strcmp(className, VM_ARGUMENTS_CLASS_NAME) == 0);
}

void Struct_GetOwnProperty(KVObjectBase* object, RValue* out, const char* name)
{
    RValue_Free(out);
    const RValue* own = object != nullptr && name != nullptr ? object->FindVarByName(name) : nullptr;
    if (own != nullptr) {
        // JS_CanPut and JS_Put read the property's attributes from the flags of the value returned
        // here, so a get hook has to deliver the flags along with the value.
        RValue_CopyInit(out, own);
    } else {
        *out = RValue_MakeUnset();
    }
}

void JS_GetOwnProperty(KVObjectBase* object, RValue* out, const char* name)
{
    // The hook may come from a prototype but is called with the object itself, so it still looks
    // for the object's own property.
    PropertyGetHook hook = FirstHook(object, &KVObjectBase::getOwnProperty);
    if (hook == nullptr) {
        RValue_Free(out);
        *out = RValue_MakeUnset();
        return;
    }
    hook(object, out, name);
}

void JS_GetProperty(KVObjectBase* object, RValue* out, const char* name)
{
    RValue_Free(out);
    *out = RValue_MakeUnset();
    int32_t depth = 0;
    for (KVObjectBase* holder = object; holder != nullptr && depth < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         holder = holder->prototype, ++depth) {
        JS_GetOwnProperty(holder, out, name);
        // An own variable that was made absent is unset and does not hide a property of the same
        // name further up the chain: the walk goes on.
        if (out->Kind() != KIND_UNSET) {
            return;
        }
    }
}

bool JS_HasProperty(KVObjectBase* object, const char* name)
{
    OwnedValue found;
    JS_GetProperty(object, &found.value, name);
    return found.IsSet();
}

void JS_GetValue(KVObjectBase* object, RValue* out, const char* name)
{
    JS_GetProperty(object, out, name);
    if (out->Kind() == KIND_ACCESSOR) {
        // The accessor is moved aside before the getter's result is written to out. The getter is
        // given the object that was asked, even when the accessor was found on one of its
        // prototypes.
        RValue accessor = *out;
        *out = RValue_MakeUndefined();
        Accessor_Get(object, out, &accessor);
    }
    if (out->Kind() == KIND_UNSET) {
        *out = RValue_MakeUndefined();
    }
}

bool JS_CanPut(KVObjectBase* object, const char* name)
{
    if (object == nullptr) {
        return false;
    }
    OwnedValue own;
    JS_GetOwnProperty(object, &own.value, name);
    if (own.IsSet()) {
        return own.IsAccessor() ? AccessorHasSetter(&own.value) : (own.value.flags & PROPERTY_FLAG_WRITABLE) != 0;
    }
    OwnedValue inherited;
    if (object->prototype != nullptr) {
        JS_GetProperty(object->prototype, &inherited.value, name);
    }
    if (!inherited.IsSet()) {
        return object->IsExtensible();
    }
    if (inherited.IsAccessor()) {
        return AccessorHasSetter(&inherited.value);
    }
    // Storing over an inherited data property creates a new own property, so the object must be
    // extensible and the inherited property writable.
    return object->IsExtensible() && (inherited.value.flags & PROPERTY_FLAG_WRITABLE) != 0;
}

void JS_Put(KVObjectBase* object, RValue* value, const char* name, bool throwOnReject)
{
    if (!JS_CanPut(object, name)) {
        if (throwOnReject) {
            VM_Error("NoMessage");
        }
        return;
    }
    {
        // This scope ends before the store, so the copy read for the accessor test is released by
        // then. JS_CanPut has already turned away accessors without a setter.
        OwnedValue found;
        JS_GetProperty(object, &found.value, name);
        if (found.IsAccessor()) {
            Accessor_Set(object, value, &found.value);
            return;
        }
    }
    const int64_t index = JS_HasIndexedElements(object) ? JS_ElementIndex(name) : -1;
    if (index >= 0) {
        JS_PutElement(object, static_cast<int32_t>(index), value);
        return;
    }
    uint32_t flags = PROPERTY_FLAGS_ALL;
    {
        // A store into an own data property changes its value only, never its attributes.
        OwnedValue own;
        JS_GetOwnProperty(object, &own.value, name);
        if (own.IsSet() && !own.IsAccessor()) {
            // Passing 7 for an existing property would ask for the configurable bit. A property
            // with flags 5 would then refuse a plain assignment, although it is writable.
            flags = own.value.flags;
        }
    }
    RValue stored = *value;  // the define takes its own reference
    // The flags are set on a local copy, which leaves the caller's value unchanged.
    stored.flags = flags;
    PropertyDefineHook define = FirstHook(object, &KVObjectBase::defineProperty);
    const int outcome = define != nullptr ? define(object, name, &stored, throwOnReject)
                                          : JS_DefineOwnProperty(object, name, &stored, throwOnReject);
    // A plain rejection ends silently; an error is raised just for the result that carries the
    // throw request.
    if (outcome == JS_DEFINE_REJECTED_THROW) {
        VM_Error("NoMessage");
    }
}

int JS_DefineOwnProperty(KVObjectBase* object, const char* name, RValue* value, bool throwOnReject)
{
    if (object == nullptr || name == nullptr) {
        return Rejected(throwOnReject);
    }
    // An owned copy, so the rules can go on comparing with the old value independently of the slot
    // that the store overwrites.
    OwnedValue current;
    JS_GetOwnProperty(object, &current.value, name);
    if (!current.IsSet()) {
        if (!object->IsExtensible()) {
            return Rejected(throwOnReject);
        }
        // Defining an absent property with an unset value reports success without creating a
        // variable.
        if (value->Kind() != KIND_UNSET) {
            StoreProperty(object, name, value, value->flags);
        }
        return JS_DEFINE_DONE;
    }
    return ChangeProperty(object, name, &current.value, value, throwOnReject);
}

bool JS_Delete(KVObjectBase* object, RValue* result, const char* name, bool strict)
{
    // Deleting what does not exist counts as success, so the answer starts as true. This covers a
    // null object or name and a variable that an earlier delete already made unset.
    bool deleted = true;
    bool refusedInStrictMode = false;
    const int64_t index = JS_HasIndexedElements(object) ? JS_ElementIndex(name) : -1;
    if (index >= 0) {
        deleted = ClearElement(object, static_cast<int32_t>(index));
    } else if (RValue* own = object != nullptr && name != nullptr ? object->FindVarByName(name) : nullptr;
               own != nullptr && own->Kind() != KIND_UNSET) {
        if ((own->flags & PROPERTY_FLAG_CONFIGURABLE) != 0) {
            MakeAbsent(own);
        } else {
            deleted = false;
            // Strict mode matters for non-configurable variables alone; an element index outside
            // the holder gives false without an error.
            refusedInStrictMode = strict;
        }
    }
    // The result is written before the strict-mode error is raised, so it already holds the answer
    // at that point.
    if (result != nullptr) {
        RValue_Free(result);
        *result = RValue_MakeBool(deleted);
    }
    if (refusedInStrictMode) {
        VM_Error("Trying to delete a non-configurable variable in a strict mode script.");
    }
    return deleted;
}
