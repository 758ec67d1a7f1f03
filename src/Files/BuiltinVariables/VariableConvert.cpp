// The conversions every built-in variable setter shares.
#include "Files/BuiltinVariables/VariableConvert.h"

#include "Files/Code/Script.h"

double Variable_ToNumber(const RValue* value)
{
    // A plain number takes the short path and does not reach the general conversion, which may
    // raise an error.
    return value->Kind() == KIND_NUMBER ? value->real : RValue_ToReal(value);
}

float Variable_ToFloat(const RValue* value)
{
    return static_cast<float>(Variable_ToNumber(value));
}

int32_t Variable_ToInt32(const RValue* value)
{
    return Real_ToInt32Rounded(Variable_ToNumber(value));
}

int32_t Variable_ToInt32Truncated(const RValue* value)
{
    return Real_ToInt32Truncated(Variable_ToNumber(value));
}

bool Variable_FlagA(const RValue* value)
{
    // Negative values count as true here, unlike in rule B. The narrowing comes first and can
    // decide the result: 0.50000001 becomes 0.5 and rounds to 0.
    return Real_ToInt32Rounded(static_cast<double>(Variable_ToFloat(value))) != 0;
}

bool Variable_FlagB(const RValue* value)
{
    return Real_ToInt32Rounded(Variable_ToNumber(value)) > 0;
}

bool Variable_FlagC(const RValue* value)
{
    // No integer conversion stands in between, so 1e10 is true here; NaN fails the comparison and
    // is false.
    return Variable_ToNumber(value) > 0.5;
}

bool Variable_FlagD(RValue* value)
{
    return KVGetBool(value, 0);
}

int32_t Variable_ReadRef(RValue* value, uint32_t tag)
{
    // The zero after the value is an index: the single value is read as a one-element argument
    // list.
    return KVGetRef(value, 0, tag, 0, nullptr, true, false);
}

int32_t Variable_ReadRefUnbounded(RValue* value, uint32_t tag)
{
    return KVGetRefUnbounded(value, 0, tag, nullptr, true, false);
}
