// The bit instructions: the rules of and, or, xor, shl, shr and not.
#include "Files/Code/VM/VMBitOps.h"

#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMUnaryOperator.h"
#include "Files/Code/Value/IntegerMath.h"

namespace {

using Result = VMOperatorResult;

// Each of these constants is paired with one compute function in the Do functions below:
// VM_RunBinaryOperator takes the compute function as a template argument and the rule as an
// ordinary one. A new binary instruction needs both.
constexpr VMBinaryRule kAndRule = {VMOPERATOR_AND, true, true};
constexpr VMBinaryRule kOrRule = {VMOPERATOR_OR, true, true};
constexpr VMBinaryRule kXorRule = {VMOPERATOR_XOR, true, true};
constexpr VMBinaryRule kShlRule = {VMOPERATOR_SHL, true, false};
constexpr VMBinaryRule kShrRule = {VMOPERATOR_SHR, true, false};

enum class BitOp { And, Or, Xor };

// Also serves int32 pairs: sign extension leaves the low 32 bits as they were, so casting the
// result back to int32 loses nothing. For example, -1 & 5 is 5 at either width.
template <BitOp op>
int64_t Combine(int64_t a, int64_t b)
{
    if constexpr (op == BitOp::And) {
        return a & b;
    } else if constexpr (op == BitOp::Or) {
        return a | b;
    } else {
        return a ^ b;
    }
}

template <BitOp op>
bool CombineBools(bool a, bool b)
{
    if constexpr (op == BitOp::And) {
        return a && b;
    } else if constexpr (op == BitOp::Or) {
        return a || b;
    } else {
        // Inequality is xor only because the caller has already reduced both sides to true or
        // false; stored values 2 and 1 both count as true and give false.
        return a != b;
    }
}

// An integer operand as a 64-bit integer, a double one truncated.
int64_t Truncated(const VMOperand& operand)
{
    return operand.type == VMOPERAND_REAL ? Real_ToInt64Truncated(operand.real) : operand.AsInt64();
}

// What a bool beside a double stands for: its 32-bit value for and; for or, 1 only when it is 1.
template <BitOp op>
int64_t BoolBesideReal(int32_t value)
{
    // With a stored value of 2, 4.0 or it stays 4.0 instead of becoming 6.0, while 6.0 and it
    // gives 2.0.
    if constexpr (op == BitOp::Or) {
        return value == 1 ? 1 : 0;
    } else {
        return value;
    }
}

// Chooses the result type from the ordered pair of operand types, so mixed pairs are listed in
// both orders. The result is written only on the paths that return VMSTATUS_OK. The unnamed word
// parameter keeps the signature equal to that of ComputeShift.
template <BitOp op>
VMOperatorStatus ComputeBitwise(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    switch (VMPair(left.type, right.type)) {
    // 5.9 and 3 becomes 5 & 3, giving 1.0. Results beyond 2^53 may be rounded by the conversion to
    // double.
    case VMPair(VMOPERAND_REAL, VMOPERAND_REAL):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT32):
    case VMPair(VMOPERAND_INT32, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Combine<op>(Truncated(left), Truncated(right))));
        return VMSTATUS_OK;
    // An int64 outranks a double here, so the result keeps all 64 bits. ComputeShift does the
    // opposite and returns a double for such a pair.
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT64):
    case VMPair(VMOPERAND_INT64, VMOPERAND_REAL):
    case VMPair(VMOPERAND_INT32, VMOPERAND_INT64):
    case VMPair(VMOPERAND_INT64, VMOPERAND_INT32):
    case VMPair(VMOPERAND_INT64, VMOPERAND_INT64):
        *result = Result::Int64(Combine<op>(Truncated(left), Truncated(right)));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT32, VMOPERAND_INT32):
        *result = Result::Int32(static_cast<int32_t>(Combine<op>(left.i32, right.i32)));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_BOOL, VMOPERAND_BOOL):
        *result = Result::Bool(CombineBools<op>(left.i32 != 0, right.i32 != 0));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_REAL, VMOPERAND_BOOL):
        // The code after this return is still compiled for xor, as it is not in an else branch, so
        // BoolBesideReal must stay valid for BitOp::Xor.
        if constexpr (op == BitOp::Xor) {
            return VMSTATUS_UNSUPPORTED;
        }
        *result = Result::Real(static_cast<double>(Combine<op>(Real_ToInt64Truncated(left.real), BoolBesideReal<op>(right.i32))));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_BOOL, VMOPERAND_REAL):
        if constexpr (op == BitOp::Xor) {
            return VMSTATUS_UNSUPPORTED;
        }
        *result = Result::Real(static_cast<double>(Combine<op>(BoolBesideReal<op>(left.i32), Real_ToInt64Truncated(right.real))));
        return VMSTATUS_OK;
    // A bool beside an int32 or int64 ends here; bools combine only with bools and, except for
    // xor, with doubles.
    default:
        return VMSTATUS_UNSUPPORTED;
    }
}

enum class Shift { Left, Right };

// The count is masked to the width; a left shift is logical, a right shift arithmetic, and with
// clearSign the result's top bit is cleared.
template <Shift direction>
int32_t Shift32(int32_t value, int64_t count, bool clearSign)
{
    // A count of 33 shifts by 1 and a count of -1 by 31. The mask also keeps the shift defined,
    // since C++ gives no meaning to a count of 32 or more.
    const uint32_t bits = static_cast<uint32_t>(count) & 31u;
    if constexpr (direction == Shift::Left) {
        // Shifting as unsigned lets bits move into or past the sign bit without signed overflow: 1
        // shifted by 31 gives the lowest int32.
        return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
    } else {
        const int32_t shifted = value >> bits;
        // Clearing one bit is not a logical shift: -8 shifted by 2 is 0xFFFFFFFE and becomes
        // 0x7FFFFFFE, where a logical shift would give 0x3FFFFFFE. A count of 0 still clears the
        // bit.
        return clearSign ? static_cast<int32_t>(static_cast<uint32_t>(shifted) & 0x7FFFFFFFu) : shifted;
    }
}

template <Shift direction>
int64_t Shift64(int64_t value, int64_t count, bool clearSign)
{
    const uint32_t bits = static_cast<uint32_t>(count) & 63u;
    if constexpr (direction == Shift::Left) {
        return static_cast<int64_t>(static_cast<uint64_t>(value) << bits);
    } else {
        const int64_t shifted = value >> bits;
        return clearSign ? static_cast<int64_t>(static_cast<uint64_t>(shifted) & 0x7FFFFFFFFFFFFFFFull) : shifted;
    }
}

template <Shift direction>
VMOperatorStatus ComputeShift(VMOperand& left, VMOperand& right, uint32_t word, Result* result)
{
    // The flag bit of the word matters to shr alone; for shl this is false whatever the word
    // holds.
    const bool clearSign = direction == Shift::Right && (word & VMI_SHR_CLEAR_SIGN) != 0;
    switch (VMPair(left.type, right.type)) {
    // The left operand sets the width: an int32 1 shifted left by 32.0 has its count masked to 0
    // and gives 1.0, while a double 1.0 in the case below is shifted in 64 bits and gives
    // 4294967296.0.
    case VMPair(VMOPERAND_INT32, VMOPERAND_REAL):
        *result = Result::Real(Shift32<direction>(left.i32, Real_ToInt32Truncated(right.real), clearSign));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_REAL, VMOPERAND_REAL):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT32):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT64):
    case VMPair(VMOPERAND_INT64, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Shift64<direction>(Truncated(left), Truncated(right), clearSign)));
        return VMSTATUS_OK;
    // One int64 on either side makes the shift 64 bits wide, so an int32 1 shifted left by an
    // int64 40 gives 2^40, and clearSign acts on bit 63.
    case VMPair(VMOPERAND_INT32, VMOPERAND_INT64):
    case VMPair(VMOPERAND_INT64, VMOPERAND_INT32):
    case VMPair(VMOPERAND_INT64, VMOPERAND_INT64):
        *result = Result::Int64(Shift64<direction>(left.AsInt64(), right.AsInt64(), clearSign));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT32, VMOPERAND_INT32):
        *result = Result::Int32(Shift32<direction>(left.i32, right.i32, clearSign));
        return VMSTATUS_OK;
    default:
        return VMSTATUS_UNSUPPORTED;
    }
}

// Supplies VM_RunUnaryOperator with one function for each operand type.
struct Complement {
    // 5.7 is cut to 5 and gives -6.0.
    static double Real(double x) { return static_cast<double>(~Real_ToInt64Truncated(x)); }
    // Goes through 32 bits, unlike the double version, which goes through 64.
    static float Float(float x) { return static_cast<float>(~Real_ToInt32Truncated(x)); }
    static int32_t Int32(int32_t x) { return ~x; }
    static int64_t Int64(int64_t x) { return ~x; }
    // A bitwise complement would turn 1 into -2, which still counts as true, so the value is
    // compared with zero.
    static int32_t Bool(int32_t x) { return x == 0 ? 1 : 0; }
};

}  // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeBitwise<BitOp::And>>(word, stackPointer, frame, kAndRule);
}

uint8_t* DoOr(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeBitwise<BitOp::Or>>(word, stackPointer, frame, kOrRule);
}

uint8_t* DoXor(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeBitwise<BitOp::Xor>>(word, stackPointer, frame, kXorRule);
}

uint8_t* DoShl(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeShift<Shift::Left>>(word, stackPointer, frame, kShlRule);
}

uint8_t* DoShr(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeShift<Shift::Right>>(word, stackPointer, frame, kShrRule);
}

uint8_t* DoNot(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunUnaryOperator<Complement>(word, stackPointer, frame, VMOPERATOR_NOT);
}
