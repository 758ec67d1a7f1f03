// VMOperatorResult: the value an operator computed, the width of its result slot and how it is pushed.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/RValue.h"

// How an operator's computation ended.
enum VMOperatorStatus : uint8_t {
    VMSTATUS_OK = 0,
    VMSTATUS_UNSUPPORTED,     // no rule for the operand pair
    VMSTATUS_DIVIDE_BY_ZERO,
};

struct VMOperatorResult {
    uint8_t type = VMOPERAND_REAL;  // VMOPERAND_REAL, INT32, INT64, BOOL or STRING
    union {
        double real;
        int32_t i32;
        int64_t i64 = 0;
        RefString* text;  // a new record whose one reference the result slot takes
    };

    static VMOperatorResult Real(double value)
    {
        VMOperatorResult result;
        result.real = value;
        return result;
    }
    static VMOperatorResult Int32(int32_t value)
    {
        VMOperatorResult result;
        result.type = VMOPERAND_INT32;
        result.i32 = value;
        return result;
    }
    static VMOperatorResult Int64(int64_t value)
    {
        VMOperatorResult result;
        result.type = VMOPERAND_INT64;
        result.i64 = value;
        return result;
    }
    static VMOperatorResult Bool(bool value)
    {
        VMOperatorResult result;
        result.type = VMOPERAND_BOOL;
        result.i32 = value ? 1 : 0;
        return result;
    }
    static VMOperatorResult String(RefString* record)
    {
        VMOperatorResult result;
        result.type = VMOPERAND_STRING;
        result.text = record;
        return result;
    }
};

// Pushes the result as a value of its kind.
inline uint8_t* VMOperatorResult_PushValue(uint8_t* stackPointer, const VMOperatorResult& result)
{
    RValue value{};
    value.i64 = result.i64;
    switch (result.type) {
    case VMOPERAND_INT32:
        value = RValue_MakeInt32(result.i32);
        break;
    case VMOPERAND_INT64:
        value.kind = KIND_INT64;
        break;
    case VMOPERAND_BOOL:
        value = RValue_MakeBool(result.i32 != 0);
        break;
    case VMOPERAND_STRING:
        value.kind = KIND_STRING;
        break;
    default:
        value.kind = KIND_NUMBER;
        break;
    }
    return VMStack_Push(stackPointer, value);
}

// The width of an operator's result slot follows from its declared operand types, not from the
// values: 16 bytes (a value) when either is a variable, 4 for a pair of int32 (and, with narrowBools,
// a pair of bools), 8 for every other pair (also where a string was read as a double).
inline uint32_t VMOperator_ResultWidth(uint32_t firstType, uint32_t secondType, bool narrowBools)
{
    if (firstType == VMTYPE_VARIABLE || secondType == VMTYPE_VARIABLE) {
        return sizeof(RValue);
    }
    if (firstType == secondType && (firstType == VMTYPE_INT32 || (narrowBools && firstType == VMTYPE_BOOL))) {
        return sizeof(int32_t);
    }
    return sizeof(int64_t);
}

// Pushes the result in a slot of the width: a value of the result's kind, a 4-byte integer, or an
// 8-byte double, integer (an int32 sign-extended) or string pointer.
inline uint8_t* VMOperatorResult_Push(uint8_t* stackPointer, uint32_t width, const VMOperatorResult& result)
{
    const bool narrow = result.type == VMOPERAND_INT32 || result.type == VMOPERAND_BOOL;
    switch (width) {
    case sizeof(RValue):
        return VMOperatorResult_PushValue(stackPointer, result);
    case sizeof(int32_t):
        return VMStack_Push(stackPointer, narrow ? result.i32 : static_cast<int32_t>(result.i64));
    default:
        return VMStack_Push(stackPointer, narrow ? static_cast<int64_t>(result.i32) : result.i64);
    }
}
