// VMOperatorResult: the value an operator computed, the width of its result slot and how it is pushed.
#pragma once

#include <cstdint>

#include "Files/Code/VM/VMOperand.h"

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

    static VMOperatorResult Real(double value);
    static VMOperatorResult Int32(int32_t value);
    static VMOperatorResult Int64(int64_t value);
    static VMOperatorResult Bool(bool value);
    static VMOperatorResult String(RefString* record);
};

// The width of an operator's result slot follows from its declared operand types, not from the
// values: 16 bytes (a value) when either is a variable, 4 for a pair of int32 (and, with narrowBools,
// a pair of bools), 8 for every other pair (also where a string was read as a double).
uint32_t VMOperator_ResultWidth(uint32_t firstType, uint32_t secondType, bool narrowBools);

// Pushes the result in a slot of the width: a value of the result's kind, a 4-byte integer, or an
// 8-byte double, integer (an int32 sign-extended) or string pointer.
uint8_t* VMOperatorResult_Push(uint8_t* stackPointer, uint32_t width, const VMOperatorResult& result);
