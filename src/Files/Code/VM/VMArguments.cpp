// "Arguments" objects of method calls.
#include "Files/Code/VM/VMArguments.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/Value/RValue.h"

namespace {

// Variable flags of "length": configurable and writable, not enumerable.
constexpr uint32_t kLengthFlags = 6;
// Variable flags of each element: enumerable, configurable and writable.
constexpr uint32_t kElementFlags = 7;

// "callee" goes through the object's define hook, else the first one along its prototype chain,
// else it is stored directly.
void DefineCallee(KVObjectBase* object, CScriptRef* method)
{
    // The value stays alive through the hook call below, which receives its address rather than a
    // copy.
    RValue callee = RValue_MakeUndefined();
    RValue_SetObject(&callee, method);
    // The search starts at the object itself and ends at the first hook found. That hook is called
    // with object, not holder, so one inherited from a prototype still defines "callee" on the
    // arguments object.
    for (KVObjectBase* holder = object; holder != nullptr; holder = holder->prototype) {
        if (holder->defineProperty != nullptr) {
            holder->defineProperty(object, "callee", &callee, false);
            return;
        }
    }
    object->AddObject("callee", method);
}

}  // namespace

void Arguments_Create(RValue* out, CScriptRef* method, int32_t count, const RValue* values, bool noCallee)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue_SetObject(out, object);
    if (object == nullptr) {
        return;
    }
    GCContextScope context(object);
    object->flags |= KVOBJECT_FLAG_EXTENSIBLE;
    // Define and delete are the default ones; reads of elements go to the holder.
    object->InstallDefaultHooks();
    // Set after InstallDefaultHooks, so that this getter is the one left in place.
    object->getOwnProperty = &Arguments_Get;
    object->className = VM_ARGUMENTS_CLASS_NAME;
    object->AddReal("length", count, kLengthFlags);

    // -1 without a method lets count win below. A method that declares 3 parameters and is called
    // with 1 value gets slots = 3 but a "length" of 1.
    const int32_t length = method != nullptr ? VM_MethodLength(method) : -1;
    const int32_t slots = length > count ? length : count;
    KVObjectBase* holder = KVObjectBase_Create(slots, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    // An object without a holder still has its "length"; Arguments_Get then answers undefined for
    // its elements.
    if (holder == nullptr) {
        return;
    }
    object->AddObjectById(VM_ARGUMENTS_HOLDER_ID, holder);
    // With count 0 the loop does not run and values is not read.
    for (int32_t i = count - 1; i >= 0; --i) {
        holder->AddValueById(i, &values[i], kElementFlags);
    }
    if (!noCallee && method != nullptr) {
        DefineCallee(object, method);
    }
}

void Arguments_AttachToLocals(KVObjectBase* locals, CScriptRef* method, int32_t count, const RValue* values)
{
    if (locals == nullptr) {
        return;
    }
    RValue arguments = RValue_MakeUndefined();
    Arguments_Create(&arguments, method, count, values, method == nullptr);
    // A failed creation leaves no object in arguments, so null is stored under the id.
    locals->AddObjectById(VM_LOCALS_ARGUMENTS_ID, arguments.Kind() == KIND_OBJECT ? arguments.obj : nullptr);
}

void Arguments_Get(KVObjectBase* object, RValue* out, const char* name)
{
    // The old value of out goes first, so out must be initialised and name must not point into it.
    RValue_Free(out);
    const int64_t index = JS_ElementIndex(name);
    if (index < 0) {
        const RValue* own = object->FindVarByName(name);
        if (own != nullptr) {
            RValue_CopyInit(out, own);
        } else {
            // Unset tells the caller that the name does not exist, whereas a missing element below
            // reads as undefined.
            RValue_SetUnset(out);
        }
        return;
    }
    const RValue* holder = object->FindVar(VM_ARGUMENTS_HOLDER_ID);
    const RValue* element = holder != nullptr && holder->Kind() == KIND_OBJECT && holder->obj != nullptr
                                ? holder->obj->FindVar(static_cast<int32_t>(index))
                                : nullptr;
    if (element != nullptr) {
        RValue_CopyInit(out, element);
    } else {
        *out = RValue_MakeUndefined();
    }
}
