// The comparison instruction: how each pair of operand types compares.
#include "Files/Code/VM/VMCompare.h"

#include <cmath>
#include <cstring>

#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/MathEpsilon.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"

namespace {

constexpr const char* kFirstMalformed = "DoSet :1: Malformed variable";
constexpr const char* kSecondMalformed = "DoSet :2: Malformed variable";
constexpr const char* kArrayUse = "illegal array use";

constinit const VMKindMap kCompareKinds = [] {
    VMKindMap map = VMKindMap::Malformed();
    map.kinds[KIND_NUMBER] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_BOOL] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_STRING] = {VMOPERAND_STRING, VMFAULT_NONE};
    map.kinds[KIND_INT32] = {VMOPERAND_INT32, VMFAULT_NONE};
    map.kinds[KIND_REF] = {VMOPERAND_INT32, VMFAULT_NONE};
    map.kinds[KIND_INT64] = {VMOPERAND_INT64, VMFAULT_NONE};
    map.kinds[KIND_PTR] = {VMOPERAND_POINTER, VMFAULT_NONE};
    map.kinds[KIND_OBJECT] = {VMOPERAND_POINTER, VMFAULT_NONE};
    map.kinds[KIND_ARRAY] = {VMOPERAND_POINTER, VMFAULT_NONE};
    map.kinds[KIND_UNDEFINED] = {VMOPERAND_UNDEFINED, VMFAULT_NONE};
    return map;
}();

// How a comparison came out: ordered (with the sign of left - right), unordered (a NaN difference:
// only ne may hold), or only unequal (a pair that does not compare; also a NaN difference in the
// pairs where NaN holds no comparison at all, for which ne is false too).
struct Outcome {
    enum Kind : uint8_t { Ordered, Unordered, Unequal, Nothing } kind;
    int order;  // -1, 0 or 1 for Ordered
};

constexpr Outcome Ordered(int order)
{
    return {Outcome::Ordered, order};
}

bool Holds(Outcome outcome, uint32_t comparison)
{
    switch (outcome.kind) {
    case Outcome::Ordered:
        break;
    case Outcome::Unordered:
    case Outcome::Unequal:
        return comparison == VMCMP_NE;
    default:
        return false;
    }
    switch (comparison) {
    case VMCMP_LT:
        return outcome.order < 0;
    case VMCMP_LE:
        return outcome.order <= 0;
    case VMCMP_EQ:
        return outcome.order == 0;
    case VMCMP_NE:
        return outcome.order != 0;
    case VMCMP_GE:
        return outcome.order >= 0;
    case VMCMP_GT:
        return outcome.order > 0;
    default:
        return false;
    }
}

// A difference of numbers against the math epsilon: within it they are equal.
Outcome FromDifference(double difference, bool nanIsUnequal)
{
    if (std::isnan(difference)) {
        return {nanIsUnequal ? Outcome::Unordered : Outcome::Nothing, 0};
    }
    const double epsilon = g_MathEpsilon;
    if (difference < -epsilon) {
        return Ordered(-1);
    }
    return Ordered(difference > epsilon ? 1 : 0);
}

// Integers compare by their exact difference. A difference beyond the int64 range still has the
// right sign when taken in doubles, and is far outside the epsilon.
Outcome FromIntegers(int64_t left, int64_t right)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(left, right, &difference)) {
        return Ordered(left < right ? -1 : 1);
    }
    return FromDifference(static_cast<double>(difference), false);
}

// Doubles: two infinities of the same sign are equal; any other NaN difference leaves only ne.
Outcome FromReals(double left, double right)
{
    double difference = left - right;
    if (std::isnan(difference) && std::isinf(left) && std::isinf(right)) {
        difference = 0.0;
    }
    return FromDifference(difference, true);
}

constexpr bool IsInteger(uint8_t type)
{
    return type == VMOPERAND_INT32 || type == VMOPERAND_INT64 || type == VMOPERAND_BOOL;
}

constexpr bool IsNumber(uint8_t type)
{
    return IsInteger(type) || type == VMOPERAND_REAL;
}

Outcome CompareNumbers(const VMOperand& left, const VMOperand& right)
{
    if (IsInteger(left.type) && IsInteger(right.type)) {
        return FromIntegers(left.AsInt64(), right.AsInt64());
    }
    // A NaN holds ne only between doubles and bools; beside an int32 or int64 it holds nothing.
    if (left.type == right.type || left.type == VMOPERAND_BOOL || right.type == VMOPERAND_BOOL) {
        return FromReals(left.AsReal(), right.AsReal());
    }
    return FromDifference(left.AsReal() - right.AsReal(), false);
}

Outcome CompareStrings(const VMOperand& left, const VMOperand& right, uint32_t comparison)
{
    const char* leftText = left.Text() != nullptr ? left.Text() : "";
    const char* rightText = right.Text() != nullptr ? right.Text() : "";
    if (comparison == VMCMP_EQ || comparison == VMCMP_NE) {
        const bool equal = leftText == rightText ||
                           (left.TextLength() == right.TextLength() && std::memcmp(leftText, rightText, left.TextLength()) == 0);
        return equal ? Ordered(0) : Outcome{Outcome::Unequal, 0};
    }
    const int order = std::strcmp(leftText, rightText);
    return Ordered(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

// A string beside a number is read as the number's type; a text that does not convert is only
// unequal, and its conversion error is raised for the ordering comparisons only.
Outcome CompareStringWithNumber(const VMOperand& text, const VMOperand& number, bool textOnLeft, uint32_t comparison)
{
    const bool report = comparison != VMCMP_EQ && comparison != VMCMP_NE;
    bool failed = false;
    Outcome outcome{Outcome::Unequal, 0};
    switch (number.type) {
    case VMOPERAND_REAL:
    case VMOPERAND_FLOAT: {
        const double parsed = String_ToReal(text.Text(), report, &failed);
        const double value = number.type == VMOPERAND_FLOAT ? number.single : number.real;
        outcome = textOnLeft ? FromReals(parsed, value) : FromReals(value, parsed);
        break;
    }
    case VMOPERAND_INT32:
    case VMOPERAND_INT64: {
        const int64_t parsed = String_ToInt64(text.Text(), report, &failed);
        outcome = textOnLeft ? FromIntegers(parsed, number.AsInt64()) : FromIntegers(number.AsInt64(), parsed);
        break;
    }
    default: {
        const int64_t parsed = String_ToBool(text.Text(), report, &failed) ? 1 : 0;
        outcome = textOnLeft ? FromIntegers(parsed, number.i32) : FromIntegers(number.i32, parsed);
        break;
    }
    }
    return failed ? Outcome{Outcome::Unequal, 0} : outcome;
}

Outcome Compare(const VMOperand& left, const VMOperand& right, uint32_t comparison)
{
    if (IsNumber(left.type) && IsNumber(right.type)) {
        return CompareNumbers(left, right);
    }
    const bool leftText = left.type == VMOPERAND_STRING;
    const bool rightText = right.type == VMOPERAND_STRING;
    if (leftText && rightText) {
        return CompareStrings(left, right, comparison);
    }
    const bool leftNumber = IsNumber(left.type) || left.type == VMOPERAND_FLOAT;
    const bool rightNumber = IsNumber(right.type) || right.type == VMOPERAND_FLOAT;
    if (leftText && rightNumber) {
        return CompareStringWithNumber(left, right, true, comparison);
    }
    if (rightText && leftNumber) {
        return CompareStringWithNumber(right, left, false, comparison);
    }
    if (left.type == VMOPERAND_POINTER && right.type == VMOPERAND_POINTER) {
        // Identity: no epsilon.
        return Ordered(left.i64 < right.i64 ? -1 : (left.i64 > right.i64 ? 1 : 0));
    }
    if (left.type == VMOPERAND_UNDEFINED && right.type == VMOPERAND_UNDEFINED) {
        return Ordered(0);
    }
    return {Outcome::Unequal, 0};
}

// Ordering an array is an error unless the other side is an array too or undefined.
bool OrdersAnArray(const VMOperand& left, const VMOperand& right, uint32_t comparison)
{
    if (comparison == VMCMP_EQ || comparison == VMCMP_NE || (!left.isArray && !right.isArray)) {
        return false;
    }
    if (left.isArray && right.isArray) {
        return false;
    }
    const VMOperand& other = left.isArray ? right : left;
    return other.type != VMOPERAND_UNDEFINED;
}

// The comparison of two fast numbers (VMOperand.h), as CompareNumbers compares their operands: two
// int32 slots exactly, two doubles (slots or number values) as doubles, a double beside an int32 by
// their difference.
Outcome CompareFastNumbers(const VMFastNumber& left, const VMFastNumber& right)
{
    if (left.isInt32 && right.isInt32) {
        return FromIntegers(left.i32, right.i32);
    }
    if (!left.isInt32 && !right.isInt32) {
        return FromReals(left.real, right.real);
    }
    return FromDifference(left.AsReal() - right.AsReal(), false);
}

[[gnu::noinline]] uint8_t* SetGeneral(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    const uint32_t firstType = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t secondType = (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t comparison = (word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK;
    VMOperand right;
    VMOperand left;
    stackPointer = right.Read(stackPointer, firstType, kCompareKinds);
    stackPointer = left.Read(stackPointer, secondType, kCompareKinds);
    if (right.fault != VMFAULT_NONE) {
        return VM_ExecutionError(frame, "%s", kFirstMalformed);
    }
    if (left.fault != VMFAULT_NONE) {
        return VM_ExecutionError(frame, "%s", kSecondMalformed);
    }
    if (OrdersAnArray(left, right, comparison)) {
        return VM_ExecutionError(frame, "%s", kArrayUse);
    }
    const bool holds = Holds(Compare(left, right, comparison), comparison);
    right.Release();
    left.Release();
    return VMStack_Push(stackPointer, static_cast<int32_t>(holds ? 1 : 0));
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    // Numbers, the common case, skip the general operand course (kept out of line).
    const uint32_t firstType = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t secondType = (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
    VMFastNumber right;
    VMFastNumber left;
    uint8_t* below = stackPointer + VM_SLOT_SIZE[firstType];
    if (VM_ReadFastNumber(stackPointer, firstType, &right) && VM_ReadFastNumber(below, secondType, &left)) {
        const uint32_t comparison = (word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK;
        const bool holds = Holds(CompareFastNumbers(left, right), comparison);
        return VMStack_Push(below + VM_SLOT_SIZE[secondType], static_cast<int32_t>(holds ? 1 : 0));
    }
    return SetGeneral(word, stackPointer, frame);
}
