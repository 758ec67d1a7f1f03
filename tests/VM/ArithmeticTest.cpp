// The arithmetic and bit instructions over every operand type pair, run through both loops.
#include "VM/OperatorTestSupport.h"

#include "Files/Code/Value/RefString.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The edges of both integer types. The tables use them where C++ itself leaves the result
// undefined, such as signed overflow or the minimum divided by -1, but the instructions must give
// a fixed result.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// One binary case. The left operand is pushed first and the right one lies on top, which matters
// for the error texts: ":1:" names the top, so the right side, and ":2:" the left. The argument is
// the instruction's extra operand, empty except in some shift rows.
struct Row {
    const char* op;
    const char* argument;
    Operand left;
    Operand right;
    Expected expected;
};

struct UnaryRow {
    Operand operand;
    Expected expected;
};

// Turns tables into programs: every row becomes a small piece of byte code that pushes its
// operands, runs one instruction and returns the result for comparison. The table's order has no
// meaning, as each row stands alone.
class ArithmeticTest : public OperatorTest {
protected:
    void Rows(std::initializer_list<Row> rows)
    {
        for (const Row& row : rows) {
            CheckBinary(row.op, row.argument, row.left, row.right, row.expected);
        }
    }

    // neg or not of each operand; the result is returned with the operand's type (a variable, or
    // the value a string slot becomes, as 'v'), else with the expectation's slot type.
    void UnaryRows(const char* op, std::initializer_list<UnaryRow> rows)
    {
        for (const UnaryRow& row : rows) {
            // Picks the return type. Negating the string slot "2.5" leaves a full value, so it
            // returns as 'v', whereas a bool slot holding 1 becomes the int32 -1 and returns with
            // the slot type of the expectation.
            const bool value = IsVariable(row.operand) || row.operand.form == Form::String;
            const std::string instruction = std::string(op) + "." + Suffix(row.operand) + "." + Suffix(row.operand);
            // The row number in the label comes from the element's address. This works because the
            // loop binds a reference to the list's own element and not a copy.
            Check(instruction + " row " + std::to_string(&row - rows.begin()), Push(row.operand) + instruction + "\n",
                  value ? 'v' : row.expected.slotType, row.expected);
            ForgetRow();
        }
    }
};

// The conversion error for "x", the text the tables use as one that is no number. Where an
// instruction gives up after it, the row lists this text first and the instruction's own error
// second.
const char* const kFloatText = "unable to convert string \"x\" to float";

// The result type follows the wider side: a double on either side gives a double, otherwise an
// int64 on either side gives an int64, and only two int32 stay int32. Variables follow the same
// order by the kind they hold, and a bool variable counts as a double.
TEST_F(ArithmeticTest, AddNumbersWidenToTheWiderSide)
{
    // Integer sums wrap instead of failing: 2147483647 + 1 gives -2147483648. A narrower integer
    // is widened with its sign, so -1 added to 2^40 gives 2^40 - 1 and not a sum with 4294967295.
    Rows({
        {"add", "", Dbl(1.5), Dbl(2.25), Real(3.75)},
        {"add", "", Dbl(0.5), I32(2), Real(2.5)},
        {"add", "", I32(2), Dbl(0.5), Real(2.5)},
        {"add", "", Dbl(0.5), I64(10), Real(10.5)},
        {"add", "", I64(10), Dbl(0.5), Real(10.5)},
        {"add", "", I32(2), I32(3), Int32(5)},
        {"add", "", I32(kInt32Max), I32(1), Int32(kInt32Min)},
        {"add", "", I32(-1), I64(int64_t{1} << 40), Int64((int64_t{1} << 40) - 1)},
        {"add", "", I64(int64_t{1} << 40), I32(-1), Int64((int64_t{1} << 40) - 1)},
        {"add", "", I64(kInt64Max), I64(1), Int64(kInt64Min)},
        {"add", "", VI32(2), VI32(3), Int32(5)},
        {"add", "", VI32(2), VNum(0.5), Real(2.5)},
        {"add", "", VI64(2), VI32(3), Int64(5)},
        {"add", "", VBool(true), VNum(1), Real(2)},
        {"add", "", I32(2), VI64(3), Int64(5)},
        {"add", "", Dbl(1), VI32(3), Real(4)},
        {"add", "", Dbl(kInfinity), Dbl(-kInfinity), Real(kNaN)},
    });
}

// The sides are not treated alike. A string on the right of a number is converted, two strings are
// joined, and a string on the left of a number is an error, so "2" + 1 faults although 1 + "2"
// works.
TEST_F(ArithmeticTest, AddReadsARightHandStringAsANumberAndConcatenatesStrings)
{
    // Worked through: "2.9" becomes 2, so 1 + "2.9" is 3, and 0x100000010 is 2^32 + 16, whose low
    // 32 bits are 16, so adding 1 gives 17. For "x" the error is raised but the addition goes on
    // with 0, leaving the left side as the result.
    Rows({
        // The text is read as a double and truncated before it is added.
        {"add", "", Dbl(1), Str("2.9"), Real(3)},
        {"add", "", VNum(1), VStr("2.9"), Real(3)},
        {"add", "", Dbl(1), Str("x"), Real(1).Raising({kFloatText})},
        // Beside an integer it is read as an int64; an int32 takes its low 32 bits (an 8-byte slot).
        {"add", "", I32(1), Str("0x100000010"), Int32(17).Bytes(8)},
        {"add", "", I32(1), Str("x"), Int32(1).Bytes(8).Raising({"unable to convert string \"x\" to int64"})},
        {"add", "", I64(5), Str("0b111"), Int64(12)},
        {"add", "", Str("ab"), Str("cd"), Text("abcd")},
        {"add", "", VStr("ab"), Str("cd"), Text("abcd")},
        {"add", "", Str("ab"), VStr(""), Text("ab")},
        {"add", "", VStr("ab"), VStr("cd"), Text("abcd")},
        {"add", "", Str("2"), Dbl(1), Fault({"DoAdd :: Execution Error"})},
        {"add", "", VStr("2"), VI32(1), Fault({"DoAdd :: Execution Error"})},
        {"add", "", Str("2"), I64(1), Fault({"DoAdd :: Execution Error"})},
    });
}

// Two sorts of refusal. A variable of a kind that cannot be added is named by its position, while
// a pair of declared slot types without a rule, such as two bools or two floats, gets the general
// execution error without a position.
TEST_F(ArithmeticTest, AddRefusesKindsAndTypesWithoutARule)
{
    Rows({
        {"add", "", VNum(1), VUndefined(), Fault({"DoAdd :1: undefined value"})},
        {"add", "", VUndefined(), VNum(1), Fault({"DoAdd :2: undefined value"})},
        // Of two faulty operands only the first (the top) is reported: the frame has ended.
        {"add", "", VUndefined(), VUndefined(), Fault({"DoAdd :1: undefined value"})},
        {"add", "", VNum(1), Shared(ARRAY_A), Fault({"DoAdd :1: illegal array use"})},
        {"add", "", Shared(ARRAY_A), I32(1), Fault({"DoAdd :2: illegal array use"})},
        {"add", "", Shared(POINTER_LOW), VNum(1), Fault({"DoAdd :2: illegal pointer use"})},
        {"add", "", VNum(1), Shared(POINTER_LOW), Fault({"DoAdd :1: illegal pointer use"})},
        {"add", "", VNum(1), VNull(), Fault({"DoAdd :1: Malformed variable"})},
        {"add", "", Shared(STRUCT_A), VNum(1), Fault({"DoAdd :2: Malformed variable"})},
        {"add", "", VNum(1), VRef(2), Fault({"DoAdd :1: Malformed variable"})},
        {"add", "", VNum(1), VUnset(), Fault({"DoAdd :1: Malformed variable"})},
        {"add", "", Bool(1), Bool(1), Fault({"DoAdd :: Execution Error"})},
        {"add", "", Flt(1), Flt(2), Fault({"DoAdd :: Execution Error"})},
        {"add", "", Dbl(1), Bool(1), Fault({"DoAdd :: Execution Error"})},
    });
}

// Unlike add, sub accepts a string on either side and always works on it as a double without
// truncating, so even "10" minus the int32 4 is the double 6. A text that is no number ends the
// instruction with a second error instead of counting as 0.
TEST_F(ArithmeticTest, SubReadsStringsAsDoubles)
{
    // int32 differences wrap as sums do: -2147483648 - 1 gives 2147483647. The error for two bools
    // has no space after DoSub, unlike the other texts, and has to be kept exactly so.
    Rows({
        {"sub", "", Dbl(5), I32(2), Real(3)},
        {"sub", "", I64(5), Dbl(0.5), Real(4.5)},
        {"sub", "", I32(5), I32(7), Int32(-2)},
        {"sub", "", I32(kInt32Min), I32(1), Int32(kInt32Max)},
        {"sub", "", I64(5), I32(7), Int64(-2)},
        {"sub", "", I32(5), I64(7), Int64(-2)},
        {"sub", "", VI32(5), VI32(7), Int32(-2)},
        // A declared string counts as a double: the slot is 8 bytes.
        {"sub", "", Str("10"), I32(4), Real(6)},
        {"sub", "", I32(10), Str("0x4"), Real(6)},
        {"sub", "", VStr("10"), VNum(4), Real(6)},
        {"sub", "", Str("x"), I32(4), Fault({kFloatText, "DoSub :: Execution Engine - Cannot operate on string type"})},
        {"sub", "", VNum(4), VStr("x"), Fault({kFloatText, "DoSub :: Execution Engine - Cannot operate on string type"})},
        {"sub", "", Bool(1), Bool(0), Fault({"DoSub:: Execution Error"})},
        {"sub", "", VUndefined(), VNum(1), Fault({"DoSub :2: undefined value"})},
        {"sub", "", VNum(1), Shared(ARRAY_A), Fault({"DoSub :1: illegal array use"})},
        {"sub", "", VNum(1), Shared(POINTER_LOW), Fault({"DoSub :1: illegal pointer use"})},
        {"sub", "", VNull(), VNum(1), Fault({"DoSub :2: Malformed variable"})},
    });
}

// A string on the right is repeated as often as the left number says, the count being truncated
// first: 2.9 gives two copies, and 0 or a negative count gives the empty text. An int64 count and
// a string on the left are refused.
TEST_F(ArithmeticTest, MulMultipliesNumbersAndRepeatsARightHandString)
{
    // Products keep the low bits of their type: 0x10000 * 0x10000 is 2^32, which is 0 as int32,
    // and 2^62 * 4 is 2^64, which is 0 as int64. The errors for variables carry no instruction
    // name or position here, and an array is reported differently on each side.
    Rows({
        {"mul", "", I32(6), I32(7), Int32(42)},
        {"mul", "", Dbl(1.5), I32(2), Real(3)},
        {"mul", "", I64(int64_t{1} << 62), I32(4), Int64(0)},
        {"mul", "", I32(0x10000), I32(0x10000), Int32(0)},
        {"mul", "", I32(3), Str("ab"), Text("ababab")},
        {"mul", "", Dbl(2.9), Str("ab"), Text("abab")},
        {"mul", "", I32(0), Str("ab"), Text("")},
        {"mul", "", I32(-2), Str("ab"), Text("")},
        {"mul", "", VNum(3), VStr("ab"), Text("ababab")},
        {"mul", "", VI32(2), Str("xy"), Text("xyxy")},
        {"mul", "", Str("ab"), I32(3), Fault({"DoMul :: Execution Error"})},
        {"mul", "", I64(2), Str("ab"), Fault({"DoMul :: Execution Error"})},
        {"mul", "", Str("2"), Str("3"), Fault({"DoMul :: Execution Error"})},
        {"mul", "", VNum(2), Shared(ARRAY_A), Fault({"illegal array use"})},
        {"mul", "", Shared(ARRAY_A), VNum(2), Fault({"Variable is malformed"})},
        {"mul", "", VNum(2), VUndefined(), Fault({"undefined value"})},
        {"mul", "", Shared(POINTER_LOW), VNum(2), Fault({"illegal pointer use"})},
        {"mul", "", VNum(2), VNull(), Fault({"Variable is malformed"})},
    });
}

// Zero is an error only between two integers. As soon as one side is a double the other is
// converted too, so 1.0 / 0.0 is infinity and 0.0 divided by the int32 0 is NaN, without an error.
TEST_F(ArithmeticTest, DivDividesIntegersTowardZeroAndDoublesAsDoublesDo)
{
    // Integer quotients drop their fraction, so -7 / 2 is -3. The minimum divided by -1 has no
    // positive counterpart in its type and must give the minimum again; a plain machine division
    // would trap on some processors.
    Rows({
        {"div", "", I32(7), I32(2), Int32(3)},
        {"div", "", I32(-7), I32(2), Int32(-3)},
        {"div", "", Dbl(7), I32(2), Real(3.5)},
        {"div", "", I64(7), I32(2), Int64(3)},
        {"div", "", I32(kInt32Min), I32(-1), Int32(kInt32Min)},
        {"div", "", I64(kInt64Min), I64(-1), Int64(kInt64Min)},
        {"div", "", I32(1), I32(0), Fault({"DoDiv :: Divide by zero"})},
        {"div", "", I64(1), I32(0), Fault({"DoDiv :: Divide by zero"})},
        {"div", "", VI32(1), VI64(0), Fault({"DoDiv :: Divide by zero"})},
        {"div", "", Dbl(1), Dbl(0), Real(kInfinity)},
        {"div", "", Dbl(0), I32(0), Real(kNaN)},
        {"div", "", Str("9"), Dbl(2), Real(4.5)},
        {"div", "", VStr("9"), VI32(2), Real(4.5)},
        {"div", "", I32(1), Str("x"), Fault({kFloatText, "DoDiv :: Execution Engine - Cannot operate on string type"})},
        {"div", "", VNum(1), VStr("x"), Fault({kFloatText, "DoDiv :1: Execution Engine - Cannot operate on string type"})},
        {"div", "", VStr("x"), VNum(1), Fault({kFloatText, "DoDiv :: Execution Engine - Cannot operate on string type"})},
        {"div", "", VNum(1), VUndefined(), Fault({"DoDiv :1: undefined value"})},
        {"div", "", Shared(ARRAY_A), VNum(1), Fault({"DoDiv :2: illegal array use"})},
        {"div", "", Bool(1), I32(1), Fault({"DoDiv :: Execution Error"})},
    });
}

TEST_F(ArithmeticTest, RemIsTheTruncatedQuotient)
{
    // The result type depends on the order of the operands: a double by an int64 gives an int64,
    // but an int64 by a double gives a double. Integer pairs follow the wider side as in add.
    Rows({
        {"rem", "", Dbl(7.9), Dbl(2.5), Real(3)},
        {"rem", "", I32(7), Dbl(2.5), Real(3)},
        {"rem", "", Dbl(7.5), I32(2), Real(3)},
        {"rem", "", I64(7), Dbl(2.5), Real(3)},
        {"rem", "", Dbl(7.5), I64(2), Int64(3)},
        {"rem", "", I32(7), I32(2), Int32(3)},
        {"rem", "", I64(-7), I32(2), Int64(-3)},
        {"rem", "", I32(kInt32Min), I32(-1), Int32(kInt32Min)},
        {"rem", "", I64(kInt64Min), Dbl(-1), Real(static_cast<double>(kInt64Min))},
        // NaN truncates to the most negative int64; the quotient is defined, not a trap.
        {"rem", "", Dbl(kNaN), Dbl(2), Real(static_cast<double>(kInt64Min / 2))},
        {"rem", "", Dbl(5), Dbl(0.5), Fault({"DoRem :: Divide by zero"})},
        {"rem", "", I32(5), Dbl(-0.9), Fault({"DoRem :: Divide by zero"})},
        {"rem", "", I32(5), I32(0), Fault({"DoRem :: Divide by zero"})},
        {"rem", "", Dbl(5), I64(0), Fault({"DoRem :: Divide by zero"})},
        {"rem", "", Str("7"), I32(2), Real(3)},
        {"rem", "", VNum(1), VStr("x"), Fault({kFloatText, "DoRem :1: Execution Engine - Cannot operate on string type"})},
        {"rem", "", Str("x"), I32(2), Fault({kFloatText, "DoRem :: Execution Engine - Cannot operate on string type"})},
        {"rem", "", VNum(1), Shared(POINTER_LOW), Fault({"DoRem :1: illegal pointer use"})},
        {"rem", "", VUndefined(), VNum(1), Fault({"DoRem :2: undefined value"})},
        {"rem", "", Flt(1), I32(1), Fault({"DoRem :: Execution Error"})},
    });
}

// Doubles are not truncated here, so 7 mod 2.5 is 2, whereas rem would have divided by 2. The sign
// follows the left side: -7 mod 3 is -1. The minimum mod -1 is 0 and must not trap.
TEST_F(ArithmeticTest, ModIsTheRemainderWithTheSignOfTheLeftSide)
{
    // A double divisor close enough to zero counts as zero. The limit lies between the two rows
    // that probe it: 1e-11 is refused and 1e-9 is used. The expected value for 1e-9 is computed
    // with fmod, because 1e-9 has no exact double and the remainder depends on its rounding.
    Rows({
        {"mod", "", Dbl(-7), Dbl(3), Real(-1)},
        {"mod", "", Dbl(7.5), I32(2), Real(1.5)},
        {"mod", "", I32(7), Dbl(2.5), Real(2)},
        {"mod", "", I32(-7), I32(3), Int32(-1)},
        {"mod", "", I64(-7), I64(3), Int64(-1)},
        {"mod", "", I32(7), I64(4), Int64(3)},
        {"mod", "", I32(kInt32Min), I32(-1), Int32(0)},
        {"mod", "", I64(kInt64Min), I64(-1), Int64(0)},
        {"mod", "", Dbl(5), Dbl(1e-11), Fault({"DoMod :: Divide by zero"})},
        {"mod", "", I32(5), Dbl(0), Fault({"DoMod :: Divide by zero"})},
        {"mod", "", I32(5), I32(0), Fault({"DoMod :: Divide by zero"})},
        {"mod", "", Dbl(5), I64(0), Fault({"DoMod :: Divide by zero"})},
        {"mod", "", Dbl(5), Dbl(1e-9), Real(std::fmod(5.0, 1e-9))},
        {"mod", "", Str("7"), I32(4), Real(3)},
        {"mod", "", VStr("x"), VNum(4), Fault({kFloatText, "DoMod :: Execution Engine - Cannot operate on string type"})},
        {"mod", "", VNum(1), Shared(ARRAY_A), Fault({"DoMod :1: illegal array use"})},
        {"mod", "", Shared(POINTER_LOW), VNum(1), Fault({"DoMod :2: illegal pointer use"})},
        {"mod", "", Bool(1), Bool(1), Fault({"DoMod :: Execution Error"})},
    });
}

TEST_F(ArithmeticTest, AndOrXorTruncateDoublesAndCombineBools)
{
    // Two bools are combined by truth and not by bits: 1 and 2 give true though they share no bit.
    // Beside a double the rules part: and uses the bool's number, or takes 2 as 0, and xor refuses
    // the pair. With signs, 4 or -8 is -4, since -8 has all bits set but the lowest three.
    Rows({
        {"and", "", Dbl(6.9), Dbl(3.2), Real(2)},
        {"and", "", Dbl(6), I32(3), Real(2)},
        {"and", "", I32(-1), Dbl(5), Real(5)},
        {"and", "", Dbl(6), I64(3), Int64(2)},
        {"and", "", I64(6), Dbl(3), Int64(2)},
        {"and", "", I32(6), I32(3), Int32(2)},
        {"and", "", I32(-1), I64(int64_t{1} << 32), Int64(int64_t{1} << 32)},
        {"and", "", Bool(1), Bool(2), BoolResult(true)},
        {"and", "", Bool(1), Bool(0), BoolResult(false)},
        // Beside a double a bool takes part with its 32-bit value.
        {"and", "", Dbl(7), Bool(3), Real(3)},
        {"and", "", Bool(1), Dbl(3), Real(1)},
        {"and", "", VBool(true), VNum(3), Real(1)},
        {"and", "", Str("12"), I32(10), Real(8)},
        {"and", "", Bool(1), I32(1), Fault({"DoAnd :: Execution Error"})},
        {"and", "", Str("x"), I32(1), Fault({kFloatText, "DoAnd :: Execution Engine - Cannot operate on string type"})},
        {"and", "", VNum(1), VUndefined(), Fault({"DoAnd :1: undefined value"})},
        {"and", "", Shared(POINTER_LOW), VNum(1), Fault({"DoAnd :2: illegal pointer use"})},
        {"or", "", I32(4), I32(1), Int32(5)},
        {"or", "", Dbl(4), Dbl(1.5), Real(5)},
        {"or", "", I64(4), I32(-8), Int64(-4)},
        // Beside a double a bool counts as 1 only when it is 1.
        {"or", "", Dbl(4), Bool(1), Real(5)},
        {"or", "", Dbl(4), Bool(2), Real(4)},
        {"or", "", Bool(1), Dbl(4), Real(5)},
        {"or", "", Bool(0), Bool(0), BoolResult(false)},
        {"or", "", Bool(0), Bool(5), BoolResult(true)},
        {"or", "", VNum(1), VUndefined(), Fault({"DoOr :1: undefined value"})},
        {"or", "", Shared(ARRAY_A), VNum(1), Fault({"DoOr :2: illegal array use"})},
        {"or", "", Str("x"), I32(1), Fault({kFloatText, "DoOr :: Execution Engine - Cannot operate on string type"})},
        {"xor", "", I32(6), I32(3), Int32(5)},
        {"xor", "", Dbl(6), Dbl(3), Real(5)},
        {"xor", "", Bool(1), Bool(1), BoolResult(false)},
        {"xor", "", Bool(1), Bool(0), BoolResult(true)},
        {"xor", "", Dbl(1), Bool(1), Fault({"DoXor :: Execution Error"})},
        {"xor", "", Bool(1), Dbl(1), Fault({"DoXor :: Execution Error"})},
        {"xor", "", Shared(ARRAY_A), VNum(1), Fault({"DoXor :2: illegal array use"})},
        {"xor", "", VNum(1), VNull(), Fault({"DoXor :1: Malformed variable"})},
        {"xor", "", VStr("x"), VNum(1), Fault({kFloatText, "DoXor :: Execution Engine - Cannot operate on string type"})},
    });
}

// The count is cut to 5 bits for 32-bit shifts and 6 bits for 64-bit ones. So 33 shifts an int32
// by 1, -1 shifts it by 31, and 68 shifts an int64 by 4, which takes -256 to -16.
TEST_F(ArithmeticTest, ShiftsMaskTheCountToTheirWidth)
{
    const double twoTo40 = static_cast<double>(int64_t{1} << 40);
    // The argument 0x8000 makes shr fill with zeros instead of the sign: -8 is 0xFFFFFFF8 as
    // int32, and one step right gives 0x7FFFFFFC, or 2147483644. Without it the same shift gives
    // -4. The order matters with doubles: the int32 1 by 33.0 gives 2, but 1.0 by the int32 33
    // gives 2^33.
    Rows({
        {"shl", "", I32(1), I32(33), Int32(2)},
        {"shl", "", I32(1), I32(-1), Int32(kInt32Min)},
        {"shl", "", I32(0x40000000), I32(1), Int32(kInt32Min)},
        {"shl", "", I64(1), I64(65), Int64(2)},
        {"shl", "", Dbl(1), Dbl(40), Real(twoTo40)},
        // int32 by a double is a 32-bit shift; the other pairs with a double shift 64 bits.
        {"shl", "", I32(1), Dbl(33), Real(2)},
        {"shl", "", Dbl(1), I32(33), Real(static_cast<double>(int64_t{1} << 33))},
        {"shl", "", I64(1), Dbl(40), Real(twoTo40)},
        {"shl", "", Dbl(1), I64(40), Real(twoTo40)},
        {"shl", "", I64(1), I32(40), Int64(int64_t{1} << 40)},
        {"shl", "", I32(1), I64(40), Int64(int64_t{1} << 40)},
        {"shl", "", Str("1"), I32(4), Real(16)},
        // Bit 15 means nothing to shl.
        {"shl", "0x8000", I32(-8), I32(1), Int32(-16)},
        {"shr", "", I32(-8), I32(1), Int32(-4)},
        {"shr", "0x8000", I32(-8), I32(1), Int32(2147483644)},
        {"shr", "0x8000", I64(-8), I64(1), Int64(0x7FFFFFFFFFFFFFFC)},
        {"shr", "0x8000", I32(-8), Dbl(1), Real(2147483644)},
        {"shr", "0x8000", Dbl(-8), Dbl(1), Real(static_cast<double>(int64_t{0x7FFFFFFFFFFFFFFC}))},
        {"shr", "", I32(-1), I64(1), Int64(-1)},
        {"shr", "", I64(-256), I32(68), Int64(-16)},
        {"shr", "", VI32(-8), VI32(1), Int32(-4)},
        {"shl", "", VNum(1), VUndefined(), Fault({"DoShl :: undefined value"})},
        {"shl", "", VNum(1), Shared(ARRAY_A), Fault({"DoShl :: illegal array use"})},
        {"shl", "", VUndefined(), VNum(1), Fault({"DoShl :2: undefined value"})},
        {"shl", "", I32(1), Str("x"), Fault({kFloatText, "DoShl :: Execution Engine - Cannot operate on string type"})},
        {"shl", "", Bool(1), I32(1), Fault({"DoShl :: Execution Error"})},
        {"shr", "", VNum(1), VUndefined(), Fault({"DoShr :1: undefined value"})},
        {"shr", "", Shared(POINTER_LOW), VNum(1), Fault({"DoShr :2: illegal pointer use"})},
        {"shr", "", VNum(1), VStr("x"), Fault({kFloatText, "DoShr :: Execution Engine - Cannot operate on string type"})},
        {"shr", "", Flt(1), I32(1), Fault({"DoShr :: Execution Error"})},
    });
}

// The result keeps the type of its slot where it can: a float slot stays a float and a bool
// variable keeps its kind while its number becomes -1. A bool slot is the exception and turns into
// an int32.
TEST_F(ArithmeticTest, NegWorksInPlace)
{
    // Negating the minimum of either integer type gives the minimum again. A reference has an
    // error text of its own here, where add calls it a malformed variable.
    UnaryRows("neg", {
        {Dbl(1.5), Real(-1.5)},
        {Flt(2.5f), Real(-2.5).Slot('f')},
        {I32(5), Int32(-5)},
        {I32(kInt32Min), Int32(kInt32Min)},
        {I64(5), Int64(-5)},
        {Bool(1), Int32(-1)},
        {VNum(2), Real(-2)},
        {VBool(true), Real(-1).OfKind(KIND_BOOL)},
        {VI32(5), Int32(-5)},
        {VI64(kInt64Min), Int64(kInt64Min)},
        // Strings become numbers; a string slot grows into a value slot.
        {VStr("2.5"), Real(-2.5)},
        {Str("2.5"), Real(-2.5)},
        {VStr("x"), Fault({kFloatText, "DoNeg :: Execution Engine - Cannot operate on string type"})},
        {Str("x"), Fault({kFloatText, "DoNeg :: Execution Engine - Cannot operate on string type"})},
        {Shared(ARRAY_A), Fault({"DoNeg :1: illegal array use"})},
        {Shared(POINTER_LOW), Fault({"DoNeg :1: illegal pointer use"})},
        {VUndefined(), Fault({"DoNeg :1: undefined value"})},
        {VRef(3), Fault({"DoNeg :1: illegal reference use"})},
        {VNull(), Fault({"DoNeg :1: Malformed variable"})},
    });
}

// A declared bool is negated by truth, so 7 gives 0 and 0 gives 1. Everything else has its bits
// flipped, a bool variable included: its 1 becomes -2 while the kind stays bool.
TEST_F(ArithmeticTest, NotComplementsInPlace)
{
    // Flipping the bits of n gives -n - 1, and doubles are truncated before it: 0.5 becomes 0 and
    // then -1, 5 becomes -6, and the text "3" becomes -4.
    UnaryRows("not", {
        {Dbl(0.5), Real(-1)},
        {Dbl(5), Real(-6)},
        {Flt(0.5f), Real(-1).Slot('f')},
        {I32(0), Int32(-1)},
        {I64(5), Int64(-6)},
        {Bool(0), Int32(1)},
        {Bool(1), Int32(0)},
        {Bool(7), Int32(0)},
        {VNum(0.5), Real(-1)},
        {VBool(true), Real(-2).OfKind(KIND_BOOL)},
        {VI32(0), Int32(-1)},
        {VI64(-1), Int64(0)},
        {VStr("3"), Real(-4)},
        {Str("3"), Real(-4)},
        {VStr("x"), Fault({kFloatText, "DoNot :: Execution Engine - Cannot operate on string type"})},
        {Shared(ARRAY_A), Fault({"DoNot :: illegal array use"})},
        {Shared(POINTER_LOW), Fault({"DoNot :: Malformed variable"})},
        {VUndefined(), Fault({"DoNot :: Malformed variable"})},
    });
}

// For these operand types neg and not have no effect. The 5 pushed before must come back
// unchanged, which also shows that the instruction neither popped the slot nor raised an error.
TEST_F(ArithmeticTest, UnaryInstructionsLeaveSlotsOfOtherTypesAlone)
{
    for (const char* instruction : {"neg.~.~", "not.u.u", "neg.ds.ds", "not.ds.ds"}) {
        Check(instruction, std::string("push.i 5\n") + instruction + "\n", 'i', Int32(5));
    }
}

// An error call that unwinds instead of returning still releases what the instruction popped.
TEST_F(ArithmeticTest, OperandsAreReleasedWhenAnErrorUnwinds)
{
    // These calls are made for their side effect: they enter "x" and "y" as strings 0 and 1, which
    // the programs below push by number. The order must stay as it is. "z" is a variable, and its
    // push text is kept because its number is not written out here.
    Push(Str("x"));
    Push(Str("y"));
    const std::string valueZ = Push(VStr("z"));
    struct Case {
        std::string text;
        const char* thrown;  // "" when the program runs to its end
    };
    // In the first program "y" lies on top and is read first, so the error names it while "x" is
    // still waiting to be released. The last program has no error: it joins "y" and "z", then adds
    // "x" on the right, giving "yzx", and checks the same counts on the normal path.
    const Case cases[] = {
        {"push.s 0\npush.s 1\nsub.s.s\nret.v", "unable to convert string \"y\" to float"},
        {"push.s 0\npush.i 1\nconv.i.v\nadd.v.s\nret.v", "DoAdd :: Execution Error"},
        {valueZ + "neg.v.v\nret.v", "unable to convert string \"z\" to float"},
        {"push.s 0\nconv.s.d\nret.d", "unable to convert string \"x\" to float"},
        {"push.d 1\npush.s 0\nset.s.d lt\nret.b", "unable to convert string \"x\" to float"},
        {"push.s 1\n" + valueZ + "add.v.s\npush.s 0\nadd.s.v\nret.v", ""},
    };
    for (const Case& c : cases) {
        CCode* code = Code(c.text);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            const std::string where = c.text + " (" + LoopName(loop) + ")";
            // In this mode the capture throws from inside the error call, so control leaves the
            // instruction at once and skips whatever would normally follow the error.
            ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
            if (*c.thrown == '\0') {
                RValue result = Run(code, loop);
                EXPECT_STREQ(RValue_StringText(&result), "yzx") << where;
                // The result holds a new string of its own, so it is freed here and not through
                // the test's tables.
                RValue_Free(&result);
            } else {
                try {
                    Run(code, loop);
                    ADD_FAILURE() << where << ": no error unwound";
                } catch (const ScriptErrorThrown& thrown) {
                    EXPECT_EQ(thrown.text, c.thrown) << where;
                }
            }
            // A count of 1 means that only the test's own table still holds the string. A higher
            // count would be an operand left unreleased by the unwinding, a lower one an operand
            // released twice. The check runs after each loop, so a leak is tied to the loop that
            // caused it.
            for (RefString* record : g_testStrings) {
                EXPECT_EQ(record->RefCount(), 1) << where;
            }
            EXPECT_EQ(g_testValues.back().str->RefCount(), 1) << where;
        }
    }
}

// A fault inside a script call ends the whole entry: nothing after it runs and the caller gets no result.
TEST_F(ArithmeticTest, AFaultEndsTheEntryFromInsideAScriptCall)
{
    // The script divides 1 by 0, so it stops before its own return.
    Script(0, "push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v");
    // The probe comes after the script call and would record a snapshot if the caller went on
    // running.
    CCode* code = Code("call.i 100000 0\ncall.i vm_test_probe 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        // Here the capture only records, so the error call returns and the interpreter itself has
        // to end both the script and its caller.
        ScriptErrorCapture capture;
        RValue result = Run(code, loop);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"DoDiv :: Divide by zero"}) << LoopName(loop);
        EXPECT_TRUE(g_snapshots.empty()) << LoopName(loop);
        // The marker is still in the result, which shows that no return instruction wrote to it,
        // neither the script's nor the caller's.
        EXPECT_EQ(result.real, kResultMarker) << LoopName(loop);
    }
}

}  // namespace
