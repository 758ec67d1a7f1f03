// The conversion and comparison instructions over every operand type pair, run through both loops.
#include "VM/OperatorTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Value/MathEpsilon.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMQuietErrors.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The minimum values are also the expected results of conversions that cannot fit: NaN and 1e20
// both become kInt32Min as an int32, and infinity becomes kInt64Min as an int64.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// One conversion: the source is pushed, converted, and the slot left behind is checked against
// expected under the destination type.
struct ConvRow {
    Operand source;
    // The type letter after the last dot of the instruction. One row uses '~', which names no
    // type, to reach the fault for an unknown conversion.
    char destination;
    Expected expected;
};

// Six outcomes of set, in the order lt le eq ne ge gt: '1' true, '0' false, 'E' the instruction
// faults with the row's text, 'C' false after the row's text is raised as a conversion error.
struct SetRow {
    Operand left;
    Operand right;
    // Must hold six characters, since SetRows reads all six without checking the length. Besides
    // the letters above, '?' leaves that comparison untested.
    const char* outcomes;
    // Read for 'E' and 'C' only, and shared by every such outcome in the row; rows without them
    // pass an empty text.
    const char* text;
};

// The order here gives each position in SetRow::outcomes its meaning, so changing it would
// silently change every row. The patterns to know are "110100" for less, "011010" for equal,
// "000111" for greater and "000100" for operands that are merely unequal.
constexpr const char* kComparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};

class ConvertCompareTest : public OperatorTest {
protected:
    // Builds the instruction from the operand's suffix and the destination letter, so {VNum(2.5),
    // 'i'} runs conv.v.i and expects the int32 2.
    void ConvRows(std::initializer_list<ConvRow> rows)
    {
        for (const ConvRow& row : rows) {
            const std::string instruction = std::string("conv.") + Suffix(row.source) + "." + row.destination;
            // Several rows can produce the same instruction, so the row's position in the list
            // goes into the name to tell failures apart.
            Check(instruction + " row " + std::to_string(&row - rows.begin()), Push(row.source) + instruction + "\n",
                  row.destination, row.expected);
            ForgetRow();
        }
    }

    // Expands each row into as many as six separate checks, one per comparison, all on the same
    // pair of operands.
    void SetRows(std::initializer_list<SetRow> rows)
    {
        for (const SetRow& row : rows) {
            for (int k = 0; k < 6; ++k) {
                const char outcome = row.outcomes[k];
                if (outcome == '?') {
                    continue;
                }
                // Everything but '1' starts as false. An 'E' then replaces that with a fault,
                // while a 'C' keeps the false result and adds the error expected before it.
                Expected expected = BoolResult(outcome == '1');
                if (outcome == 'E') {
                    expected = Fault({row.text});
                } else if (outcome == 'C') {
                    expected = expected.Raising({row.text});
                }
                // Whatever the operand types, the result is checked as a bool.
                CheckBinary("set", kComparisons[k], row.left, row.right, expected, 'b');
            }
        }
    }
};

TEST_F(ConvertCompareTest, ConvertsDoublesAndFloats)
{
    // Conversion to an integer drops the fraction toward zero, so -2.7 and -2.5 both give -2. A
    // bool is true only above one half: 0.5 is false and 0.51 is true. The expected value for 0.1
    // as a float is widened from 0.1f because the rounding to float must remain visible in the
    // double.
    ConvRows({
        {Dbl(0.1), 'f', Real(static_cast<double>(0.1f))},
        {Dbl(-2.7), 'i', Int32(-2)},
        {Dbl(kNaN), 'i', Int32(kInt32Min)},
        {Dbl(1e20), 'i', Int32(kInt32Min)},
        {Dbl(-2.7), 'l', Int64(-2)},
        {Dbl(kInfinity), 'l', Int64(kInt64Min)},
        {Dbl(0.5), 'b', BoolResult(false)},
        {Dbl(0.51), 'b', BoolResult(true)},
        {Dbl(1.5), 's', Text("1.5")},
        {Dbl(1e20), 's', Text("1e+20")},
        {Dbl(2), 'v', Real(2)},
        {Flt(0.1f), 'd', Real(static_cast<double>(0.1f))},
        {Flt(-2.5f), 'i', Int32(-2)},
        {Flt(-2.5f), 'l', Int64(-2)},
        {Flt(0.5f), 'b', BoolResult(false)},
        {Flt(0.25f), 's', Text("0.25")},
        {Flt(0.25f), 'v', Real(0.25)},
    });
}

TEST_F(ConvertCompareTest, ConvertsIntegersAndBools)
{
    // The large values sit just past what the destination can hold exactly. 16777217 is 2^24 + 1
    // and rounds to 16777216 as a float, 2^53 + 1 loses its last bit as a double, and 0x100000005
    // keeps only its low 32 bits, 5. Bools stored as 2, 3 or 5 must come out as 1, whatever they
    // convert to.
    ConvRows({
        {I32(7), 'd', Real(7)},
        {I32(16777217), 'f', Real(16777216)},
        {I32(-1), 'l', Int64(-1)},
        // Only positive integers are true.
        {I32(-1), 'b', BoolResult(false)},
        {I32(1), 'b', BoolResult(true)},
        {I32(-42), 's', Text("-42")},
        // An int32 becomes a number value, not an int32 one.
        {I32(7), 'v', Real(7)},
        {I64((int64_t{1} << 53) + 1), 'd', Real(9007199254740992.0)},
        {I64(0x100000005), 'i', Int32(5)},
        {I64(-5), 'b', BoolResult(false)},
        {I64(-9000000000), 's', Text("-9000000000")},
        {I64(5), 'v', Int64(5)},
        {Bool(3), 'd', Real(1)},
        {Bool(2), 'f', Real(1)},
        {Bool(2), 'i', Int32(1)},
        {Bool(2), 'l', Int64(1)},
        {Bool(2), 'b', BoolResult(true)},
        {Bool(1), 's', Text("true")},
        {Bool(0), 's', Text("false")},
        {Bool(5), 'v', BoolResult(true)},
        {I32(1), '~', Fault({"DoConv :: Execution Error"})},
    });
}

TEST_F(ConvertCompareTest, ConvertsStringsByParsingThem)
{
    // A text that does not parse raises an error but still yields zero or false. The int32 rows
    // show parsing by way of int64: 0x100000005 is cut to 5 instead of being rejected, and the
    // error for "x" names int64.
    ConvRows({
        {Str("2.5"), 'd', Real(2.5)},
        {Str("x"), 'd', Real(0).Raising({"unable to convert string \"x\" to float"})},
        {Str("0.1"), 'f', Real(static_cast<double>(0.1f))},
        {Str("0x100000005"), 'i', Int32(5)},
        {Str("x"), 'i', Int32(0).Raising({"unable to convert string \"x\" to int64"})},
        {Str("0b101"), 'l', Int64(5)},
        {Str("true"), 'b', BoolResult(true)},
        {Str("0.4"), 'b', BoolResult(false)},
        {Str("yes"), 'b', BoolResult(false).Raising({"unable to convert string \"yes\" to bool"})},
        // The slot stays as it is, and a value takes the slot's reference over.
        {Str("abc"), 's', Text("abc")},
        {Str("abc"), 'v', Text("abc")},
    });
}

TEST_F(ConvertCompareTest, ConvertsVariablesByKind)
{
    // The kind held by the variable decides the outcome. An unreadable string raises its error and
    // still gives 0, whereas undefined, null, arrays and unset variables fault. Bool is the
    // lenient destination, where undefined and null are simply false, though an array still
    // faults. A pointer converts to int32 but not to int64.
    ConvRows({
        {VNum(2.5), 'i', Int32(2)},
        {VBool(true), 'd', Real(1)},
        {VStr("7"), 'i', Int32(7)},
        {VStr("x"), 'd', Real(0).Raising({"unable to convert string \"x\" to float"})},
        {VStr("abc"), 's', Text("abc")},
        {VI32(7), 'd', Real(7)},
        {VRef(9), 'i', Int32(9)},
        {VI64(5), 'l', Int64(5)},
        {Shared(POINTER_LOW), 'd', Real(4096)},
        {Shared(POINTER_LOW), 'i', Int32(4096)},
        {Shared(POINTER_LOW), 'b', BoolResult(true)},
        {Shared(POINTER_LOW), 's', Text("4096")},
        {Shared(POINTER_LOW), 'l', Fault({"DoConv :: Execution Error"})},
        {Shared(STRUCT_A), 'b', BoolResult(true)},
        {VUndefined(), 'b', BoolResult(false)},
        {VNull(), 'b', BoolResult(false)},
        {VUndefined(), 'd', Fault({"DoConv :1: illegal undefined/null use"})},
        {VNull(), 's', Fault({"DoConv :1: illegal undefined/null use"})},
        {Shared(ARRAY_A), 'b', Fault({"DoConv :1: illegal array use"})},
        {VUnset(), 'd', Fault({"DoConv :1: Could not find variable"})},
        {VVec3(), 'd', Fault({"DoConv :1: Malformed variable"})},
        {VNum(1), 'v', Fault({"DoConv :: Execution Error"})},
    });
}

TEST_F(ConvertCompareTest, AFaultWhileErrorsAreSuppressedStillGivesTheGenericConversion)
{
    // The frame ends at the fault (the code after it does not run) with the variable converted by
    // the generic readers as its result; an unset variable gives no result.
    struct Row {
        Operand source;
        char destination;
        // The kind of the value the run returns; a float destination also comes back as
        // KIND_NUMBER.
        uint32_t kind;
        // Compared for number and bool results only. The integer rows are checked against a
        // literal 0 instead.
        double real;
        // Compared only when kind is KIND_STRING.
        const char* text;
    };
    const Row rows[] = {
        {VUndefined(), 's', KIND_STRING, 0, "undefined"},
        {VUndefined(), 'd', KIND_NUMBER, 0, ""},
        {VNull(), 'i', KIND_INT32, 0, ""},
        {Shared(ARRAY_A), 'b', KIND_BOOL, 0, ""},
        {Shared(ARRAY_A), 'l', KIND_INT64, 0, ""},
        {VVec3(), 'f', KIND_NUMBER, 0, ""},
        {VUnset(), 'd', KIND_NUMBER, kResultMarker, ""},
    };
    for (const Row& row : rows) {
        const std::string instruction = std::string("conv.v.") + row.destination;
        // The trailing 99 is a tripwire: if the frame went on after the fault it would return 99,
        // which no row expects.
        CCode* code = Code(Push(row.source) + instruction + "\npush.i.i 99\nconv.i.v\nret.v\n");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            SCOPED_TRACE(instruction + " row " + std::to_string(&row - rows) + " (" + LoopName(loop) + ")");
            RValue result;
            {
                // Suppression covers the run alone and ends before the expectations are evaluated.
                VMQuietErrorScope quiet;
                result = Run(code, loop);
            }
            // The fault was noted as an error raised while suppressed.
            EXPECT_TRUE(Code_HasPendingError());
            // Left set, the flag would let the next run pass the check above without having
            // faulted.
            Code_SetPendingError(false);
            EXPECT_EQ(result.Kind(), row.kind);
            if (row.kind == KIND_STRING) {
                const char* text = RValue_StringText(&result);
                EXPECT_STREQ(text != nullptr ? text : "", row.text);
            } else if (row.kind == KIND_INT32) {
                EXPECT_EQ(result.i32, 0);
            } else if (row.kind == KIND_INT64) {
                EXPECT_EQ(result.i64, 0);
            } else {
                // For the unset variable this expects kResultMarker, showing that the run left no
                // result of its own.
                EXPECT_EQ(result.real, row.real);
            }
            RValue_Free(&result);
        }
        ForgetRow();
    }
}

TEST_F(ConvertCompareTest, NumbersCompareWithinTheEpsilon)
{
    // The default tolerance treats 1 and 1.000001 as equal but not 1 and 1.0001. The int64 rows
    // rule out two shortcuts: kInt64Max minus -1 overflows an int64, and kInt64Max and kInt64Max -
    // 1 round to the same double, yet must still compare as different.
    SetRows({
        {Dbl(1), Dbl(2), "110100", ""},
        {Dbl(2), Dbl(2), "011010", ""},
        {Dbl(3), Dbl(2), "000111", ""},
        {Dbl(0.1 + 0.2), Dbl(0.3), "011010", ""},
        {Dbl(1), Dbl(1.000001), "011010", ""},
        {Dbl(1), Dbl(1.0001), "110100", ""},
        {I32(2), I32(3), "110100", ""},
        {I32(5), I64(5), "011010", ""},
        {I64(-3), I32(5), "110100", ""},
        {Bool(1), I32(1), "011010", ""},
        {I64(2), Bool(1), "000111", ""},
        {Bool(1), Dbl(0.5), "000111", ""},
        {I32(1), Dbl(1.000001), "011010", ""},
        {Dbl(2.5), I64(2), "000111", ""},
        {VNum(1), VI32(1), "011010", ""},
        {VBool(true), VNum(1), "011010", ""},
        {VRef(3), I32(3), "011010", ""},
        {VI64(7), VI32(8), "110100", ""},
        // Differences beyond the int64 range keep their sign.
        {I64(kInt64Max), I64(-1), "000111", ""},
        {I64(kInt64Min), I64(1), "110100", ""},
        {I64(kInt64Max), I64(kInt64Max - 1), "000111", ""},
        // Floats compare with strings only.
        {Flt(1), Flt(1), "000100", ""},
        {Flt(1), Dbl(1), "000100", ""},
    });
}

TEST_F(ConvertCompareTest, NaNAndInfinities)
{
    // Infinity minus itself is NaN, so equal infinities cannot be recognised from the difference
    // alone.
    SetRows({
        {Dbl(kInfinity), Dbl(kInfinity), "011010", ""},
        {Dbl(-kInfinity), Dbl(kInfinity), "110100", ""},
        {Dbl(kNaN), Dbl(kNaN), "000100", ""},
        {Dbl(kNaN), Dbl(1), "000100", ""},
        {Dbl(kNaN), Bool(1), "000100", ""},
        // Beside an integer a NaN difference holds no comparison at all.
        {Dbl(kNaN), I32(1), "000000", ""},
        {I64(1), Dbl(kNaN), "000000", ""},
        {Str("5"), Dbl(kNaN), "000100", ""},
    });
}

TEST_F(ConvertCompareTest, StringsCompareBytewise)
{
    // A text that is a prefix of another sorts first. The lead byte 0xC3 is 195 unsigned, above
    // 'z' at 122; read as a signed char it would be negative and sort below.
    SetRows({
        // Two records holding the same text are equal.
        {Str("abc"), Str("abc"), "011010", ""},
        {Str("abc"), Str("abd"), "110100", ""},
        {Str("b"), Str("abc"), "000111", ""},
        {Str("ab"), Str("abc"), "110100", ""},
        {Str(""), Str(""), "011010", ""},
        // Bytes compare unsigned: a UTF-8 lead byte sorts after ASCII.
        {Str("\xc3\xa9"), Str("z"), "000111", ""},
        {VStr("abc"), Str("abc"), "011010", ""},
        {VStr("abc"), VStr("abcd"), "110100", ""},
    });
}

TEST_F(ConvertCompareTest, AStringBesideANumberIsReadAsTheNumbersType)
{
    // The other operand picks the parser: "0b110" beside an int64 is 6 and so greater than 5,
    // while "0.2" beside a bool is false and so less than true. In "CC01CC" the eq and ne
    // comparisons answer without raising anything.
    SetRows({
        {Str("1"), Dbl(1), "011010", ""},
        {Dbl(2), Str("1.5"), "000111", ""},
        {Flt(1), Str("1"), "011010", ""},
        {I32(5), Str("0x5"), "011010", ""},
        {Str("0b110"), I64(5), "000111", ""},
        {Bool(1), Str("true"), "011010", ""},
        {Str("0.2"), Bool(1), "110100", ""},
        {VStr("3"), VI32(4), "110100", ""},
        // A text that does not convert is unequal; ordering it raises its conversion error.
        {Dbl(1), Str("one"), "CC01CC", "unable to convert string \"one\" to float"},
        {Str("one"), VNum(1), "CC01CC", "unable to convert string \"one\" to float"},
        {I64(10), Str("x"), "CC01CC", "unable to convert string \"x\" to int64"},
        {Bool(0), Str("maybe"), "CC01CC", "unable to convert string \"maybe\" to bool"},
    });
}

TEST_F(ConvertCompareTest, ReferencesCompareByIdentity)
{
    // For two distinct arrays or structs only eq and ne are pinned down; the '?' entries leave
    // their order open. Pointers do have an order. An array beside a number, string or pointer
    // faults when ordered, but eq and ne still answer.
    SetRows({
        {Shared(ARRAY_A), Shared(ARRAY_A), "011010", ""},
        {Shared(ARRAY_A), Shared(ARRAY_B), "??01??", ""},
        {Shared(STRUCT_A), Shared(STRUCT_A), "011010", ""},
        {Shared(STRUCT_A), Shared(STRUCT_B), "??01??", ""},
        {Shared(POINTER_LOW), Shared(POINTER_HIGH), "110100", ""},
        {Shared(POINTER_HIGH), Shared(STRUCT_A), "??01??", ""},
        // Ordering an array needs an array or undefined on the other side.
        {Shared(ARRAY_A), VNum(1), "EE01EE", "illegal array use"},
        {Str("a"), Shared(ARRAY_A), "EE01EE", "illegal array use"},
        {Shared(POINTER_LOW), Shared(ARRAY_A), "EE01EE", "illegal array use"},
        {Shared(ARRAY_A), VUndefined(), "000100", ""},
    });
}

TEST_F(ConvertCompareTest, UndefinedAndPairsThatDoNotCompare)
{
    // Null and unset operands fault even for eq and ne, unlike undefined, which is just unequal to
    // other values. The number in the message tells which operand was at fault: 2 for the left, 1
    // for the right.
    SetRows({
        {VUndefined(), VUndefined(), "011010", ""},
        {VNum(1), VUndefined(), "000100", ""},
        {VUndefined(), Str("x"), "000100", ""},
        {Shared(STRUCT_A), VNum(1), "000100", ""},
        {VNull(), VNum(1), "EEEEEE", "DoSet :2: Malformed variable"},
        {VNum(1), VNull(), "EEEEEE", "DoSet :1: Malformed variable"},
        {VNum(1), VUnset(), "EEEEEE", "DoSet :1: Malformed variable"},
    });
}

TEST_F(ConvertCompareTest, TheMathEpsilonIsTheTolerance)
{
    // The tolerance is a global, so the old value is kept and put back for later tests. At 0.1, a
    // difference of 0.05 counts as equal and one of 0.2 does not.
    const double saved = g_MathEpsilon;
    g_MathEpsilon = 0.1;
    SetRows({
        {Dbl(1), Dbl(1.05), "011010", ""},
        {Dbl(1), Dbl(1.2), "110100", ""},
    });
    g_MathEpsilon = saved;
}

}  // namespace
