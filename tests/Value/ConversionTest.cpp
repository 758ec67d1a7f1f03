// Conversions of every kind to bool, int32, int64, real, pointer and hash, and the text form of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/ValueText.h"
#include "Harness/ScriptErrorCapture.h"
#include "ValueTestSupport.h"

using namespace value_test;

namespace {

// Runs values of many kinds through the conversions and the text form, checking both the result
// and the text of the script error raised. Two tables of named rows drive parameterized tests; a
// row builds its value in a captureless lambda, so the value is made inside the running test,
// after the fixture has installed its reader. The struct printers further down call back into
// RValue_ToText, so nested printing meets the recursion guard, whose count has to be back at zero
// afterwards. Readers, native printers and g_StrictNumberParsing are process-wide, so fixtures
// clear what they installed and the parsing test restores the old flag.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kDsMapTag = 0x02000002;
constexpr uint32_t kSpriteTag = 0x01000001;

// NaN compares unequal even to itself, so a plain == would fail the NaN row although the
// conversion is right.
bool SameReal(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// One value and what each conversion gives for it; a null error means none is raised.
struct ConversionCase {
    // Becomes the last part of the gtest test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // A plain function pointer: the lambda that fills it cannot capture anything.
    RValue (*make)();
    bool toBool;
    const char* boolError;
    // In a row with an int32Error this is the fallback returned once the error has been raised;
    // the other result fields pair with their errors in the same way.
    int32_t toInt32;
    const char* int32Error;
    int64_t toInt64;
    const char* int64Error;
    double toReal;
    const char* realError;
};

// Reals truncate toward zero for integers: 2.7 gives 2 and -2.7 gives -2. A real outside the int32
// range gives the int32 minimum, whereas an Int64 value keeps its low 32 bits, so 2^40 + 7 becomes
// 7. For int64 the special cases differ: 1e20 gives the minimum, plus infinity the maximum and NaN
// 0. As bool, 0.5 and negative numbers are false. The word "TRUE" converts to bool but to no
// number, and undefined is silently false as bool while the numeric conversions raise an error.
const ConversionCase kConversionCases[] = {
    {"Number", [] { return RValue_MakeReal(2.7); }, true, nullptr, 2, nullptr, 2, nullptr, 2.7, nullptr},
    {"NumberHalf", [] { return RValue_MakeReal(0.5); }, false, nullptr, 0, nullptr, 0, nullptr, 0.5, nullptr},
    {"NegativeNumber", [] { return RValue_MakeReal(-2.7); }, false, nullptr, -2, nullptr, -2, nullptr, -2.7, nullptr},
    {"NumberAboveInt32", [] { return RValue_MakeReal(3e9); }, true, nullptr, kInt32Min, nullptr, 3000000000LL, nullptr,
     3e9, nullptr},
    // 2^32: its low 32 bits are 0, but it is outside the int32 range all the same.
    {"NumberTwoToThe32", [] { return RValue_MakeReal(4294967296.0); }, true, nullptr, kInt32Min, nullptr,
     4294967296LL, nullptr, 4294967296.0, nullptr},
    {"NumberAboveInt64", [] { return RValue_MakeReal(1e20); }, true, nullptr, kInt32Min, nullptr, kInt64Min, nullptr,
     1e20, nullptr},
    {"NaN", [] { return RValue_MakeReal(kNaN); }, false, nullptr, kInt32Min, nullptr, 0, nullptr, kNaN, nullptr},
    {"PlusInfinity", [] { return RValue_MakeReal(kInf); }, true, nullptr, kInt32Min, nullptr, kInt64Max, nullptr, kInf,
     nullptr},
    {"MinusInfinity", [] { return RValue_MakeReal(-kInf); }, false, nullptr, kInt32Min, nullptr, kInt64Min, nullptr,
     -kInf, nullptr},
    {"BoolTrue", [] { return RValue_MakeBool(true); }, true, nullptr, 1, nullptr, 1, nullptr, 1.0, nullptr},
    {"DigitString", [] { return String("12"); }, true, nullptr, 12, nullptr, 12, nullptr, 12.0, nullptr},
    {"HexString", [] { return String("0x10"); }, true, nullptr, 16, nullptr, 16, nullptr, 16.0, nullptr},
    {"WordString", [] { return String("TRUE"); }, true, nullptr, 0, "unable to convert string \"TRUE\" to integer", 0,
     "unable to convert string \"TRUE\" to int64", 0.0, "unable to convert string \"TRUE\" to number"},
    {"BadString", [] { return String("abc"); }, false, "unable to convert string \"abc\" to bool", 0,
     "unable to convert string \"abc\" to integer", 0, "unable to convert string \"abc\" to int64", 0.0,
     "unable to convert string \"abc\" to number"},
    {"StringWithoutText", [] { return StringWithoutText(); }, false, nullptr, 0, nullptr, 0, nullptr, 0.0, nullptr},
    {"Int32", [] { return RValue_MakeInt32(-5); }, false, nullptr, -5, nullptr, -5, nullptr, -5.0, nullptr},
    {"Int64", [] { return RValue_MakeInt64((int64_t{1} << 40) + 7); }, true, nullptr, 7, nullptr,
     (int64_t{1} << 40) + 7, nullptr, 1099511627783.0, nullptr},
    {"Ref", [] { return RValue_MakeRef(kDsMapTag, 9); }, true, nullptr, 9, nullptr, 9, nullptr, 9.0, nullptr},
    {"Ptr", [] { return RValue_MakePtr(reinterpret_cast<void*>(0x1234)); }, true, nullptr, 0x1234, nullptr, 0x1234,
     nullptr, 0.0, "REAL argument incorrect type ptr"},
    {"Undefined", [] { return RValue_MakeUndefined(); }, false, nullptr, 0, "I32 argument is undefined", 0,
     "I64 argument is undefined", 0.0, "REAL argument incorrect type undefined"},
    {"Array", [] { return Array({}); }, false, "bool argument is array", 0, "I32 argument is array", 0,
     "INT64 argument is array", 0.0, "REAL argument incorrect type array"},
    {"Unset", [] { return RValue_MakeUnset(); }, false, "bool argument is unset", 0, "I32 argument is unset", 0,
     "I64 argument is unset", 0.0, "REAL argument is unset"},
    {"Null", [] { return RValue_MakeNull(); }, false, "bool argument incorrect type 12", 0,
     "I32 argument incorrect type 12", 0, "I64 argument incorrect type 12", 0.0, "REAL argument incorrect type null"},
    {"Struct", [] { return Struct(); }, true, nullptr, 0, "I32 argument incorrect type 6", 0,
     "I64 argument incorrect type 6", 0.0, "REAL argument incorrect type struct"},
    {"Instance", [] { return Instance(); }, true, nullptr, kInstanceId, nullptr, kInstanceId, nullptr,
     static_cast<double>(kInstanceId), nullptr},
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {
protected:
    // The Instance row converts to kInstanceId through this reader, so it has to be in place
    // before the test body makes and converts the value.
    void SetUp() override { Value_SetInstanceIdReader(&TestInstanceId); }
    void TearDown() override { Value_SetInstanceIdReader(nullptr); }

    // The last error raised while running f, or "" for none.
    template <typename F>
    static std::string ErrorOf(F f)
    {
        // A fresh capture per call ties the recorded error to f alone; nothing from an earlier
        // conversion can be returned here.
        ScriptErrorCapture capture;
        f();
        // Only the last error is returned, so this check keeps an unexpected earlier one from
        // going unnoticed. It is a non-fatal check because gtest's ASSERT macros cannot be used in
        // a function that returns a value.
        EXPECT_LE(capture.Errors().size(), 1u);
        return capture.LastError();
    }
};

// Maps a null error to the "" that ErrorOf returns when nothing was raised; building a std::string
// from a null pointer would be undefined behaviour.
std::string Expected(const char* error)
{
    return error != nullptr ? error : "";
}

TEST_P(ConversionTest, GivesTheValueOrTheErrorAndFallback)
{
    const ConversionCase& c = GetParam();
    // The same value goes through all four conversions, so one that altered its operand would
    // disturb the results after it.
    RValue v = c.make();
    // The start values differ from the fallbacks in the error rows (false, 0, 0 and 0.0), so a
    // fallback seen below was really written by the conversion.
    bool b = true;
    int32_t i32 = -1;
    int64_t i64 = -1;
    double real = -1.0;
    EXPECT_EQ(ErrorOf([&] { b = RValue_ToBool(&v); }), Expected(c.boolError));
    EXPECT_EQ(ErrorOf([&] { i32 = RValue_ToInt32(&v); }), Expected(c.int32Error));
    EXPECT_EQ(ErrorOf([&] { i64 = RValue_ToInt64(&v); }), Expected(c.int64Error));
    EXPECT_EQ(ErrorOf([&] { real = RValue_ToReal(&v); }), Expected(c.realError));
    EXPECT_EQ(b, c.toBool);
    EXPECT_EQ(i32, c.toInt32);
    EXPECT_EQ(i64, c.toInt64);
    EXPECT_TRUE(SameReal(real, c.toReal)) << real;
    Release(&v);
}

// The generator puts the row's name into the test name, for example
// EveryKind/ConversionTest.GivesTheValueOrTheErrorAndFallback/NaN, so a failure points at its row.
INSTANTIATE_TEST_SUITE_P(EveryKind, ConversionTest, testing::ValuesIn(kConversionCases),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(ConversionErrors, ThrowingHandlerUnwindsWithTheText)
{
    // In this mode a script error leaves the conversion as a C++ exception, so no fallback value
    // is returned.
    ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
    RValue v = RValue_MakeUnset();
    try {
        RValue_ToInt32(&v);
        // Reached only when the conversion returns normally.
        FAIL() << "no error raised";
    } catch (const ScriptErrorThrown& e) {
        EXPECT_EQ(e.text, "I32 argument is unset");
    }
}

// The flag changes only the real conversion here: "12abc" gives 12.0 with it off and an error with
// it on. The int32 conversion refuses the same text even with the flag off.
TEST(ConversionErrors, StrictParsingRefusesTrailingTextButIntegersAlwaysDo)
{
    RValue v = String("12abc");
    // The flag is global. The checks below are non-fatal, so the restore at the end runs even
    // after one of them fails.
    bool saved = g_StrictNumberParsing;
    {
        // The inner block ends the capture's life, so the strict half starts with no recorded
        // error.
        g_StrictNumberParsing = false;
        ScriptErrorCapture capture;
        EXPECT_EQ(RValue_ToReal(&v), 12.0);
        EXPECT_EQ(RValue_ToInt32(&v), 0);
        EXPECT_EQ(capture.LastError(), "unable to convert string \"12abc\" to integer");
    }
    {
        g_StrictNumberParsing = true;
        ScriptErrorCapture capture;
        EXPECT_EQ(RValue_ToReal(&v), 0.0);
        EXPECT_EQ(capture.LastError(), "unable to convert string \"12abc\" to number");
    }
    g_StrictNumberParsing = saved;
    Release(&v);
}

// Numbers become addresses by value: 4096.9 loses its fraction, and the string "ff00" is read as
// hexadecimal without a 0x prefix. Arrays and structs give the address of their record or object.
TEST(PointerConversion, TakesEveryKindThatCarriesAnAddressOrNumber)
{
    ScriptErrorCapture capture;
    RValue number = RValue_MakeReal(4096.9);
    RValue hex = String("ff00");
    RValue negative = RValue_MakeInt32(-1);
    RValue wide = RValue_MakeInt64(0x123456789A);
    RValue array = Array({});
    KVObjectBase* object = NewStruct();
    RValue structValue = Object(object);
    EXPECT_EQ(RValue_ToPtr(&number), reinterpret_cast<void*>(4096));
    EXPECT_EQ(RValue_ToPtr(&hex), reinterpret_cast<void*>(0xff00));
    // The int32 is sign-extended to pointer width, so -1 becomes an address with every bit set and
    // not 0xFFFFFFFF on a 64-bit target.
    EXPECT_EQ(RValue_ToPtr(&negative), reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(RValue_ToPtr(&wide), reinterpret_cast<void*>(0x123456789A));
    EXPECT_EQ(RValue_ToPtr(&array), array.arr);
    EXPECT_EQ(RValue_ToPtr(&structValue), object);
    // Has to come before the failing conversions below, because the same capture goes on
    // collecting their errors.
    EXPECT_TRUE(capture.Errors().empty());

    RValue undefined = RValue_MakeUndefined();
    RValue unset = RValue_MakeUnset();
    RValue vec = RValue_MakeUndefined();
    // The kind is overwritten by hand on an undefined value; the conversion must refuse it by kind
    // alone, and its message carries the kind's number, not its name.
    vec.kind = KIND_VEC3;
    EXPECT_EQ(RValue_ToPtr(&undefined), nullptr);
    EXPECT_EQ(capture.LastError(), "PTR argument is undefined");
    EXPECT_EQ(RValue_ToPtr(&unset), nullptr);
    EXPECT_EQ(capture.LastError(), "PTR argument is unset");
    EXPECT_EQ(RValue_ToPtr(&vec), nullptr);
    EXPECT_EQ(capture.LastError(), "PTR argument incorrect type 4");
    Release(&hex);
    Release(&array);
}

// A string hashes by CRC-32 left without the final inversion, so "abc" gives 0x352441C2 ^
// 0xFFFFFFFF = 0xCADBBE3D. Undefined hashes to 1, which keeps it apart from the 0 returned along
// with the error for unset.
TEST(HashConversion, StringsHashTheirTextAndOtherKindsTheirPayload)
{
    RValue text = String("abc");
    RValue empty = StringWithoutText();
    RValue undefined = RValue_MakeUndefined();
    RValue negative = RValue_MakeInt32(-3);
    RValue number = RValue_MakeReal(1.5);
    EXPECT_EQ(RValue_ToHash(&text), 0x352441C2 ^ 0xFFFFFFFF);  // CRC-32 of "abc" without the final inversion
    // With no characters the CRC stays at its start value. The cast from an unsigned 32-bit number
    // makes the expected hash 4294967295; a sign-extended result of -1 would fail.
    EXPECT_EQ(RValue_ToHash(&empty), static_cast<int64_t>(0xFFFFFFFFu));
    EXPECT_EQ(RValue_ToHash(&undefined), 1);
    EXPECT_EQ(RValue_ToHash(&negative), -3);
    // A real hashes as the raw bits of its double, read through the i64 member, and not as a
    // truncated number: 1.5 does not hash to 1.
    EXPECT_EQ(RValue_ToHash(&number), number.i64);

    ScriptErrorCapture capture;
    RValue unset = RValue_MakeUnset();
    EXPECT_EQ(RValue_ToHash(&unset), 0);
    EXPECT_EQ(capture.LastError(), "HASH argument is unset");
    Release(&text);
    Release(&empty);
}

// Text forms of single values.
struct TextCase {
    const char* name;
    RValue (*make)();
    const char* text;
};

// Stands in for the asset name lookup and offers both ways of having no name: null for a foreign
// tag and "<undefined>" for a sprite index other than 3.
const char* SpriteName(uint32_t tag, int32_t index)
{
    if (tag != kSpriteTag) {
        return nullptr;
    }
    // The placeholder is not null, yet the text form must not print it: the UnnamedAsset row with
    // index 4 expects "ref sprite 4".
    return index == 3 ? "spr_player" : "<undefined>";
}

// Whole reals print without a fraction and others with two decimals, so 2.5 gives "2.50". The
// whole-number form ends with the int64 range: -2^63 still fits and prints plainly, while 1e20
// does not and gets ".00". Strings are quoted only inside arrays. Kinds without a text form give
// an empty string and no error.
const TextCase kTextCases[] = {
    {"WholeNumber", [] { return RValue_MakeReal(3.0); }, "3"},
    {"Fraction", [] { return RValue_MakeReal(2.5); }, "2.50"},
    {"NegativeFraction", [] { return RValue_MakeReal(-1.25); }, "-1.25"},
    {"Huge", [] { return RValue_MakeReal(1e20); }, "100000000000000000000.00"},
    {"NegativeZero", [] { return RValue_MakeReal(-0.0); }, "0"},
    {"MostNegativeInt64", [] { return RValue_MakeReal(-9223372036854775808.0); }, "-9223372036854775808"},
    {"NaN", [] { return RValue_MakeReal(kNaN); }, "NaN"},
    {"Infinity", [] { return RValue_MakeReal(kInf); }, "inf"},
    {"MinusInfinity", [] { return RValue_MakeReal(-kInf); }, "-inf"},
    {"String", [] { return String("plain"); }, "plain"},
    {"StringWithoutText", [] { return StringWithoutText(); }, ""},
    {"Int32", [] { return RValue_MakeInt32(-7); }, "-7"},
    {"Int64", [] { return RValue_MakeInt64(kInt64Max); }, "9223372036854775807"},
    {"BoolFalse", [] { return RValue_MakeBool(false); }, "0"},
    {"BoolTwo",
     [] {
         // A bool keeps its payload as a real, so it can hold something other than 0 or 1; the
         // text must still be "1".
         RValue v = RValue_MakeBool(true);
         v.real = 2.0;
         return v;
     },
     "1"},
    {"BoolNaN",
     [] {
         RValue v = RValue_MakeBool(true);
         // NaN must count as true here. A comparison such as "greater than 0.5" would be false for
         // it and print "0".
         v.real = kNaN;
         return v;
     },
     "1"},
    {"Undefined", [] { return RValue_MakeUndefined(); }, "undefined"},
    {"NullPtr", [] { return RValue_MakePtr(nullptr); }, "null"},
    {"NullObject", [] { return Object(nullptr); }, "null"},
    {"DsRef", [] { return RValue_MakeRef(kDsMapTag, 3); }, "ref ds_map 3"},
    {"NamedAsset", [] { return RValue_MakeRef(kSpriteTag, 3); }, "ref sprite spr_player"},
    {"UnnamedAsset", [] { return RValue_MakeRef(kSpriteTag, 4); }, "ref sprite 4"},
    {"NegativeAsset", [] { return RValue_MakeRef(kSpriteTag, -1); }, "ref sprite -1"},
    {"UnknownTag", [] { return RValue_MakeRef(0x0100000E, 2); }, "ref unknown 2"},
    {"Null", [] { return RValue_MakeNull(); }, ""},
    {"Vec3",
     [] {
         RValue v = RValue_MakeUndefined();
         v.kind = KIND_VEC3;
         return v;
     },
     ""},
    {"KindAbove15",
     [] {
         RValue v = RValue_MakeUndefined();
         // A kind number past the known range has to be ignored: nothing is appended and no error
         // is raised.
         v.kind = 40;
         return v;
     },
     ""},
    {"FlatArray", [] { return Array({RValue_MakeReal(1), RValue_MakeInt32(2)}); }, "[ 1,2 ]"},
    {"EmptyArray", [] { return Array({}); }, "[  ]"},
    {"NestedArray",
     [] {
         RValue inner = Array({RValue_MakeBool(true)});
         RValue text = String("a");
         RValue outer = Array({RValue_MakeReal(1), text, inner});
         // The outer array holds its own references, so dropping the local ones leaves it as the
         // sole owner, and releasing the result frees the nested values too.
         Release(&inner);
         Release(&text);
         return outer;
     },
     "[ 1,\"a\",[ 1 ] ]"},
};

class TextFormTest : public testing::TestWithParam<TextCase> {
protected:
    // The NamedAsset and UnnamedAsset rows depend on this reader; TearDown clears it because it is
    // global.
    void SetUp() override { Value_SetAssetNameReader(&SpriteName); }
    void TearDown() override { Value_SetAssetNameReader(nullptr); }
};

TEST_P(TextFormTest, AppendsTheKindsText)
{
    ScriptErrorCapture capture;
    RValue v = GetParam().make();
    EXPECT_EQ(Text(v), GetParam().text);
    // No row may raise an error, not even those with empty text; unset, which does raise one, has
    // a test of its own.
    EXPECT_TRUE(capture.Errors().empty());
    Release(&v);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TextFormTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(TextForm, UnsetIsAnErrorAndAppendsNothing)
{
    ScriptErrorCapture capture;
    EXPECT_EQ(Text(RValue_MakeUnset()), "");
    EXPECT_EQ(capture.LastError(), "STRING argument is unset");
}

TEST(TextForm, AnArrayThatHoldsItselfPrintsTheWarningInsteadOfRecursing)
{
    RValue array = Array({RValue_MakeReal(5)});
    // Index 1 lies just past the only element, so the array grows to two elements, the second
    // being the array itself.
    RValue_SetIndexed(&array, &array, nullptr, 1);
    // The warning takes the place of the inner array and is quoted as a string element would be.
    EXPECT_EQ(Text(array), "[ 5,\"Warning: recursive array found\" ]");
    // An entry left in the guard would make a later print of an object at the same address look
    // recursive.
    EXPECT_EQ(RecursionGuard_Count(), 0);
    Release(&array);
}

// A short script loop can nest arrays this deep; printing one must not end the process.
TEST(TextForm, AnArrayNestedTenThousandDeepPrintsWhole)
{
    constexpr int kDepth = 10000;
    RValue array = Array({RValue_MakeReal(7)});
    for (int level = 1; level < kDepth; ++level) {
        // Each round wraps the array so far and adds its level, giving [ 7 ], then [ [ 7 ],1 ],
        // then [ [ [ 7 ],1 ],2 ], up to level 9999.
        RValue outer = Array({array, RValue_MakeReal(level)});
        // The outer array now keeps the inner one alive. Dropping this reference leaves one owner
        // per level, so the single release at the end can free the whole chain.
        Release(&array);
        array = outer;
    }
    const std::string text = Text(array);
    // One opening and one closing bracket per level shows that no level was cut off or replaced by
    // the recursion warning.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), kDepth);
    EXPECT_EQ(std::count(text.begin(), text.end(), ']'), kDepth);
    EXPECT_EQ(text.substr(0, 10), "[ [ [ [ [ ");
    EXPECT_NE(text.find("[ 7 ],1 ],2 ]"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), ",9999 ]");
    EXPECT_EQ(RecursionGuard_Count(), 0);
    Release(&array);
}

TEST(TextForm, AppendsToWhatTheBlockHoldsAndGrowsItWithoutCutting)
{
    // With 4 bytes, "ab" and its terminator fit but the 300 characters do not. The growth rule
    // gives max(2 x 4, 2 + 300 + 2) = 304.
    int32_t capacity = 4;
    // The block comes from KVAlloc because RValue_ToText may replace it with a larger one, and
    // KVFree releases whichever block is left.
    auto* start = static_cast<char*>(KVAlloc(capacity));
    std::strcpy(start, "ab");
    // The position points at the terminator, so the new text overwrites it and follows "ab"
    // directly.
    char* position = start + 2;
    std::string longText(300, 'x');
    RValue v = String(longText.c_str());
    // Start, position and capacity go in by address, since growing the block moves it. Pointers
    // into the old block must not be used afterwards.
    RValue_ToText(&position, &start, &capacity, &v);
    EXPECT_EQ(std::string(start), "ab" + longText);
    EXPECT_EQ(position - start, 302);
    // The block grows to max(2 x capacity, used + length + 2).
    EXPECT_EQ(capacity, 304);
    // Frees the block that start names now, which need not be the one allocated above.
    KVFree(start);
    Release(&v);
}

// Struct printers used through the shared prototypes: "{ inner }" with the "inner" variable's text.
void TestStructPrinter(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Struct printers receive the printed object as self, so the instance pointer is cast back to
    // the object type.
    auto* object = reinterpret_cast<KVObjectBase*>(self);
    TextBuilder text;
    text.Append("{ ");
    RValue* inner = object->FindVarByName("inner");
    if (inner != nullptr) {
        // Null pointers with a capacity of 0 are a valid start: RValue_ToText allocates the block
        // when it has something to append.
        char* start = nullptr;
        char* position = nullptr;
        int32_t capacity = 0;
        // This nested call is where a struct that holds itself comes round again and the recursion
        // guard answers with the warning.
        RValue_ToText(&position, &start, &capacity, inner);
        // The start stays null when nothing was appended, as no block was needed then.
        text.Append(start != nullptr ? start : "");
        KVFree(start);
    }
    text.Append(" }");
    // The builder is local, so the result is set through RValue_SetString and not through the
    // constant form, which keeps the caller's pointer.
    RValue_SetString(&result, text.Text());
}

// Serves both as the native printer for functions and as the function wrapped by the method value
// in the method test.
void TestMethodPrinter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "function");
}

class StructTextTest : public testing::Test {
protected:
    void SetUp() override { Struct_SetNativePrinters(&TestStructPrinter, &TestMethodPrinter); }
    void TearDown() override { Struct_SetNativePrinters(nullptr, nullptr); }

    // Struct_SetupObject is what makes the struct printable; a plain Struct() without it prints
    // nothing, as a later test shows.
    static RValue NewPrintedStruct()
    {
        KVObjectBase* object = NewStruct();
        Struct_SetupObject(object);
        return Object(object);
    }
};

// A printer runs unquoted, also for a struct inside an array, while the array's own strings stay quoted.
TEST_F(StructTextTest, StructsPrintThroughTheirToStringUnquotedEvenInsideArrays)
{
    RValue s = NewPrintedStruct();
    s.obj->AddString("inner", "hi");
    EXPECT_EQ(Text(s), "{ hi }");
    RValue text = String("t");
    RValue inArray = Array({s, text});
    // The array quotes its own string "t", but "hi" is printed by a nested call from the struct's
    // printer and must not inherit that quoting.
    EXPECT_EQ(Text(inArray), "[ { hi },\"t\" ]");
    Release(&text);
    Release(&inArray);
}

TEST_F(StructTextTest, AStructThatHoldsItselfPrintsTheWarning)
{
    RValue s = NewPrintedStruct();
    s.obj->AddObject("inner", s.obj);
    // The outer braces come from the first visit to the struct. The second visit, through "inner",
    // finds it in the guard and yields only the quoted warning.
    EXPECT_EQ(Text(s), "{ \"Warning: recursive struct found\" }");
    EXPECT_EQ(RecursionGuard_Count(), 0);
}

TEST_F(StructTextTest, MethodsPrintThroughTheFunctionPrototype)
{
    RValue m = Method(&TestMethodPrinter);
    // The prototype is set by hand, so the lookup of toString goes from the method object to the
    // shared function prototype.
    m.obj->prototype = Struct_GetFunctionPrototype();
    EXPECT_EQ(Text(m), "function");
}

// Compiled functions take the result as their third parameter and also return it, unlike the
// native printers above, which take it first and return nothing.
RValue& CompiledPrinter(CInstance* self, CInstance*, RValue& result, int argc, RValue**)
{
    EXPECT_EQ(argc, 0);
    // Returning the class name shows which object arrived as self.
    RValue_SetString(&result, reinterpret_cast<KVObjectBase*>(self)->className);
    return result;
}

TEST_F(StructTextTest, AnOwnCompiledToStringRunsWithTheObjectAsSelf)
{
    RValue s = NewPrintedStruct();
    s.obj->className = "Own";
    auto* printer = new CScriptRef();
    printer->compiledFunction = &CompiledPrinter;
    // The struct also has the shared printer through its setup, so "Own" in place of a braced text
    // proves that its own toString variable wins.
    s.obj->AddObject("toString", printer);
    EXPECT_EQ(Text(s), "Own");
}

TEST_F(StructTextTest, AnObjectWithoutToStringPrintsNothingAndGainsNoVariable)
{
    RValue s = Struct();
    EXPECT_EQ(Text(s), "");
    // Looking up a missing toString must not create the variable as a side effect.
    EXPECT_EQ(s.obj->VariableCount(), 0);
}

TEST_F(StructTextTest, AnErrorInsideToStringLeavesTheGuardAndQuotingClean)
{
    RValue s = NewPrintedStruct();
    RValue unset = RValue_MakeUnset();
    // Unset has no text form, so the nested RValue_ToText call inside the printer raises the error
    // while the struct is still in the guard.
    s.obj->AddValue("inner", &unset);
    {
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        // The exception passes through the printer and the outer print, so guard entry and quoting
        // state have to be restored during unwinding.
        EXPECT_THROW(Text(s), ScriptErrorThrown);
    }
    EXPECT_EQ(RecursionGuard_Count(), 0);
    RValue text = String("top");
    // Quotes around "top" would mean that the quoting state of the interrupted print had survived.
    EXPECT_EQ(Text(text), "top");
    Release(&text);
}

TEST(TextBuilderTest, GrowsByHalfAndAlwaysKeepsRoomForTheTerminator)
{
    TextBuilder text;
    EXPECT_NE(text.Reserve(1), nullptr);
    // One character was reserved, and the terminator needs a second byte.
    EXPECT_GE(text.capacity, 2);
    text.Append("a");
    EXPECT_STREQ(text.Text(), "a");
    // The largest unsigned 32-bit number must print in full; a narrowing to int32 would give -1.
    text.AppendInt(4294967295u);
    RValue v = RValue_MakeReal(0.5);
    text.AppendValue(&v);
    EXPECT_STREQ(text.Text(), "a42949672950.50");
    // The parts are "a", the ten digits of 4294967295 and "0.50", hence the length 1 + 10 + 4 =
    // 15.
    EXPECT_EQ(text.Length(), 15);
    text.Free();
    EXPECT_EQ(text.data, nullptr);
    EXPECT_EQ(text.capacity, 0);
    // After Free the data pointer is null, yet Text() must still return a usable empty string.
    EXPECT_STREQ(text.Text(), "");
}

TEST(TextBuilderTest, ValuesLongerThanTheScratchBlockArriveWhole)
{
    std::string longText(1000, 'z');
    RValue v = String(longText.c_str());
    EXPECT_EQ(Text(v), longText);
    Release(&v);
}

}  // namespace
