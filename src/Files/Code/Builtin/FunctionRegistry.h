// The built-in function registry: every native function scripts can call, by dense index and by name.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/Builtin/FunctionId.h"

#include <cstdint>

// Argument count of a built-in that takes any number of arguments.
constexpr int32_t FUNCTION_ANY_ARGUMENTS = -1;

// Calls a native function of a declared argument count as every road from a script does (the byte
// code's call, compiled code, methods, script_execute and the callbacks): the built-in is told the
// real count, and the values the call left out up to the declared count (16 for FUNCTION_ANY_ARGUMENTS)
// are readable as undefined, so a damaged data file or a short callback call never makes a built-in
// read past the values it was given.
void Function_Invoke(BuiltinFunction function, int32_t declared, RValue& result, CInstance* self, CInstance* other,
                     int32_t argc, RValue* args);

struct FunctionRecord {
    const char* name;  // not copied: registrars pass texts that live as long as the process
    BuiltinFunction function;
    int32_t argumentCount;  // FUNCTION_ANY_ARGUMENTS for any number
    // The body reads no value past the count it is told (it checks argc first): its calls need no
    // padding, which for any number of arguments is a 16-value copy per call.
    bool readsOnlyGiven = false;
};

// The declared count a call of the record hands Function_Invoke: none for a built-in that reads
// only what it is given, so that its arguments go to it as they are.
inline int32_t Function_DeclaredForCall(const FunctionRecord* record)
{
    return record->readsOnlyGiven ? 0 : record->argumentCount;
}

// Appends a built-in; its index is the count before the call (a null name registers nothing).
// A name registered before is reported as a script error, and the new record takes the name over.
// readsOnlyGiven: see FunctionRecord.
void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount, bool readsOnlyGiven = false);

// The id of a callable name: a script (100000 + index), else an extension function (500000 + index),
// else a built-in (its index). False with *id = -1 when nothing has that name (or it is null or empty).
bool Function_Find(const char* name, int32_t* id);

// The built-in index registered under this name through the name map (scripts and extension functions
// are not looked at), or -1.
int32_t Function_FindBuiltin(const char* name);

// Fills the outputs for 0 <= index < count; other indices leave them unchanged and give false.
bool Function_Get(int32_t index, const char** name, BuiltinFunction* function, int32_t* argumentCount);

// The record of a built-in index, or null outside 0 .. count - 1. Valid until the next Function_Add.
const FunctionRecord* Function_GetRecord(int32_t index);

// Swaps the function of a registered name (index and argument count stay); unknown names change nothing.
void Function_Replace(const char* name, BuiltinFunction function);

int32_t Function_Count();
int32_t Function_Capacity();

// Forgets every built-in: the records and the name map; count and capacity become 0.
void Function_FreeAll();
