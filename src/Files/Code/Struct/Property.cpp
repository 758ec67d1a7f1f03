// Property objects and the reads and stores they intercept.
#include "Files/Code/Struct/Property.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Error/VMError.h"

namespace {

// The "ptr" payload of one of the Property's slots, or null; present tells whether the slot exists.
void* SlotPointer(KVObjectBase* property, int32_t slot, bool* present)
{
    // Only the Property's own variables are searched. A slot that exists but holds a null pointer
    // returns null with present true, and RValue_SetWithProperty relies on that difference.
    RValue* value = property->FindVar(slot);
    if (present != nullptr) {
        *present = value != nullptr;
    }
    return value != nullptr && value->Kind() == KIND_PTR ? value->ptr : nullptr;
}

// The object the accessor runs on: the bound target, else the accessing self.
KVObjectBase* BoundObject(KVObjectBase* property, KVObjectBase* self)
{
    // A null target means the property is bound dynamically: the accessor runs on whichever object
    // is being accessed.
    auto* target = static_cast<KVObjectBase*>(SlotPointer(property, PROPERTY_SLOT_TARGET, nullptr));
    return target != nullptr ? target : self;
}

void StoreSlot(KVObjectBase* property, int32_t slot, void* pointer)
{
    // The assignment releases no old content. Property_Create calls this once per slot on a new
    // object.
    RValue* value = property->GetOrCreateVarById(slot);
    if (value != nullptr) {
        *value = RValue_MakePtr(pointer);
    }
}

}  // namespace

bool Property_RefuseIndex(const RValue* index)
{
    // True means the error was raised and the caller should stop. An access without an index
    // passes.
    if (Property_Index(index) == ARRAY_NO_INDEX) {
        return false;
    }
    VM_Error("trying to index a property which is not an array");
    return true;
}

bool RValue_IsProperty(const RValue* value)
{
    // The null test has to come before kind is read, as an object value may hold no object.
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->kind == OBJECT_KIND_PROPERTY;
}

KVObjectBase* Property_Create(KVObjectBase* target, PropertyAccessor getter, PropertyAccessor setter)
{
    KVObjectBase* property = KVObjectBase_Create(3, KIND_UNSET, OBJECT_KIND_PROPERTY);
    property->className = "Property";
    property->InstallDefaultHooks();
    property->prototype = nullptr;
    // All three slots are created even for null pointers, so a missing setter is stored as null
    // rather than left absent.
    StoreSlot(property, PROPERTY_SLOT_TARGET, target);
    StoreSlot(property, PROPERTY_SLOT_GETTER, reinterpret_cast<void*>(getter));
    StoreSlot(property, PROPERTY_SLOT_SETTER, reinterpret_cast<void*>(setter));
    return property;
}

void RValue_GetWithProperty(RValue* out, const RValue* source, KVObjectBase* self, int32_t index)
{
    if (!RValue_IsProperty(source)) {
        RValue_Set(out, source);
        return;
    }
    KVObjectBase* property = source->obj;
    auto getter = reinterpret_cast<PropertyAccessor>(SlotPointer(property, PROPERTY_SLOT_GETTER, nullptr));
    // On each error path out is left unwritten.
    if (getter == nullptr) {
        VM_Error("Unable to get property");
        return;
    }
    KVObjectBase* bound = BoundObject(property, self);
    if (bound == nullptr) {
        VM_Error("Dynamically bound property called with NULL self");
        return;
    }
    // The getter is not run on a shared prototype itself; out keeps what it held.
    if (bound->kind == OBJECT_KIND_SHARED_PROTOTYPE) {
        return;
    }
    RValue indexValue = RValue_MakeInt64(index);
    RValue* arguments[1] = {&indexValue};
    getter(bound, bound, out, 1, arguments);
    // The getter wrote into out directly, so the collector is told of the new reference here. For
    // an array the barrier takes the object that holds it, not the array.
    if (out->KindIn(KIND_MASK_COLLECTED)) {
        KVObjectBase* target = out->Kind() == KIND_ARRAY ? RefArray_HolderObject(out->arr) : out->obj;
        GC_WriteBarrier(GC_GetContext(), target);
    }
}

void RValue_SetWithProperty(RValue* destination, const RValue* source, KVObjectBase* self, int32_t index)
{
    if (RValue_IsProperty(destination)) {
        KVObjectBase* property = destination->obj;
        bool hasTarget = false;
        bool hasSetter = false;
        SlotPointer(property, PROPERTY_SLOT_TARGET, &hasTarget);
        auto setter = reinterpret_cast<PropertyAccessor>(SlotPointer(property, PROPERTY_SLOT_SETTER, &hasSetter));
        // Both slots must exist for the store to be intercepted; otherwise the Property is
        // overwritten like any other value. A setter slot holding null makes the property
        // read-only: the store raises an error and changes nothing.
        if (hasTarget && hasSetter) {
            if (setter == nullptr) {
                VM_Error("Unable to set property");
                return;
            }
            KVObjectBase* bound = BoundObject(property, self);
            if (bound == nullptr) {
                VM_Error("Dynamically bound property called with NULL self");
                return;
            }
            RValue scratch = RValue_MakeUnset();
            RValue indexValue = RValue_MakeInt64(index);
            // The setter receives the caller's value itself, not a copy. The index travels in the
            // second pointer although the count passed is 1.
            RValue* arguments[2] = {const_cast<RValue*>(source), &indexValue};
            setter(bound, bound, &scratch, 1, arguments);
            // A setter's result has no use in a store, but it may own content and so must be
            // released.
            RValue_Free(&scratch);
            return;
        }
    }
    if (destination != source) {
        RValue_Set(destination, source);
    }
}
