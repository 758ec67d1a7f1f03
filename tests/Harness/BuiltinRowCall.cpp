// Builtin_CallRow: calls a registered built-in by name as a script would.
#include "Harness/BuiltinRowCall.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"

#include <gtest/gtest.h>

// Looks a built-in up by name, calls its function directly with the given arguments and instances,
// and returns the result, undefined when there is no record. The arguments arrive by value and are
// freed here, so a caller must not free what it passed. The two RowArg helpers build values for
// that vector.
RValue Builtin_CallRow(const char* name, std::vector<RValue> args, CInstance* self, CInstance* other)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result = RValue_MakeUndefined();
    if (const FunctionRecord* record = Function_GetRecord(id)) {
        const CurrentBuiltinScope current(record);
        record->function(result, self, other, static_cast<int>(args.size()), args.data());
    }
    // Freed only after the call, since the built-in reads these values through args.data().
    for (RValue& arg : args) {
        RValue_Free(&arg);
    }
    return result;
}

RValue RowArg_Text(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

RValue RowArg_Object(KVObjectBase* object)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, object);
    return value;
}
