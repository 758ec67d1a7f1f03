// Shared set-up of the struct semantics and internal built-in tests.
#include "Struct/StructTestSupport.h"

#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/InternalBuiltins.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Value/RefString.h"


// Registers the internal built-ins and gives the tests makers for values, structs and native
// functions. CallInternal looks a built-in up by name, copies the arguments, runs it and frees the
// copies, so the caller's arguments stay intact and the returned value is the caller's to release.
// ScriptText converts a value to readable text for comparisons.
void StructTest_Install()
{
    // The function-local static runs the registration on the first call only; the comma expression
    // just gives it a bool to store.
    static const bool registered = (InternalBuiltins_Register(), true);
    (void)registered;
}

RValue StringValue(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

RValue ObjectValue(KVObjectBase* object)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, object);
    return value;
}

KVObjectBase* NewScriptStruct()
{
    RValue value = RValue_MakeUndefined();
    return Struct_Create(&value);
}

CScriptRef* NativeFunction(BuiltinFunction function, bool constructible)
{
    return CScriptRef_CreateNative(function, 0, constructible);
}

RValue CallInternal(const char* name, const std::vector<RValue>& arguments, KVObjectBase* self, KVObjectBase* other)
{
    int32_t index = -1;
    // An ASSERT cannot be used in a function that returns a value, so an unknown name is recorded
    // as a failure and the null check below ends the call with undefined.
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    const FunctionRecord* record = Function_GetRecord(index);
    RValue result = RValue_MakeUndefined();
    if (record == nullptr) {
        return result;
    }
    std::vector<RValue> copies;
    for (const RValue& argument : arguments) {
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, &argument);
        copies.push_back(copy);
    }
    record->function(result, Object_AsInstance(self), Object_AsInstance(other), static_cast<int>(copies.size()),
                     copies.data());
    for (RValue& copy : copies) {
        RValue_Free(&copy);
    }
    return result;
}

std::string ScriptText(const RValue& value)
{
    Held text;
    if (F_JS_ToString(&text.value, &value) != JS_CONVERT_DONE || text.value.Kind() != KIND_STRING) {
        return "<failed>";
    }
    const char* chars = RValue_StringText(&text.value);
    return chars != nullptr ? chars : "";
}
