// PropertyScript: the byte code of one member read or write, run with a scratch struct as self that holds the object and the value.
#include "Harness/PropertyScript.h"

#include <cmath>
#include <string>

#include "Files/Code/CCode.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Harness/DispatchTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The scope value that tells a stack-scoped access to take the struct below the index.
constexpr int32_t kStructOnStack = -9;

std::string Id(const char* name)
{
    const int32_t builtIn = Variable_BuiltIn_Find(name);
    return std::to_string(builtIn >= 0 ? builtIn : Code_Variable_FindOrAdd(nullptr, name));
}

// The member as the access names it: through the struct popped (no index) or below the index.
std::string Access(const char* name, int32_t index)
{
    if (index == ARRAY_NO_INDEX) {
        return "target " + Id(name);
    }
    return "stack " + Id(name) + " index";
}

std::string PushTarget(int32_t index)
{
    std::string text = "push.v self " + Id("prop_script_target") + "\n";
    if (index != ARRAY_NO_INDEX) {
        text += "push.i.i " + std::to_string(kStructOnStack) + "\npush.i " + std::to_string(index) + "\n";
    }
    return text;
}

// Runs the program with a new struct as self holding the object and the value; the result is the
// program's.
RValue Run(const std::string& program, KVObjectBase* object, const RValue& value)
{
    // The interpreter only: the variable names stay as they are, since the prototypes of the objects
    // under test took their ids from them.
    static const bool installed = (VM_Init(), true);
    (void)installed;
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* self = RValue_SetNewStruct(&holder);
    GC_AddRoot(self);
    self->AddObject("prop_script_target", object);
    self->AddValue("prop_script_value", &value);
    CCode* code = DispatchTest_MakeCode(program, "property_script");
    RValue result = RValue_MakeUndefined();
    Code_Execute(Object_AsInstance(self), Object_AsInstance(self), code, &result, 0);
    delete code;
    GC_RemoveRoot(self);
    RValue_Free(&holder);
    return result;
}

}  // namespace

RValue PropertyScript_Read(KVObjectBase* object, const char* name, int32_t index)
{
    const std::string program = PushTarget(index) + "push.v " + Access(name, index) + "\nret.v\n";
    return Run(program, object, RValue_MakeUndefined());
}

void PropertyScript_Write(KVObjectBase* object, const char* name, RValue value, int32_t index)
{
    const std::string program = "push.v self " + Id("prop_script_value") + "\n" + PushTarget(index) + "pop.v.v " +
                                Access(name, index) + "\nexit.i\n";
    RValue result = Run(program, object, value);
    RValue_Free(&result);
    RValue_Free(&value);
}

double PropertyScript_Number(KVObjectBase* object, const char* name, int32_t index)
{
    RValue value = PropertyScript_Read(object, name, index);
    const double number = value.Kind() == KIND_NUMBER ? value.real : std::nan("");
    RValue_Free(&value);
    return number;
}

KVObjectBase* PropertyScript_Object(KVObjectBase* object, const char* name, int32_t index)
{
    RValue value = PropertyScript_Read(object, name, index);
    KVObjectBase* found = value.Kind() == KIND_OBJECT ? value.obj : nullptr;
    RValue_Free(&value);
    return found;
}
