// Accessor values: calls of their getter and setter functions.
#include "Files/Code/VM/VMAccessor.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/Value/RValue.h"

namespace {

// The function object in one of the accessor's slots, or null.
KVObjectBase* FunctionIn(const RValue* accessor, int id)
{
    if (accessor == nullptr || accessor->Kind() != KIND_ACCESSOR || accessor->obj == nullptr) {
        return nullptr;
    }
    const RValue* slot = accessor->obj->FindVar(id);
    if (slot == nullptr || (slot->Kind() != KIND_ACCESSOR && slot->Kind() != KIND_OBJECT)) {
        return nullptr;
    }
    return slot->obj;
}

// Calls a getter or setter: a method object as a method call with self as self and other, any
// other function object through its native entry.
void CallFunction(KVObjectBase* function, KVObjectBase* self, RValue* result, int32_t argumentCount,
                  RValue* arguments, RValue* nativeValue)
{
    if (function->kind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(function);
        if (method->script != nullptr || method->nativeFunction != nullptr || method->compiledFunction != nullptr) {
            CScriptRef_Invoke(self, self, result, method, argumentCount, arguments);
            return;
        }
    }
    const RValue* entry = function->FindVarByName("[[Call_Cpp_Builtin]]");
    if (entry != nullptr && entry->Kind() == KIND_PTR && entry->ptr != nullptr) {
        reinterpret_cast<AccessorNativeCall>(entry->ptr)(self, nullptr, nativeValue);
    }
}

}  // namespace

void Accessor_Get(KVObjectBase* self, RValue* result, RValue* accessor)
{
    KVObjectBase* getter = FunctionIn(accessor, ACCESSOR_GETTER_ID);
    if (getter == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    CallFunction(getter, self, result, 0, nullptr, result);
}

void Accessor_Set(KVObjectBase* self, RValue* newValue, RValue* accessor)
{
    KVObjectBase* setter = FunctionIn(accessor, ACCESSOR_SETTER_ID);
    if (setter == nullptr) {
        RValue_SetUndefined(accessor);
        return;
    }
    RValue ignored = RValue_MakeUndefined();
    CallFunction(setter, self, &ignored, 1, newValue, newValue);
    RValue_Free(&ignored);
}
