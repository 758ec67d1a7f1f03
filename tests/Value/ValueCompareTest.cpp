// The three-way value comparison: its decision table over kind pairs, the tolerances and the strict errors.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/ValueCompare.h"
#include "Harness/ScriptErrorCapture.h"
#include "ValueTestSupport.h"

using namespace value_test;

namespace {

// The answer to NaN depends on the other side: against a number the table expects -2, the
// unordered result, but against an int32 or int64 it expects 1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity minus infinity is NaN, so a comparison that looked only at the difference could not
// find two equal infinities equal.
constexpr double kInf = std::numeric_limits<double>::infinity();
// As a double, 0.1 + 0.2 comes out about 5.6e-17 above 0.3. That is within this tolerance, so the
// sum counts as equal; with a tolerance of 0 the same pair gives 1.
constexpr double kEpsilon = 0.00001;
constexpr uint32_t kDsMapTag = 0x02000002;
// It lies one below kDsMapTag. In RefsOfDifferentTypes the list reference has the larger index, 5
// against 1, and still sorts first, so the tag outweighs the index.
constexpr uint32_t kDsListTag = 0x02000001;

// Two objects with known addresses: the first lies below the second.
int g_Cells[2];

struct CompareCase {
    const char* name;
    // The operands are made by functions, so strings, arrays and objects come into being only when
    // their own test runs and can be released there.
    RValue (*a)();
    RValue (*b)();
    double epsilon;
    // Strictness adds an error and leaves the result alone: the number 2 against the text two
    // gives 1 both ways, but only the strict comparison reports that the text cannot be converted.
    bool strict;
    // One of -1, 0, 1 or -2, where -2 means unordered. The sign does not follow intuition
    // everywhere: for two pointers the lower address on the left gives 1, and two different arrays
    // give 1 in whichever order they stand.
    int32_t expected;
    // Null means that the comparison must raise no script error at all.
    const char* error;
};

RValue Num(double d)
{
    return RValue_MakeReal(d);
}

// A bool keeps its payload as a double, which need not be 0 or 1. Against integers the table
// expects the fraction to be cut off: 1.9 equals the int32 1, and 2.5 counts as 2 and lies below
// the int64 3.
RValue Bool(double payload)
{
    RValue v = RValue_MakeBool(true);
    v.real = payload;
    return v;
}

RValue NullArray()
{
    RValue v = RValue_MakeUndefined();
    // Only the kind word changes and no record is created, which gives an array value without an
    // array behind it. Compared with undefined it counts as equal, whereas a real empty array does
    // not.
    v.kind = KIND_ARRAY;
    return v;
}

const CompareCase kCompareCases[] = {
    // Numbers and bools in double precision.
    {"SumWithinEpsilon", [] { return Num(0.1 + 0.2); }, [] { return Num(0.3); }, kEpsilon, false, 0, nullptr},
    {"SumWithoutEpsilon", [] { return Num(0.1 + 0.2); }, [] { return Num(0.3); }, 0, false, 1, nullptr},
    {"Below", [] { return Num(1); }, [] { return Num(2); }, kEpsilon, false, -1, nullptr},
    {"NaNIsUnordered", [] { return Num(kNaN); }, [] { return Num(1); }, kEpsilon, false, -2, nullptr},
    {"EqualInfinities", [] { return Num(kInf); }, [] { return Num(kInf); }, kEpsilon, false, 0, nullptr},
    {"OppositeInfinities", [] { return Num(-kInf); }, [] { return Num(kInf); }, kEpsilon, false, -1, nullptr},
    {"BoolAgainstNumber", [] { return Bool(1); }, [] { return Num(1); }, kEpsilon, false, 0, nullptr},
    // Number against int64 in double, against int32 and ref in single precision.
    {"NumberAgainstInt64", [] { return Num(5.5); }, [] { return RValue_MakeInt64(5); }, kEpsilon, false, 1, nullptr},
    {"Int64AgainstNumber", [] { return RValue_MakeInt64(5); }, [] { return Num(5.5); }, kEpsilon, false, -1, nullptr},
    {"NaNAgainstInt64", [] { return Num(kNaN); }, [] { return RValue_MakeInt64(5); }, kEpsilon, false, 1, nullptr},
    {"SinglePrecision", [] { return Num(16777217); }, [] { return RValue_MakeInt32(16777216); }, 0, false, 0,
     nullptr},
    {"Int32AgainstNumber", [] { return RValue_MakeInt32(2); }, [] { return Num(2.5); }, kEpsilon, false, -1,
     nullptr},
    {"NaNAgainstInt32", [] { return Num(kNaN); }, [] { return RValue_MakeInt32(0); }, kEpsilon, false, 1, nullptr},
    {"NumberAgainstRef", [] { return Num(3); }, [] { return RValue_MakeRef(kDsMapTag, 3); }, kEpsilon, false, 0,
     nullptr},
    // Strings.
    {"TextOrder", [] { return String("abc"); }, [] { return String("abd"); }, kEpsilon, false, -1, nullptr},
    {"TextBytesUnsigned", [] { return String("\xC3\xA9"); }, [] { return String("z"); }, kEpsilon, false, 1, nullptr},
    {"MissingTextEqualsEmpty", [] { return StringWithoutText(); }, [] { return String(""); }, kEpsilon, false, 0,
     nullptr},
    {"MissingTextAgainstText", [] { return StringWithoutText(); }, [] { return String("a"); }, kEpsilon, false, 1,
     nullptr},
    {"NumberAgainstText", [] { return Num(2); }, [] { return String("2.000001"); }, kEpsilon, false, 0, nullptr},
    {"TextAgainstNumber", [] { return String("1"); }, [] { return Num(2); }, kEpsilon, false, -1, nullptr},
    {"NumberAgainstWord", [] { return Num(2); }, [] { return String("two"); }, kEpsilon, false, 1, nullptr},
    {"NumberAgainstWordStrict", [] { return Num(2); }, [] { return String("two"); }, kEpsilon, true, 1,
     "unable to convert string \"two\" to float"},
    {"TextNaNAgainstNumber", [] { return String("0x5"); }, [] { return Num(kNaN); }, kEpsilon, false, 1, nullptr},
    {"TextAgainstInt32", [] { return String("7"); }, [] { return RValue_MakeInt32(9); }, kEpsilon, false, -1, nullptr},
    {"TextLow32AgainstInt32", [] { return String("4294967297"); }, [] { return RValue_MakeInt32(1); }, kEpsilon, false,
     0, nullptr},
    {"Int32AgainstWordStrict", [] { return RValue_MakeInt32(1); }, [] { return String("x"); }, kEpsilon, true, 1,
     "unable to convert string \"x\" to int64"},
    {"TextAgainstInt64", [] { return String("4294967297"); }, [] { return RValue_MakeInt64(1); }, kEpsilon, false, 1,
     nullptr},
    {"Int64AgainstText", [] { return RValue_MakeInt64(-1); }, [] { return String("0"); }, kEpsilon, false, -1,
     nullptr},
    {"TextTrueAgainstBool", [] { return String("true"); }, [] { return Bool(1); }, kEpsilon, false, 0, nullptr},
    {"BoolAgainstTextFalse", [] { return Bool(1); }, [] { return String("false"); }, kEpsilon, false, 1, nullptr},
    {"TextAgainstBoolStrict", [] { return String("TRUE"); }, [] { return Bool(1); }, kEpsilon, true, 1,
     "unable to convert string \"TRUE\" to bool"},
    // Integers, bools and references.
    {"Int32Order", [] { return RValue_MakeInt32(std::numeric_limits<int32_t>::min()); },
     [] { return RValue_MakeInt32(1); }, kEpsilon, false, -1, nullptr},
    {"Int32AgainstInt64", [] { return RValue_MakeInt32(-1); }, [] { return RValue_MakeInt64(4294967295LL); }, kEpsilon,
     false, -1, nullptr},
    {"Int64AgainstRef", [] { return RValue_MakeInt64(3); }, [] { return RValue_MakeRef(kDsMapTag, 3); }, kEpsilon,
     false, 0, nullptr},
    {"Int64Order", [] { return RValue_MakeInt64(std::numeric_limits<int64_t>::max()); },
     [] { return RValue_MakeInt64(std::numeric_limits<int64_t>::min()); }, kEpsilon, false, 1, nullptr},
    {"Int32AgainstBool", [] { return RValue_MakeInt32(1); }, [] { return Bool(1.9); }, kEpsilon, false, 0, nullptr},
    {"BoolAgainstInt64", [] { return Bool(2.5); }, [] { return RValue_MakeInt64(3); }, kEpsilon, false, -1, nullptr},
    {"RefsOfDifferentTypes", [] { return RValue_MakeRef(kDsListTag, 5); }, [] { return RValue_MakeRef(kDsMapTag, 1); },
     kEpsilon, false, -1, nullptr},
    {"SameRef", [] { return RValue_MakeRef(kDsMapTag, 1); }, [] { return RValue_MakeRef(kDsMapTag, 1); }, kEpsilon,
     false, 0, nullptr},
    // Arrays, undefined, pointers and objects.
    {"ArrayAgainstOtherArray", [] { return Array({}); }, [] { return Array({}); }, kEpsilon, false, 1, nullptr},
    {"MissingArrayAgainstArray", &NullArray, [] { return Array({}); }, kEpsilon, false, 1, nullptr},
    {"UndefinedAgainstArray", [] { return RValue_MakeUndefined(); }, [] { return Array({}); }, kEpsilon, false, 1,
     nullptr},
    {"UndefinedAgainstMissingArray", [] { return RValue_MakeUndefined(); }, &NullArray, kEpsilon, false, 0, nullptr},
    {"ArrayAgainstNumber", [] { return Array({}); }, [] { return Num(0); }, kEpsilon, false, 1, nullptr},
    {"ArrayAgainstNumberStrict", [] { return Num(0); }, [] { return Array({}); }, kEpsilon, true, 1,
     "Illegal array use"},
    {"UndefinedPair", [] { return RValue_MakeUndefined(); }, [] { return RValue_MakeUndefined(); }, kEpsilon, false, 0,
     nullptr},
    {"UndefinedAgainstNumber", [] { return RValue_MakeUndefined(); }, [] { return Num(0); }, kEpsilon, false, -2,
     nullptr},
    {"StructAgainstUndefined", [] { return Struct(); }, [] { return RValue_MakeUndefined(); }, kEpsilon, false, -2,
     nullptr},
    {"LowerPointerFirst", [] { return RValue_MakePtr(&g_Cells[0]); }, [] { return RValue_MakePtr(&g_Cells[1]); },
     kEpsilon, false, 1, nullptr},
    {"HigherPointerFirst", [] { return RValue_MakePtr(&g_Cells[1]); }, [] { return RValue_MakePtr(&g_Cells[0]); },
     kEpsilon, false, -1, nullptr},
    {"UnsetAgainstNumber", [] { return RValue_MakeUnset(); }, [] { return Num(1); }, kEpsilon, false, 0,
     "Cannot compare unset variables"},
    {"ArrayAgainstUnset", [] { return Array({}); }, [] { return RValue_MakeUnset(); }, kEpsilon, false, 0,
     "Cannot compare unset variables"},
    // Every other pair.
    {"NumberAgainstNull", [] { return Num(1); }, [] { return RValue_MakeNull(); }, kEpsilon, false, -1, nullptr},
    {"TextAgainstUndefined", [] { return String("a"); }, [] { return RValue_MakeUndefined(); }, kEpsilon, false, 1,
     nullptr},
    {"TextAgainstUnset", [] { return String("a"); }, [] { return RValue_MakeUnset(); }, kEpsilon, false, 1, nullptr},
    {"PointerAgainstStruct", [] { return RValue_MakePtr(nullptr); }, [] { return Struct(); }, kEpsilon, false, 1,
     nullptr},
};

class CompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, FollowsTheDecisionTable)
{
    const CompareCase& c = GetParam();
    // The capture has to exist before the comparison, because several cases raise script errors on
    // purpose and their text is checked afterwards.
    ScriptErrorCapture capture;
    RValue a = c.a();
    RValue b = c.b();
    // The order of the operands matters: swapping them does not simply flip the sign for unordered
    // pairs or for arrays.
    EXPECT_EQ(RValue_Compare(&a, &b, c.epsilon, c.strict), c.expected);
    // A case without an expected error is compared with the empty text, so an unexpected error
    // fails the test as well.
    EXPECT_EQ(capture.LastError(), c.error != nullptr ? c.error : "");
    // One comparison may report at most one error, even when both operands would give cause for
    // it.
    EXPECT_LE(capture.Errors().size(), 1u);
    Release(&a);
    Release(&b);
}

// Each row is listed as a test of its own under its name, so names must be unique and hold only
// characters that a test name allows.
INSTANTIATE_TEST_SUITE_P(KindPairs, CompareTest, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

TEST(CompareIdentity, TheSameArrayAndTheSameObjectAreEqual)
{
    RValue array = Array({Num(1)});
    // The struct is copied bytewise without taking a reference, so both values name the same
    // record and only one of them may be released.
    RValue sameArray = array;
    RValue object = Struct();
    RValue sameObject = object;
    // Identity decides here and not content: two separate empty arrays compare as 1 in the table.
    // A zero tolerance and strict mode make no difference.
    EXPECT_EQ(RValue_Compare(&array, &sameArray, 0, true), 0);
    EXPECT_EQ(RValue_Compare(&object, &sameObject, 0, true), 0);
    Release(&array);
}

// The text-to-number conversions the comparison and the conversions rest on.
TEST(TextNumbers, ParsersReadRadixFormsGroupsAndDecimals)
{
    // The test runs the parsers in both modes, so the global switch is saved first and put back at
    // the end.
    bool saved = g_StrictNumberParsing;
    g_StrictNumberParsing = false;
    double real = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    bool b = false;
    // Underscores between digits are skipped, also in hexadecimal: 0xFFFF is 65535.
    EXPECT_TRUE(String_ParseReal("0xFF_FF", &real));
    EXPECT_EQ(real, 65535.0);
    EXPECT_TRUE(String_ParseReal("0b1010", &real));
    EXPECT_EQ(real, 10.0);
    EXPECT_TRUE(String_ParseReal("ref 5", &real));
    EXPECT_EQ(real, 5.0);
    // In the loose mode a real number may be followed by other text, which is ignored. The integer
    // parser below refuses the same input.
    EXPECT_TRUE(String_ParseReal("12abc", &real));
    EXPECT_EQ(real, 12.0);
    EXPECT_TRUE(String_ParseReal("-1.5e3", &real));
    EXPECT_EQ(real, -1500.0);
    // A value too large for a double still parses and becomes infinity, yet the word inf is
    // refused further down.
    EXPECT_TRUE(String_ParseReal("1e400", &real));
    EXPECT_EQ(real, kInf);
    EXPECT_FALSE(String_ParseReal("abc", &real));
    EXPECT_FALSE(String_ParseReal("", &real));
    EXPECT_FALSE(String_ParseReal("inf", &real));
    EXPECT_TRUE(String_ParseInt32("1_000", &i32));
    EXPECT_EQ(i32, 1000);
    EXPECT_TRUE(String_ParseInt32("-1_5", &i32));
    EXPECT_EQ(i32, -15);
    EXPECT_FALSE(String_ParseInt32("12abc", &i32));
    // Decimal text beyond the 32-bit range stops at the largest int32. The comparison with an
    // int32 behaves differently: there the text 4294967297, which is 2^32 + 1, equals 1 because
    // only the low 32 bits count.
    EXPECT_TRUE(String_ParseInt32("99999999999", &i32));
    EXPECT_EQ(i32, std::numeric_limits<int32_t>::max());
    // Sixteen hexadecimal digits fill all 64 bits, so the result is the bit pattern of -1 and is
    // not held at the largest int64.
    EXPECT_TRUE(String_ParseInt64("0xFFFFFFFFFFFFFFFF", &i64));
    EXPECT_EQ(i64, -1);
    // The magnitude 2^63 does not fit in a positive int64_t, so the smallest value cannot be
    // reached by parsing the digits as an int64_t and negating them afterwards.
    EXPECT_TRUE(String_ParseInt64("-9223372036854775808", &i64));
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(String_ParseBool("TRUE", &b));
    EXPECT_TRUE(b);
    // Numeric text counts as a bool too, and 0.6 is true although cutting off its fraction would
    // give 0.
    EXPECT_TRUE(String_ParseBool("0.6", &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(String_ParseBool("yes", &b));

    g_StrictNumberParsing = true;
    // Strict mode refuses the trailing letters but still writes the number read before them, so a
    // caller has to go by the return value and not by the output.
    EXPECT_FALSE(String_ParseReal("12abc", &real));
    EXPECT_EQ(real, 12.0);
    // A single trailing space is enough for a refusal in strict mode.
    EXPECT_FALSE(String_ParseInt64("7 ", &i64));
    EXPECT_TRUE(String_ParseReal("0x1F", &real));
    // A failed EXPECT does not leave the function, so this line is reached and later tests see the
    // earlier mode.
    g_StrictNumberParsing = saved;
}

struct ScriptNumberCase {
    const char* text;
    // Hexadecimal text changes kind with its size: 0x7F stays a number, while 0x80000000, one
    // above the largest int32, becomes an int64.
    uint32_t kind;
    double value;  // the number, or the int64 value as a double
};

TEST(TextNumbers, ScriptNumberRuleOfTexts)
{
    // Empty text counts as 0 here, although String_ParseReal refuses it. Text that is only partly
    // a number, such as 12a, gives NaN and not its leading digits.
    const ScriptNumberCase cases[] = {
        {"0x80000000", KIND_INT64, 2147483648.0},
        {"0x7F", KIND_NUMBER, 127},
        {" \t12 \n", KIND_NUMBER, 12},
        {"\xC2\xA0" "5", KIND_NUMBER, 5},  // a no-break space leads
        {"", KIND_NUMBER, 0},
        {"-Infinity", KIND_NUMBER, -kInf},
        {".5", KIND_NUMBER, 0.5},
        {"12a", KIND_NUMBER, kNaN},
        {"0xZ", KIND_NUMBER, kNaN},
        {"abc", KIND_NUMBER, kNaN},
    };
    for (const auto& c : cases) {
        RValue v;
        String_ToScriptNumber(&v, c.text, false);
        // The kind has to be right before the payload is read, because the next line picks the
        // member by it.
        ASSERT_EQ(v.Kind(), c.kind) << c.text;
        double value = v.Kind() == KIND_INT64 ? static_cast<double>(v.i64) : v.real;
        // An expected NaN cannot be checked with EXPECT_EQ, so the result is tested for being
        // unequal to itself.
        if (c.value != c.value) {
            EXPECT_NE(value, value) << c.text;
        } else {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    RValue kept;
    // With the last argument true even a small hexadecimal text stays an int64: 0x10 gives the
    // integer 16, whereas 0x7F became a plain number above, where the argument was false.
    String_ToScriptNumber(&kept, "0x10", true);
    EXPECT_EQ(kept.Kind(), KIND_INT64);
    EXPECT_EQ(kept.i64, 16);
}

}  // namespace
