// Getters and setters of the running script's arguments: only arguments that were passed are read or written.
#include "Files/BuiltinVariables/ArgumentVariables.h"

#include "Files/BuiltinVariables/VariableConvert.h"
#include "Files/Run/CurrentEvent.h"

namespace {

// The argument slots a script can name: argument0 to argument15.
constexpr uint32_t ARGUMENT_SLOTS = 16;

// Undefined for an argument not passed; the argument itself without an index, else its element.
bool ReadArgument(int32_t n, CInstance* self, int32_t index, RValue* out)
{
    RValue_SetUndefined(out);
    RValue* argument = VM_PassedArgument(n);
    if (argument == nullptr) {
        return true;
    }
    if (index == ARRAY_NO_INDEX) {
        RValue_CopyInit(out, argument);
        return true;
    }
    return RValue_ArrayIndex(out, argument, self, index, false, false);
}

// A write to an argument that was not passed fails as the argument scope's store does: writing
// past the call's argument array would corrupt the heap.
bool WriteArgument(int32_t n, CInstance* self, int32_t index, RValue* value)
{
    RValue* argument = VM_PassedArgument(n);
    if (argument == nullptr) {
        return false;
    }
    // Arguments hold strings without a reference of their own: the caller's copy must outlive the store.
    if (argument->Kind() == KIND_STRING && argument->str != nullptr) {
        argument->str->IncRef();
    }
    RValue_SetIndexed(argument, value, self, index);
    return true;
}

}  // namespace

VARIABLE_GETTER(GV_ArgumentRelative)
{
    RValue_SetReal(out, Event_GetArgumentRelative() ? 1.0 : 0.0);
    return true;
}

VARIABLE_GETTER(GV_Argument)
{
    RValue* argument = index >= 0 ? VM_PassedArgument(index) : nullptr;
    if (argument == nullptr) {
        VM_Error("illegal access of argument, argument is not provided to script");
        return false;
    }
    RValue_CopyInit(out, argument);
    return true;
}

VARIABLE_SETTER(SV_Argument)
{
    return WriteArgument(Variable_BoundIndex(index, ARGUMENT_SLOTS), self, ARRAY_NO_INDEX, value);
}

VARIABLE_GETTER(GV_ArgumentCount)
{
    RValue_SetReal(out, VM_PassedArgumentCount());
    return true;
}

VARIABLE_GETTER(GV_Argument0) { return ReadArgument(0, self, index, out); }
VARIABLE_SETTER(SV_Argument0) { return WriteArgument(0, self, index, value); }
VARIABLE_GETTER(GV_Argument1) { return ReadArgument(1, self, index, out); }
VARIABLE_SETTER(SV_Argument1) { return WriteArgument(1, self, index, value); }
VARIABLE_GETTER(GV_Argument2) { return ReadArgument(2, self, index, out); }
VARIABLE_SETTER(SV_Argument2) { return WriteArgument(2, self, index, value); }
VARIABLE_GETTER(GV_Argument3) { return ReadArgument(3, self, index, out); }
VARIABLE_SETTER(SV_Argument3) { return WriteArgument(3, self, index, value); }
VARIABLE_GETTER(GV_Argument4) { return ReadArgument(4, self, index, out); }
VARIABLE_SETTER(SV_Argument4) { return WriteArgument(4, self, index, value); }
VARIABLE_GETTER(GV_Argument5) { return ReadArgument(5, self, index, out); }
VARIABLE_SETTER(SV_Argument5) { return WriteArgument(5, self, index, value); }
VARIABLE_GETTER(GV_Argument6) { return ReadArgument(6, self, index, out); }
VARIABLE_SETTER(SV_Argument6) { return WriteArgument(6, self, index, value); }
VARIABLE_GETTER(GV_Argument7) { return ReadArgument(7, self, index, out); }
VARIABLE_SETTER(SV_Argument7) { return WriteArgument(7, self, index, value); }
VARIABLE_GETTER(GV_Argument8) { return ReadArgument(8, self, index, out); }
VARIABLE_SETTER(SV_Argument8) { return WriteArgument(8, self, index, value); }
VARIABLE_GETTER(GV_Argument9) { return ReadArgument(9, self, index, out); }
VARIABLE_SETTER(SV_Argument9) { return WriteArgument(9, self, index, value); }
VARIABLE_GETTER(GV_Argument10) { return ReadArgument(10, self, index, out); }
VARIABLE_SETTER(SV_Argument10) { return WriteArgument(10, self, index, value); }
VARIABLE_GETTER(GV_Argument11) { return ReadArgument(11, self, index, out); }
VARIABLE_SETTER(SV_Argument11) { return WriteArgument(11, self, index, value); }
VARIABLE_GETTER(GV_Argument12) { return ReadArgument(12, self, index, out); }
VARIABLE_SETTER(SV_Argument12) { return WriteArgument(12, self, index, value); }
VARIABLE_GETTER(GV_Argument13) { return ReadArgument(13, self, index, out); }
VARIABLE_SETTER(SV_Argument13) { return WriteArgument(13, self, index, value); }
VARIABLE_GETTER(GV_Argument14) { return ReadArgument(14, self, index, out); }
VARIABLE_SETTER(SV_Argument14) { return WriteArgument(14, self, index, value); }
VARIABLE_GETTER(GV_Argument15) { return ReadArgument(15, self, index, out); }
VARIABLE_SETTER(SV_Argument15) { return WriteArgument(15, self, index, value); }
