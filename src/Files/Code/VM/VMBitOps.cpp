// The bit instructions: the rules of and, or, xor, shl, shr and not.
#include "Files/Code/VM/VMBitOps.h"

#include "Files/Code/VM/VMBinaryOperator.h"
#include "Files/Code/VM/VMUnaryOperator.h"
#include "Files/Code/Value/IntegerMath.h"

namespace {

using Result = VMOperatorResult;

constexpr VMOperatorTexts kAndTexts = {
    {nullptr, "DoAnd :1: illegal pointer use", "DoAnd :1: undefined value", "DoAnd :1: illegal array use",
     "DoAnd :1: Malformed variable", "DoAnd :1: Malformed variable", nullptr, nullptr},
    {nullptr, "DoAnd :2: illegal pointer use", "DoAnd :2: undefined value", "DoAnd :2: illegal array use",
     "DoAnd :2: Malformed variable", "DoAnd :2: Malformed variable", nullptr, nullptr},
    "DoAnd :: Execution Error",
    "DoAnd :: Execution Engine - Cannot operate on string type",
    "DoAnd :: Execution Engine - Cannot operate on string type",
    nullptr,
};

constexpr VMOperatorTexts kOrTexts = {
    {nullptr, "DoOr :1: illegal pointer use", "DoOr :1: undefined value", "DoOr :1: illegal array use",
     "DoOr :1: Malformed variable", "DoOr :1: Malformed variable", nullptr, nullptr},
    {nullptr, "DoOr :2: illegal pointer use", "DoOr :2: undefined value", "DoOr :2: illegal array use",
     "DoOr :2: Malformed variable", "DoOr :2: Malformed variable", nullptr, nullptr},
    "DoOr :: Execution Error",
    "DoOr :: Execution Engine - Cannot operate on string type",
    "DoOr :: Execution Engine - Cannot operate on string type",
    nullptr,
};

constexpr VMOperatorTexts kXorTexts = {
    {nullptr, "DoXor :1: illegal pointer use", "DoXor :1: undefined value", "DoXor :1: illegal array use",
     "DoXor :1: Malformed variable", "DoXor :1: Malformed variable", nullptr, nullptr},
    {nullptr, "DoXor :2: illegal pointer use", "DoXor :2: undefined value", "DoXor :2: illegal array use",
     "DoXor :2: Malformed variable", "DoXor :2: Malformed variable", nullptr, nullptr},
    "DoXor :: Execution Error",
    "DoXor :: Execution Engine - Cannot operate on string type",
    "DoXor :: Execution Engine - Cannot operate on string type",
    nullptr,
};

// shl names no number for its first operand.
constexpr VMOperatorTexts kShlTexts = {
    {nullptr, "DoShl :: illegal pointer use", "DoShl :: undefined value", "DoShl :: illegal array use",
     "DoShl :: Malformed variable", "DoShl :: Malformed variable", nullptr, nullptr},
    {nullptr, "DoShl :2: illegal pointer use", "DoShl :2: undefined value", "DoShl :2: illegal array use",
     "DoShl :2: Malformed variable", "DoShl :2: Malformed variable", nullptr, nullptr},
    "DoShl :: Execution Error",
    "DoShl :: Execution Engine - Cannot operate on string type",
    "DoShl :: Execution Engine - Cannot operate on string type",
    nullptr,
};

constexpr VMOperatorTexts kShrTexts = {
    {nullptr, "DoShr :1: illegal pointer use", "DoShr :1: undefined value", "DoShr :1: illegal array use",
     "DoShr :1: Malformed variable", "DoShr :1: Malformed variable", nullptr, nullptr},
    {nullptr, "DoShr :2: illegal pointer use", "DoShr :2: undefined value", "DoShr :2: illegal array use",
     "DoShr :2: Malformed variable", "DoShr :2: Malformed variable", nullptr, nullptr},
    "DoShr :: Execution Error",
    "DoShr :: Execution Engine - Cannot operate on string type",
    "DoShr :: Execution Engine - Cannot operate on string type",
    nullptr,
};

// not reports every unusable kind but an array as malformed.
constexpr VMOperatorTexts kNotTexts = {
    {nullptr, "DoNot :: Malformed variable", "DoNot :: Malformed variable", "DoNot :: illegal array use",
     "DoNot :: Malformed variable", "DoNot :: Malformed variable", nullptr, nullptr},
    {},
    nullptr,
    "DoNot :: Execution Engine - Cannot operate on string type",
    "DoNot :: Execution Engine - Cannot operate on string type",
    nullptr,
};

constexpr VMBinaryRule kAndRule = {&kAndTexts, true, true};
constexpr VMBinaryRule kOrRule = {&kOrTexts, true, true};
constexpr VMBinaryRule kXorRule = {&kXorTexts, true, true};
constexpr VMBinaryRule kShlRule = {&kShlTexts, true, false};
constexpr VMBinaryRule kShrRule = {&kShrTexts, true, false};

enum class BitOp { And, Or, Xor };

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
    if constexpr (op == BitOp::Or) {
        return value == 1 ? 1 : 0;
    } else {
        return value;
    }
}

template <BitOp op>
VMOperatorStatus ComputeBitwise(VMOperand& left, VMOperand& right, uint32_t, Result* result)
{
    switch (VMPair(left.type, right.type)) {
    case VMPair(VMOPERAND_REAL, VMOPERAND_REAL):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT32):
    case VMPair(VMOPERAND_INT32, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Combine<op>(Truncated(left), Truncated(right))));
        return VMSTATUS_OK;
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
    const uint32_t bits = static_cast<uint32_t>(count) & 31u;
    if constexpr (direction == Shift::Left) {
        return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
    } else {
        const int32_t shifted = value >> bits;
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
    const bool clearSign = direction == Shift::Right && (word & VMI_SHR_CLEAR_SIGN) != 0;
    switch (VMPair(left.type, right.type)) {
    case VMPair(VMOPERAND_INT32, VMOPERAND_REAL):
        *result = Result::Real(Shift32<direction>(left.i32, Real_ToInt32Truncated(right.real), clearSign));
        return VMSTATUS_OK;
    case VMPair(VMOPERAND_REAL, VMOPERAND_REAL):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT32):
    case VMPair(VMOPERAND_REAL, VMOPERAND_INT64):
    case VMPair(VMOPERAND_INT64, VMOPERAND_REAL):
        *result = Result::Real(static_cast<double>(Shift64<direction>(Truncated(left), Truncated(right), clearSign)));
        return VMSTATUS_OK;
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

struct Complement {
    static double Real(double x) { return static_cast<double>(~Real_ToInt64Truncated(x)); }
    static float Float(float x) { return static_cast<float>(~Real_ToInt32Truncated(x)); }
    static int32_t Int32(int32_t x) { return ~x; }
    static int64_t Int64(int64_t x) { return ~x; }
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
    return VM_RunUnaryOperator<Complement>(word, stackPointer, frame, kNotTexts);
}
