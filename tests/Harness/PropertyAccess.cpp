// PropertyAccess: property reads and writes through the object's prototype variables, as compiled member accesses do them.
#include "Harness/PropertyAccess.h"

#include <gtest/gtest.h>

namespace {

// Resolves a property name to a variable id, finds the slot for that id along the object's chain
// and passes it to the property-aware get or set together with the object. Built-in ids win over
// others, and an unknown name is added. A name without a slot fails the test, but the test goes
// on: a read gives undefined and a write stores nothing.
int32_t VariableId(const char* name)
{
    const int32_t builtIn = Variable_BuiltIn_Find(name);
    return builtIn >= 0 ? builtIn : Code_Variable_FindOrAdd(nullptr, name);
}

}  // namespace

RValue Property_Read(KVObjectBase* object, const char* name, int32_t index)
{
    RValue out = RValue_MakeUndefined();
    RValue* slot = object->FindVarInChain(VariableId(name));
    EXPECT_NE(slot, nullptr) << name;
    if (slot != nullptr) {
        RValue_GetWithProperty(&out, slot, object, index);
    }
    return out;
}

void Property_Write(KVObjectBase* object, const char* name, RValue value, int32_t index)
{
    RValue* slot = object->FindVarInChain(VariableId(name));
    EXPECT_NE(slot, nullptr) << name;
    if (slot != nullptr) {
        RValue_SetWithProperty(slot, &value, object, index);
    }
    // Runs on both paths, so the caller's value is released even when no slot was found.
    RValue_Free(&value);
}

RValue Property_ArrayOf(const std::vector<KVObjectBase*>& objects)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, GC_GetContextOrGlobal());
    for (size_t k = 0; k < objects.size(); ++k) {
        RValue element = RValue_MakeUndefined();
        RValue_SetObject(&element, objects[k]);
        RValue_SetIndexed(&array, &element, nullptr, static_cast<int32_t>(k));
        RValue_Free(&element);
    }
    return array;
}
