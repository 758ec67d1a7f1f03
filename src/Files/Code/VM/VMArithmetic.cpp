// The arithmetic instructions: the rules of add, sub, mul, div, rem, mod and neg, and the handler registration.
#include "Files/Code/VM/VMArithmetic.h"

#include <cmath>
#include <functional>

#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMBitOps.h"
#include "Files/Code/VM/VMUnaryOperator.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"

namespace {

using Result = VMOperatorResult;

// A double divisor of mod closer to zero than this counts as zero: the remainder of a division by
// such a number is noise, so it is refused like an integer division by zero.
constexpr double kModuloZeroTolerance = 1e-10;

// Add keeps its strings as they are, because ComputeAdd chooses its rule by the operand types:
// read as doubles first, "ab" + "cd" would fail to parse instead of being joined.
constexpr VMBinaryRule kAddRule = {VMOPERATOR_ADD, false, false};
// Strings are read as doubles before ComputeSub runs, so it needs no string rule: "7" - 2 is
// computed as 7.0 - 2 and gives the double 5. A string that does not parse is reported before any
// computation.
constexpr VMBinaryRule kSubRule = {VMOPERATOR_SUB, true, false};
// Mul keeps its strings too, since a right-hand string is the text to repeat, not a number.
constexpr VMBinaryRule kMulRule = {VMOPERATOR_MUL, false, false};
constexpr VMBinaryRule kDivRule = {VMOPERATOR_DIV, true, false};
// With strings read as doubles, "7" rem "2" takes the double by double case of ComputeRem.
constexpr VMBinaryRule kRemRule = {VMOPERATOR_REM, true, false};
constexpr VMBinaryRule kModRule = {VMOPERATOR_MOD, true, false};

// How a pair of numbers is computed: in double when a double takes part, else in 32 bits for two
// int32 and in 64 bits when an int64 takes part. Bools and floats have no number rule here.
enum NumberPair { PAIR_NONE, PAIR_REAL, PAIR_INT32, PAIR_INT64 };

// Strings are left out as well, so an operator with a string rule must try it before it falls back
// on the number pairs.
constexpr bool IsNumber(uint8_t type)
{
    return type == VMOPERAND_REAL || type == VMOPERAND_INT32 || type == VMOPERAND_INT64;
}

// Picks the common form both operands are brought to. The order of the tests matters: a double is
// looked for first, so int64 with double is PAIR_REAL, and only then does the integer width
// decide, so int32 with int64 is PAIR_INT64.
NumberPair ClassifyNumbers(const VMOperand& left, const VMOperand& right)
{
    if (!IsNumber(left.type) || !IsNumber(right.type)) {
        return PAIR_NONE;
    }
    // An int64 operand is converted to double here, so magnitudes above 2^53 can lose their low
    // digits.
    if (left.type == VMOPERAND_REAL || right.type == VMOPERAND_REAL) {
        return PAIR_REAL;
    }
    return left.type == VMOPERAND_INT32 && right.type == VMOPERAND_INT32 ? PAIR_INT32 : PAIR_INT64;
}

// A pair of numbers through the operator's double, wrapping 32-bit and wrapping 64-bit forms.
template <typename RealOp, int32_t (*int32Op)(int32_t, int32_t), int64_t (*int64Op)(int64_t, int64_t)>
VMOperatorStatus ComputeNumbers(const VMOperand& left, const VMOperand& right, Result* result)
{
    switch (ClassifyNumbers(left, right)) {
    case PAIR_REAL:
        *result = Result::Real(RealOp{}(left.AsReal(), right.AsReal()));
        return VMSTATUS_OK;
    case PAIR_INT32:
        *result = Result::Int32(int32Op(left.i32, right.i32));
        return VMSTATUS_OK;
    case PAIR_INT64:
        *result = Result::Int64(int64Op(left.AsInt64(), right.AsInt64()));
        return VMSTATUS_OK;
    // The result is left unwritten; VM_RunBinaryOperator reports the unsupported pair and does not
    // read it.
    default:
        return VMSTATUS_UNSUPPORTED;
    }
}

// The low 32 bits of a 64-bit integer.
int32_t LowWord(int64_t value)
{
    // Going through unsigned types drops the high half without a signed overflow: 4294967301 (2^32
    // + 5) becomes 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A string concatenation: the left operand's reference goes into the concatenation, which lets it go.
RefString* Concatenate(VMOperand& left, const VMOperand& right)
{
    RValue joined{};
    joined.str = left.TakeString();
    joined.kind = KIND_STRING;
    RValue tail{};
    // The tail only borrows the right operand's string. That operand keeps its reference, and
    // VM_RunBinaryOperator releases it after the computation.
    tail.str = right.text;
    tail.kind = KIND_STRING;
    RValue_Concat(&joined, &tail);
    return joined.str;
}

// The string rules are tried first and the plain number pairs last. The side matters: a number on
// the left turns a right-hand string into a number, while a string on the left accepts only
// another string, so "3" + 1 ends as unsupported.
VMOperatorStatus ComputeAdd(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    bool failed = false;
    switch (VMPair(left.type, right.type)) {
    case VMPair(VMOPERAND_REAL, VMOPERAND_STRING): {
        // The parsed number loses its fraction before it is added, while the left side keeps its
        // own: 1.5 + "2.7" gives 1.5 + 2 = 3.5.
        const double parsed = String_ToReal(right.Text(), true, &failed);
        *result = Result::Real(left.real + Real_ToInt32Truncated(parsed));
        return VMSTATUS_OK;
    }
    case VMPair(VMOPERAND_INT32, VMOPERAND_STRING): {
        // The string is read in 64 bits and cut to its low word, so the sum stays an int32: 1 +
        // "4294967301" adds 5 and gives 6.
        const int64_t parsed = String_ToInt64(right.Text(), true, &failed);
        *result = Result::Int32(Int32_WrapAdd(left.i32, LowWord(parsed)));
        return VMSTATUS_OK;
    }
    case VMPair(VMOPERAND_INT64, VMOPERAND_STRING): {
        // Nothing is cut here: the 64-bit value is added whole, and the sum wraps in 64 bits.
        const int64_t parsed = String_ToInt64(right.Text(), true, &failed);
        *result = Result::Int64(Int64_WrapAdd(left.i64, parsed));
        return VMSTATUS_OK;
    }
    case VMPair(VMOPERAND_STRING, VMOPERAND_STRING):
        *result = Result::String(Concatenate(left, right));
        return VMSTATUS_OK;
    default:
        break;
    }
    return ComputeNumbers<std::plus<double>, Int32_WrapAdd, Int64_WrapAdd>(left, right, result);
}

VMOperatorStatus ComputeSub(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    // Only number pairs have a rule here; kSubRule has already turned strings into doubles.
    return ComputeNumbers<std::minus<double>, Int32_WrapSubtract, Int64_WrapSubtract>(left, right, result);
}

// Repetition needs the count on the left and the text on the right. "ab" * 3, or an int64 count,
// matches neither string case and ends as unsupported in ComputeNumbers.
VMOperatorStatus ComputeMul(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    switch (VMPair(left.type, right.type)) {
    // A double count is truncated first: 2.9 * "ab" gives "abab".
    case VMPair(VMOPERAND_REAL, VMOPERAND_STRING):
        *result = Result::String(RefString_CreateRepeated(right.Text(), right.TextLength(), Real_ToInt32Truncated(left.real)));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT32, VMOPERAND_STRING):
        *result = Result::String(RefString_CreateRepeated(right.Text(), right.TextLength(), left.i32));
        return VMSTATUS_OK;
    default:
        break;
    }
    return ComputeNumbers<std::multiplies<double>, Int32_WrapMultiply, Int64_WrapMultiply>(left, right, result);
}

// The pair decides what a zero divisor means. Two integers report a fault, but one double on
// either side moves the division to doubles, so 1.0 / 0 is infinity while 1 / 0 is an error.
VMOperatorStatus ComputeDiv(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    switch (ClassifyNumbers(left, right)) {
    case PAIR_REAL:
        // A zero divisor gives an infinity or NaN, as doubles do.
        *result = Result::Real(left.AsReal() / right.AsReal());
        return VMSTATUS_OK;
    case PAIR_INT32:
        // This test must come before Int32_Divide, as an integer division by zero has no result in
        // C++. The 64-bit case below needs its own test for the same reason.
        if (right.i32 == 0) {
            return VMSTATUS_DIVIDE_BY_ZERO;
        }
        *result = Result::Int32(Int32_Divide(left.i32, right.i32));
        return VMSTATUS_OK;
    case PAIR_INT64:
        if (right.AsInt64() == 0) {
            return VMSTATUS_DIVIDE_BY_ZERO;
        }
        *result = Result::Int64(Int64_Divide(left.AsInt64(), right.AsInt64()));
        return VMSTATUS_OK;
    default:
        return VMSTATUS_UNSUPPORTED;
    }
}

// rem truncates a double operand before dividing; a double divisor whose magnitude truncates to 0
// is a division by zero.
VMOperatorStatus ComputeRem(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    // fabs makes the test the same for both signs: 0.5 and -0.5 both truncate to 0 and are
    // refused, while 2.5 passes as 2. A left operand that is no number skips this test, so that
    // the pair is reported as unsupported rather than as a division by zero.
    if (right.type == VMOPERAND_REAL && Real_ToInt32Truncated(std::fabs(right.real)) == 0 &&
        IsNumber(left.type)) {
        return VMSTATUS_DIVIDE_BY_ZERO;
    }
    switch (VMPair(left.type, right.type)) {
    // Both sides are truncated before the division and the quotient goes back to a double: 7.9 rem
    // 2.5 is 7 / 2 = 3.0.
    case VMPair(VMOPERAND_REAL, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Int64_Divide(Real_ToInt64Truncated(left.real), Real_ToInt64Truncated(right.real))));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT32, VMOPERAND_REAL):
        *result = Result::Real(Int32_Divide(left.i32, Real_ToInt32Truncated(right.real)));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT64, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Int64_Divide(left.i64, Real_ToInt64Truncated(right.real))));
        return VMSTATUS_OK;
    default:
        break;
    }
    // Besides integer divisors, this catches a double divisor whose left operand is no number,
    // since no case above took it. AsInt64 below relies on an integer divisor.
    if (!IsNumber(left.type) || !IsNumber(right.type)) {
        return VMSTATUS_UNSUPPORTED;
    }
    // The divisor is an integer from here on.
    if (right.AsInt64() == 0) {
        return VMSTATUS_DIVIDE_BY_ZERO;
    }
    switch (VMPair(left.type, right.type)) {
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT32):
        *result = Result::Real(static_cast<double>(Int64_Divide(Real_ToInt64Truncated(left.real), right.i32)));
        return VMSTATUS_OK;
    // Unlike the other pairs with a double, this one yields an int64 result: 7.9 rem an int64 2 is
    // the integer 3. The slot pushed still follows the declared types.
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT64):
        *result = Result::Int64(Int64_Divide(Real_ToInt64Truncated(left.real), right.i64));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_INT32, VMOPERAND_INT32):
        *result = Result::Int32(Int32_Divide(left.i32, right.i32));
        return VMSTATUS_OK;
    // What is left are the integer pairs with at least one int64, so both sides are widened to 64
    // bits.
    default:
        *result = Result::Int64(Int64_Divide(left.AsInt64(), right.AsInt64()));
        return VMSTATUS_OK;
    }
}

// The remainder is taken in the form ClassifyNumbers picks, after one zero test that covers all
// pairs. 5.5 mod 2 is PAIR_REAL and gives fmod(5.5, 2.0) = 1.5.
VMOperatorStatus ComputeMod(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    const NumberPair pair = ClassifyNumbers(left, right);
    if (pair == PAIR_NONE) {
        return VMSTATUS_UNSUPPORTED;
    }
    // The test follows the divisor's own type, not the pair: 5 mod 1e-11 is refused through the
    // tolerance, and 5.5 mod an integer 0 through the exact comparison, before fmod could return
    // NaN.
    const bool zero = right.type == VMOPERAND_REAL ? std::fabs(right.real) < kModuloZeroTolerance : right.AsInt64() == 0;
    if (zero) {
        return VMSTATUS_DIVIDE_BY_ZERO;
    }
    switch (pair) {
    case PAIR_REAL:
        *result = Result::Real(std::fmod(left.AsReal(), right.AsReal()));
        return VMSTATUS_OK;
    case PAIR_INT32:
        *result = Result::Int32(Int32_Remainder(left.i32, right.i32));
        return VMSTATUS_OK;
    // Only PAIR_INT64 reaches this, because PAIR_NONE has returned above.
    default:
        *result = Result::Int64(Int64_Remainder(left.AsInt64(), right.AsInt64()));
        return VMSTATUS_OK;
    }
}

// The general courses are kept out of line, so that the handlers' number paths stay small.
[[gnu::noinline]] uint8_t* AddGeneral(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeAdd>(word, stackPointer, frame, kAddRule);
}

[[gnu::noinline]] uint8_t* SubGeneral(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeSub>(word, stackPointer, frame, kSubRule);
}

[[gnu::noinline]] uint8_t* MulGeneral(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeMul>(word, stackPointer, frame, kMulRule);
}

[[gnu::noinline]] uint8_t* DivGeneral(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeDiv>(word, stackPointer, frame, kDivRule);
}

// One negation for each operand form, called by VM_RunUnaryOperator. The integer forms subtract
// from 0 with wrapping because -x overflows for the smallest value: negating -2147483648 in 32
// bits gives -2147483648 again.
struct Negate {
    static double Real(double x) { return -x; }
    static float Float(float x) { return -x; }
    static int32_t Int32(int32_t x) { return Int32_WrapSubtract(0, x); }
    static int64_t Int64(int64_t x) { return Int64_WrapSubtract(0, x); }
    // A bool is negated as an integer, so 1 becomes -1 and not a bool again.
    static int32_t Bool(int32_t x) { return Int32_WrapSubtract(0, x); }
};

}  // namespace

// Tries the number path first. A null return means that nothing was popped or written, so
// AddGeneral can read the same slots again from the unchanged stack pointer. DoSub, DoMul and
// DoDiv work in the same way.
uint8_t* DoAdd(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if (uint8_t* done = VM_FastArithmetic<VMFastAdd>(word, stackPointer)) {
        return done;
    }
    return AddGeneral(word, stackPointer, frame);
}

uint8_t* DoSub(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if (uint8_t* done = VM_FastArithmetic<VMFastSubtract>(word, stackPointer)) {
        return done;
    }
    return SubGeneral(word, stackPointer, frame);
}

uint8_t* DoMul(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if (uint8_t* done = VM_FastArithmetic<VMFastMultiply>(word, stackPointer)) {
        return done;
    }
    return MulGeneral(word, stackPointer, frame);
}

uint8_t* DoDiv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    // A null can also mean two int32 operands with a zero divisor: VMFastDivide declines them, and
    // DivGeneral reads them again and reports the fault. A double zero divisor is finished here
    // with an infinity or NaN.
    if (uint8_t* done = VM_FastArithmetic<VMFastDivide>(word, stackPointer)) {
        return done;
    }
    return DivGeneral(word, stackPointer, frame);
}

uint8_t* DoRem(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    // There is no fast path for rem or mod, so each pair goes through the general course with its
    // zero test.
    return VM_RunBinaryOperator<&ComputeRem>(word, stackPointer, frame, kRemRule);
}

uint8_t* DoMod(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunBinaryOperator<&ComputeMod>(word, stackPointer, frame, kModRule);
}

uint8_t* DoNeg(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    return VM_RunUnaryOperator<Negate>(word, stackPointer, frame, VMOPERATOR_NEG);
}

// Ties each handler id to its function. An id and its function must stay paired, since the table
// entry alone decides which rule an instruction runs.
void VM_RegisterArithmeticHandlers()
{
    VM_RegisterHandler(VMH_ADD, &DoAdd);
    VM_RegisterHandler(VMH_SUB, &DoSub);
    VM_RegisterHandler(VMH_MUL, &DoMul);
    VM_RegisterHandler(VMH_DIV, &DoDiv);
    VM_RegisterHandler(VMH_REM, &DoRem);
    VM_RegisterHandler(VMH_MOD, &DoMod);
    VM_RegisterHandler(VMH_NEG, &DoNeg);
    // The bit instructions are installed here as well, so this one call covers both operator
    // groups.
    VM_RegisterHandler(VMH_AND, &DoAnd);
    VM_RegisterHandler(VMH_OR, &DoOr);
    VM_RegisterHandler(VMH_XOR, &DoXor);
    VM_RegisterHandler(VMH_SHL, &DoShl);
    VM_RegisterHandler(VMH_SHR, &DoShr);
    VM_RegisterHandler(VMH_NOT, &DoNot);
}
