// In-place operators for each operand kind pair, their errors, integer edge cases, string repetition and tolerances.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Files/Code/Value/MathEpsilon.h"
#include "Files/Code/Value/ValueOps.h"
#include "Harness/ScriptErrorCapture.h"
#include "ValueTestSupport.h"

using namespace value_test;

namespace {

// Runs the in-place value operators over a table of operand pairs and checks the returned pointer,
// kind, text form and error. A row holds two functions that build its operands; the parameterized
// test calls them, picks the operator from the row and releases both operands afterwards. Separate
// tests cover what a row cannot express: errors that throw, a string added to itself, reference
// counts, a flagged kind word and an oversized result. The last two check the tolerance setter,
// which changes a global that must be put back, and the positive float remainder.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each enumerator needs a case in the parameterized test's switch; without one the result stays
// null and the pointer check fails.
enum Op { kAdd, kSubtract, kMultiply, kDivide, kMod };

// d op= s (for kSubtract: d becomes s - n), then the kind and text form of d and the error raised.
struct OpCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Op op;
    // Operands are stored as functions, not values, so each test run builds its own strings and
    // arrays and can release them without touching another row.
    RValue (*left)();
    RValue (*right)();
    // Read only for kSubtract; the other rows carry 0.
    int32_t n;
    uint32_t kind;
    // Numbers with a fraction print with two decimals here and whole ones with none, so 7.5 is
    // "7.50" but 2.0 is "2". The kind is checked separately because the text alone cannot tell a
    // number 2 from an integer 2.
    const char* text;
    // Null means that no error may be raised; the test then expects the captured message to be
    // empty.
    const char* error;
};

// The choice among these three makers decides the arithmetic: 7 divided by I32(2) gives the
// integer 3, while 7 divided by Num(2) gives 3.50.
RValue Num(double d)
{
    return RValue_MakeReal(d);
}

RValue I32(int32_t i)
{
    return RValue_MakeInt32(i);
}

RValue I64(int64_t i)
{
    return RValue_MakeInt64(i);
}

// An int32 on the left widens to the kind of an int64 or number on the right, but stays int32 with
// text or a bool. Integer results wrap, and division truncates toward zero, so -7 / 2 is -3. The
// most negative integer divided by -1 has no representable quotient: it must give itself, with
// remainder 0, instead of faulting. A failing row expects the left operand unchanged, except for
// -=, where d has already taken the value of s: UndefinedMinus starts from 0 and ends undefined.
const OpCase kOpCases[] = {
    // +=
    {"Int32PlusNumber", kAdd, [] { return I32(7); }, [] { return Num(0.5); }, 0, KIND_NUMBER, "7.50", nullptr},
    {"Int32PlusInt64", kAdd, [] { return I32(7); }, [] { return I64(1); }, 0, KIND_INT64, "8", nullptr},
    {"Int32PlusText", kAdd, [] { return I32(7); }, [] { return String("3"); }, 0, KIND_INT32, "10", nullptr},
    {"Int32PlusBool", kAdd, [] { return I32(7); }, [] { return RValue_MakeBool(true); }, 0, KIND_INT32, "8", nullptr},
    {"Int32Wraps", kAdd, [] { return I32(kInt32Max); }, [] { return I32(1); }, 0, KIND_INT32, "-2147483648",
     nullptr},
    {"Int64Wraps", kAdd, [] { return I64(kInt64Max); }, [] { return I64(1); }, 0, KIND_INT64,
     "-9223372036854775808", nullptr},
    {"Int64PlusNumber", kAdd, [] { return I64(5); }, [] { return Num(0.5); }, 0, KIND_NUMBER, "5.50", nullptr},
    {"Int64PlusInt32", kAdd, [] { return I64(5); }, [] { return I32(-7); }, 0, KIND_INT64, "-2", nullptr},
    {"NumberPlusText", kAdd, [] { return Num(1); }, [] { return String("2.5"); }, 0, KIND_NUMBER, "3.50", nullptr},
    {"BoolPlusNumber", kAdd, [] { return RValue_MakeBool(true); }, [] { return Num(1); }, 0, KIND_NUMBER, "2",
     nullptr},
    {"TextPlusText", kAdd, [] { return String("ab"); }, [] { return String("cd"); }, 0, KIND_STRING, "abcd", nullptr},
    {"TextPlusNothing", kAdd, [] { return String("ab"); }, [] { return StringWithoutText(); }, 0, KIND_STRING, "ab",
     nullptr},
    {"TextPlusNumber", kAdd, [] { return String("ab"); }, [] { return Num(1); }, 0, KIND_STRING, "ab",
     "unable to add a number to string"},
    {"ArrayPlusNumber", kAdd, [] { return Array({Num(1)}); }, [] { return Num(1); }, 0, KIND_ARRAY, "[ 1 ]",
     "invalid type for += lhs=[ 1 ] (type=2), rhs=1 (type=0)"},
    {"UndefinedPlusNumber", kAdd, [] { return RValue_MakeUndefined(); }, [] { return Num(2); }, 0, KIND_UNDEFINED,
     "undefined", "invalid type for += lhs=undefined (type=5), rhs=2 (type=0)"},
    // -= : d becomes s, then n is taken away.
    {"NumberMinus", kSubtract, [] { return Num(0); }, [] { return Num(10); }, 3, KIND_NUMBER, "7", nullptr},
    {"TextMinus", kSubtract, [] { return Num(0); }, [] { return String("10"); }, 4, KIND_NUMBER, "6", nullptr},
    {"Int32MinusWraps", kSubtract, [] { return Num(0); }, [] { return I32(kInt32Min); }, 1, KIND_INT32, "2147483647",
     nullptr},
    {"Int64Minus", kSubtract, [] { return Num(0); }, [] { return I64(5); }, 7, KIND_INT64, "-2", nullptr},
    {"BoolMinus", kSubtract, [] { return Num(0); }, [] { return RValue_MakeBool(true); }, 1, KIND_NUMBER, "0", nullptr},
    {"UndefinedMinus", kSubtract, [] { return Num(0); }, [] { return RValue_MakeUndefined(); }, 1, KIND_UNDEFINED,
     "undefined", "invalid type for -= lhs=undefined (type=5), rhs=1 (type=7)"},
    // *=
    {"NumberTimesText", kMultiply, [] { return Num(3); }, [] { return String("ab"); }, 0, KIND_STRING, "ababab",
     nullptr},
    {"ZeroTimesText", kMultiply, [] { return Num(0); }, [] { return String("ab"); }, 0, KIND_STRING, "", nullptr},
    {"NegativeTimesText", kMultiply, [] { return I32(-2); }, [] { return String("ab"); }, 0, KIND_STRING, "", nullptr},
    {"Int64TimesText", kMultiply, [] { return I64(2); }, [] { return String("xy"); }, 0, KIND_STRING, "xyxy", nullptr},
    {"TextTimesNumber", kMultiply, [] { return String("ab"); }, [] { return Num(2); }, 0, KIND_STRING, "ab",
     "invalid type for *= lhs=ab (type=1), rhs=2 (type=0)"},
    {"Int32TimesInt32Wraps", kMultiply, [] { return I32(65536); }, [] { return I32(65536); }, 0, KIND_INT32, "0",
     nullptr},
    {"Int32TimesInt64", kMultiply, [] { return I32(3); }, [] { return I64(4); }, 0, KIND_INT64, "12", nullptr},
    {"Int32TimesNumber", kMultiply, [] { return I32(3); }, [] { return Num(0.5); }, 0, KIND_NUMBER, "1.50", nullptr},
    {"Int64TimesInt32", kMultiply, [] { return I64(3); }, [] { return I32(-4); }, 0, KIND_INT64, "-12", nullptr},
    {"Int64TimesNumber", kMultiply, [] { return I64(3); }, [] { return Num(1.5); }, 0, KIND_NUMBER, "4.50", nullptr},
    {"NumberTimesBool", kMultiply, [] { return Num(2); }, [] { return RValue_MakeBool(true); }, 0, KIND_NUMBER, "2",
     nullptr},
    // /=
    {"Int32ByInt32", kDivide, [] { return I32(7); }, [] { return I32(2); }, 0, KIND_INT32, "3", nullptr},
    {"NegativeInt32ByInt32", kDivide, [] { return I32(-7); }, [] { return I32(2); }, 0, KIND_INT32, "-3", nullptr},
    {"Int32ByNumber", kDivide, [] { return I32(7); }, [] { return Num(2); }, 0, KIND_NUMBER, "3.50", nullptr},
    {"Int32ByInt64", kDivide, [] { return I32(7); }, [] { return I64(2); }, 0, KIND_INT64, "3", nullptr},
    {"NumberByZero", kDivide, [] { return Num(1); }, [] { return Num(0); }, 0, KIND_NUMBER, "inf", nullptr},
    {"MostNegativeInt32ByMinusOne", kDivide, [] { return I32(kInt32Min); }, [] { return I32(-1); }, 0, KIND_INT32,
     "-2147483648", nullptr},
    {"MostNegativeInt64ByMinusOne", kDivide, [] { return I64(kInt64Min); }, [] { return I32(-1); }, 0, KIND_INT64,
     "-9223372036854775808", nullptr},
    {"Int32ByZero", kDivide, [] { return I32(7); }, [] { return I32(0); }, 0, KIND_INT32, "7", "divide by zero"},
    {"Int64ByZero", kDivide, [] { return I64(7); }, [] { return I64(0); }, 0, KIND_INT64, "7", "divide by zero"},
    {"TextByNumber", kDivide, [] { return String("9"); }, [] { return Num(2); }, 0, KIND_NUMBER, "4.50", nullptr},
    {"NumberByPointer", kDivide, [] { return Num(1); }, [] { return RValue_MakePtr(nullptr); }, 0, KIND_NUMBER, "1",
     "invalid type for /= lhs=1 (type=0), rhs=null (type=3)"},
    // %=
    {"NumberModZero", kMod, [] { return Num(5.5); }, [] { return Num(0); }, 0, KIND_NUMBER, "5.50",
     "unable to mod by 0"},
    {"NumberModNaN", kMod, [] { return Num(1); }, [] { return Num(kNaN); }, 0, KIND_NUMBER, "1", "unable to mod by 0"},
    {"NumberModNumber", kMod, [] { return Num(5.5); }, [] { return Num(2); }, 0, KIND_NUMBER, "1.50", nullptr},
    {"NegativeNumberMod", kMod, [] { return Num(-7); }, [] { return Num(4); }, 0, KIND_NUMBER, "-3", nullptr},
    {"TextModNumber", kMod, [] { return String("7"); }, [] { return Num(4); }, 0, KIND_NUMBER, "3", nullptr},
    {"Int32ModInt32", kMod, [] { return I32(-7); }, [] { return I32(3); }, 0, KIND_INT32, "-1", nullptr},
    {"MostNegativeInt32ModMinusOne", kMod, [] { return I32(kInt32Min); }, [] { return I32(-1); }, 0, KIND_INT32, "0",
     nullptr},
    {"MostNegativeInt64ModMinusOne", kMod, [] { return I64(kInt64Min); }, [] { return I64(-1); }, 0, KIND_INT64, "0",
     nullptr},
    {"Int32ModZero", kMod, [] { return I32(7); }, [] { return I32(0); }, 0, KIND_INT32, "7", "unable to mod by 0"},
    {"Int32ModInt64", kMod, [] { return I32(7); }, [] { return I64(4); }, 0, KIND_INT64, "3", nullptr},
    {"Int32ModNumber", kMod, [] { return I32(7); }, [] { return Num(2.5); }, 0, KIND_NUMBER, "2", nullptr},
    {"Int32ModPointer", kMod, [] { return I32(7); }, [] { return RValue_MakePtr(nullptr); }, 0, KIND_INT32, "7",
     "invalid type for %= lhs=7 (type=7), rhs=null (type=3)"},
};

class InPlaceOperatorTest : public testing::TestWithParam<OpCase> {};

// One body serves the succeeding and failing rows alike, since a raised error is recorded by the
// capture and the operator still returns.
TEST_P(InPlaceOperatorTest, GivesTheKindAndValueOrRaisesAndKeepsTheLeftOperand)
{
    const OpCase& c = GetParam();
    // Has to be in place before the operator runs, or its errors would not be recorded.
    ScriptErrorCapture capture;
    RValue d = c.left();
    RValue s = c.right();
    RValue* result = nullptr;
    switch (c.op) {
    case kAdd:
        result = RValue_AddInPlace(&d, &s);
        break;
    case kSubtract:
        // The old value of d plays no part in the result: with s = 10 and n = 3, d goes from 0 to
        // 7.
        result = RValue_SubtractInPlace(&d, &s, c.n);
        break;
    case kMultiply:
        result = RValue_MultiplyInPlace(&d, &s);
        break;
    case kDivide:
        result = RValue_DivideInPlace(&d, &s);
        break;
    case kMod:
        result = RValue_ModInPlace(&d, &s);
        break;
    }
    // The operators hand back their left operand, also after an error.
    EXPECT_EQ(result, &d);
    EXPECT_EQ(d.Kind(), c.kind);
    EXPECT_EQ(Text(d), c.text);
    EXPECT_EQ(capture.LastError(), c.error != nullptr ? c.error : "");
    // LastError shows just the final message, so this catches an operator that reports the same
    // failure twice.
    EXPECT_LE(capture.Errors().size(), 1u);
    Release(&d);
    Release(&s);
}

// The generator turns each row's name into the test suffix, so a failure names the operand pair
// instead of an index.
INSTANTIATE_TEST_SUITE_P(KindPairs, InPlaceOperatorTest, testing::ValuesIn(kOpCases),
                         [](const testing::TestParamInfo<OpCase>& info) { return info.param.name; });

// When the error handler throws, control leaves the operator at the raise, so the zero check has
// to come before any write to d. The same d serves both calls, and a change made by either would
// show in the final checks.
TEST(InPlaceOperators, ThrowingErrorsLeaveTheLeftOperandIntact)
{
    ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
    RValue d = RValue_MakeInt32(9);
    RValue zero = RValue_MakeInt32(0);
    EXPECT_THROW(RValue_DivideInPlace(&d, &zero), ScriptErrorThrown);
    EXPECT_THROW(RValue_ModInPlace(&d, &zero), ScriptErrorThrown);
    EXPECT_EQ(d.Kind(), KIND_INT32);
    EXPECT_EQ(d.i32, 9);
}

// Both arguments are the same value, so the operator must finish reading the right text before it
// replaces the left one. It must also leave the shared string unchanged, because another holder
// still reads it.
TEST(InPlaceOperators, AStringAddedToItselfDoublesAndOtherHoldersKeepTheOldText)
{
    RValue d = String("ab");
    RValue other = RValue_MakeUndefined();
    // From here d and other share one string record.
    RValue_CopyInit(&other, &d);
    RValue_AddInPlace(&d, &d);
    EXPECT_EQ(Text(d), "abab");
    EXPECT_EQ(Text(other), "ab");
    // The sum lives in a new record; d gave up its reference to the old one, which leaves other as
    // the sole holder.
    EXPECT_EQ(other.str->RefCount(), 1);
    Release(&d);
    Release(&other);
}

// Dividing text turns d into a number, here "12" / 4 = 3, and the string reference it held must be
// dropped on the way or the record would leak.
TEST(InPlaceOperators, AStringResultReleasedWhenANumberReplacesIt)
{
    RValue keep = String("12");
    RValue d = RValue_MakeUndefined();
    RValue_CopyInit(&d, &keep);
    // Asserted first because the later count of 1 proves a release only if the count really began
    // at 2.
    ASSERT_EQ(keep.str->RefCount(), 2);
    RValue four = RValue_MakeReal(4);
    RValue_DivideInPlace(&d, &four);
    EXPECT_EQ(d.Kind(), KIND_NUMBER);
    EXPECT_EQ(d.real, 3.0);
    EXPECT_EQ(keep.str->RefCount(), 1);
    Release(&keep);
}

// Kind() ignores the flag bit, so d still reports a number, yet the repetition path is not taken.
// The product is then treated as arithmetic, and "ab" fails to convert.
TEST(InPlaceOperators, RepetitionNeedsAPlainNumericKindWord)
{
    ScriptErrorCapture capture;
    RValue d = RValue_MakeReal(2);
    d.kind |= 0x01000000;  // a flag bit in the kind word's top byte
    RValue s = String("ab");
    RValue_MultiplyInPlace(&d, &s);
    EXPECT_EQ(d.Kind(), KIND_NUMBER);
    EXPECT_EQ(capture.LastError(), "unable to convert string \"ab\" to number");
    Release(&s);
}

// 2^30 copies of two bytes make 2147483648 bytes, one more than an int32 can hold, so the length
// has to be worked out in a wider type before it is checked. Unlike the failing rows of the table,
// this error does replace the left operand, with an empty string.
TEST(InPlaceOperators, ARepetitionTooLongForAStringIsRefusedWithoutAllocating)
{
    ScriptErrorCapture capture;
    RValue d = RValue_MakeInt32(1 << 30);
    RValue s = String("ab");
    RValue_MultiplyInPlace(&d, &s);
    EXPECT_EQ(d.Kind(), KIND_STRING);
    EXPECT_EQ(Text(d), "");
    EXPECT_EQ(capture.LastError(), "String of 2147483648 bytes is too long");
    Release(&d);
    Release(&s);
}

// Calls the repetition directly, without the operator's choice by kind: the 7 is not turned into
// the text "7", so three copies of nothing give an empty string.
TEST(InPlaceOperators, RepeatStringTakesNonStringsAsEmptyText)
{
    RValue d = RValue_MakeReal(3);
    RValue s = RValue_MakeReal(7);
    RValue_RepeatString(&d, &s);
    EXPECT_EQ(d.Kind(), KIND_STRING);
    EXPECT_EQ(Text(d), "");
    Release(&d);
}

TEST(Tolerances, MathEpsilonTakesOnlyValuesFromZeroToBelowOne)
{
    // The epsilon is global state, so a value left behind would alter the tolerance for tests that
    // run later in the same process.
    double saved = g_MathEpsilon;
    // Expects the starting default, so it must come before the first Math_SetEpsilon and relies on
    // other tests restoring what they change.
    EXPECT_EQ(Math_GetEpsilon(), 0.00001);
    EXPECT_EQ(g_DataStructureEpsilon, 0.00000001);
    struct {
        double request;
        double epsilon;
    } cases[] = {
        {0.5, 0.5}, {0.0, 0.00000000001}, {1.0, 0.00000000001}, {-0.1, 0.00000000001}, {kNaN, 0.00000000001},
        {0.001, 0.001},
    };
    // Requests of 0, 1, -0.1 and NaN all end at 0.00000000001, not at the default of 0.00001. The
    // closing 0.001 shows that a usable request still takes effect after refused ones.
    for (const auto& c : cases) {
        Math_SetEpsilon(c.request);
        EXPECT_EQ(Math_GetEpsilon(), c.epsilon) << c.request;
    }
    // Written straight to the variable, which bypasses the setter's range rule; the loop's checks
    // are non-fatal, so this line is reached even when one fails.
    g_MathEpsilon = saved;
}

// For a positive y the result lies from 0 up to but not including y: -1 with 4 gives 3, and 4 with
// 4 gives 0. A zero or negative y returns x as it is, so 3 stays 3.
TEST(Tolerances, PositiveRemainderWrapsIntoTheRange)
{
    struct {
        float x;
        float y;
        float expected;
    } cases[] = {
        {-1, 4, 3}, {5, 4, 1}, {3, 0, 3}, {3, -2, 3}, {2, 4, 2}, {-8, 4, 0}, {4, 4, 0}, {-0.5f, 2, 1.5f},
    };
    for (const auto& c : cases) {
        // Exact comparison works because the inputs and results are all exactly representable as
        // floats.
        EXPECT_EQ(Math_FModPositive(c.x, c.y), c.expected) << c.x << " " << c.y;
    }
}

}  // namespace
