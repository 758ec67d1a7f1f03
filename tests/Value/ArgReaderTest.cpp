// Argument readers of built-ins: accepted kinds and results, the message for each refused kind, references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Harness/ScriptErrorCapture.h"
#include "ValueTestSupport.h"

using namespace value_test;

namespace {

// As an argument, NaN is accepted by the integer readers and gives each its own fixed result: 0,
// 0x80000000 and the smallest int64.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// This is what the int64 reader returns for a number it cannot hold, such as 1e30 or NaN.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
// The tag says what kind of thing a reference points to, and the index says which one. Two
// references with the same index but different tags must not be taken for each other.
constexpr uint32_t kDsListTag = 0x02000001;
constexpr uint32_t kDsMapTag = 0x02000002;
constexpr uint32_t kScriptTag = 0x01000005;
// Argument index used by the message table: messages count from 1 except where they count from 0.
constexpr int kIndex = 2;

// Three arguments with the value under test last, so that messages name argument 3 (or 2).
struct Arguments {
    // The two undefined values in front only fill places, so that a reader using the wrong index
    // would meet a different kind.
    explicit Arguments(RValue v) : values{RValue_MakeUndefined(), RValue_MakeUndefined(), v} {}
    // Only the last slot is released, because undefined values hold nothing that needs it.
    ~Arguments() { Release(&values[kIndex]); }
    RValue values[3];
};

// The value is given as a function and not as a finished RValue, so it is built inside the running
// test, after SetUp, and not while the static table is set up. Lambdas without captures convert to
// these plain function pointers.
struct RefusalCase {
    const char* name;
    RValue (*make)();
    void (*read)(RValue* args);
    const char* message;
};

// The array is filled first and marked immutable afterwards.
RValue ImmutableArray()
{
    RValue v = Array({RValue_MakeReal(1)});
    v.arr->flags |= REFARRAY_FLAG_IMMUTABLE;
    return v;
}

// Index 2 appears as "argument 3" in most messages, but as "argument 2" in those with "::", from
// the array and method readers. Readers differ in what they refuse: KVGetReal rejects an instance
// and the text "-2", while KVGetInt32 reads an instance as its id and KVGetFloat takes "-2.5". A
// new row needs a unique name made of letters, digits or underscores, because it becomes part of
// the test's name.
const RefusalCase kRefusals[] = {
    {"BoolOfString", [] { return String("1"); }, [](RValue* a) { KVGetBool(a, kIndex); },
     "test_fn argument 3 incorrect type (string) expecting a Boolean (KVGB)"},
    {"BoolOfArray", [] { return Array({}); }, [](RValue* a) { KVGetBool(a, kIndex); },
     "test_fn argument 3 incorrect type (array) expecting a Boolean (KVGB)"},
    {"BoolOfUnset", [] { return RValue_MakeUnset(); }, [](RValue* a) { KVGetBool(a, kIndex); },
     "test_fn argument 3 incorrect type (unknown) expecting a Boolean (KVGB)"},
    {"Int32OfArray", [] { return Array({}); }, [](RValue* a) { KVGetInt32(a, kIndex); },
     "test_fn argument 3 incorrect type (array) expecting a Number (KVGI32)"},
    {"Int32OfWord", [] { return String("abc"); }, [](RValue* a) { KVGetInt32(a, kIndex); },
     "test_fn argument 3 incorrect type (string) expecting a Number (KVGI32)"},
    {"Int32OfStruct", [] { return Struct(); }, [](RValue* a) { KVGetInt32(a, kIndex); },
     "test_fn argument 3 incorrect type (struct) expecting a Number (KVGI32)"},
    {"Int32OfUndefined", [] { return RValue_MakeUndefined(); }, [](RValue* a) { KVGetInt32(a, kIndex); },
     "test_fn argument 3 incorrect type (undefined) expecting a Number (KVGI32)"},
    {"Uint32OfNull", [] { return RValue_MakeNull(); }, [](RValue* a) { KVGetUint32(a, kIndex); },
     "test_fn argument 3 incorrect type (null) expecting a Number (KVGU32)"},
    {"Int64OfPtr", [] { return RValue_MakePtr(nullptr); }, [](RValue* a) { KVGetInt64(a, kIndex); },
     "test_fn argument 3 incorrect type (ptr) expecting a Number"},
    {"RealOfInstance", [] { return Instance(); }, [](RValue* a) { KVGetReal(a, kIndex); },
     "test_fn argument 3 incorrect type (struct) expecting a Number (KVGR)"},
    {"RealOfMinusText", [] { return String("-2"); }, [](RValue* a) { KVGetReal(a, kIndex); },
     "test_fn argument 3 incorrect type (string) expecting a Number (KVGR)"},
    {"FloatOfUndefined", [] { return RValue_MakeUndefined(); }, [](RValue* a) { KVGetFloat(a, kIndex); },
     "test_fn argument 3 incorrect type (undefined) expecting a Number (KVGF)"},
    {"PtrOfNumber", [] { return RValue_MakeReal(1); }, [](RValue* a) { KVGetPtr(a, kIndex); },
     "test_fn argument 3 incorrect type (number) expecting a Pointer"},
    {"PtrOrIntOfBool", [] { return RValue_MakeBool(true); }, [](RValue* a) { KVGetPtrOrInt(a, kIndex); },
     "test_fn argument 3 incorrect type (bool) expecting a Number or Pointer"},
    {"StringOfNull", [] { return RValue_MakeNull(); }, [](RValue* a) { KVGetString(a, kIndex); },
     "test_fn argument 3 incorrect type (null) expecting a String (KVGS)"},
    {"StringOfUnset", [] { return RValue_MakeUnset(); }, [](RValue* a) { KVGetString(a, kIndex); },
     "test_fn argument 3 incorrect type (unknown) expecting a String (KVGS)"},
    {"StructOfNumber", [] { return RValue_MakeReal(1); }, [](RValue* a) { KVGetStruct(a, kIndex); },
     "test_fn argument 3 incorrect type (number) needs to be a struct"},
    {"StructOfInstance", [] { return Instance(); }, [](RValue* a) { KVGetStruct(a, kIndex); },
     "test_fn argument 3 cannot be an instance"},
    {"ArrayOfNumber", [] { return RValue_MakeReal(1); }, [](RValue* a) { KVGetArray(a, kIndex, false); },
     "test_fn :: argument 2 is not an array"},
    {"MutableArrayOfImmutable", &ImmutableArray, [](RValue* a) { KVGetArray(a, kIndex, true); },
     "test_fn :: argument 2 cannot be an immutable array"},
    {"MethodOfString", [] { return String("f"); },
     [](RValue* a) { KVGetMethodOrFunction(a, kIndex, nullptr, nullptr); },
     "test_fn :: argument 2 is neither a method or a function"},
    {"RefOfOtherType", [] { return RValue_MakeRef(kDsListTag, 1); },
     [](RValue* a) { KVGetRefIndex(a, kIndex, kDsMapTag, false); },
     "test_fn argument 3 incorrect type (ds_list) expecting a ds_map"},
    {"RefOfUndefined", [] { return RValue_MakeUndefined(); },
     [](RValue* a) { KVGetRefIndex(a, kIndex, kDsMapTag, false); },
     "test_fn argument 3 incorrect type (undefined) expecting a ds_map"},
};

class ReaderRefusalTest : public testing::TestWithParam<RefusalCase> {
protected:
    // The reader of instance ids is a global hook, so TearDown sets it back to null to keep it
    // from reaching other tests.
    void SetUp() override { Value_SetInstanceIdReader(&TestInstanceId); }
    void TearDown() override { Value_SetInstanceIdReader(nullptr); }
    // As a member, the scope covers the whole test body, which is how the messages come to name
    // test_fn.
    CurrentBuiltinScope m_builtin{&kTestBuiltin};
};

// What the reader returns is ignored here; the fallback values are checked in the tests further
// down.
TEST_P(ReaderRefusalTest, NamesTheBuiltinTheArgumentAndTheKind)
{
    ScriptErrorCapture capture;
    Arguments args(GetParam().make());
    GetParam().read(args.values);
    // Exactly one error is required, so a reader that reports the same refusal twice fails as well
    // as one that stays silent.
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_EQ(capture.LastError(), GetParam().message);
}

// The row's name field becomes the suffix of the test name, so a failure points to its row
// directly.
INSTANTIATE_TEST_SUITE_P(WrongKinds, ReaderRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// What the integer readers make of each accepted value.
struct IntegerCase {
    const char* name;
    RValue (*make)();
    // The three expectations are separate because the readers do not simply narrow one shared
    // result; NaN gives 0 as int32 but 0x80000000 as uint32.
    int32_t int32;
    uint32_t uint32;
    int64_t int64;
};

// Fractions are cut towards zero, so 2.9 gives 2. The 32-bit readers keep the low 32 bits of a
// larger whole number: 4294967296 gives 0, and 2^32 + 3 gives 3. Negative numbers wrap for uint32,
// so -1 gives 4294967295 and -5 gives 0xFFFFFFFB. The real 1e30 becomes the smallest int64, whose
// low 32 bits are 0. A reference gives its index and an instance its id.
const IntegerCase kIntegerCases[] = {
    {"Fraction", [] { return RValue_MakeReal(2.9); }, 2, 2, 2},
    {"MinusOne", [] { return RValue_MakeReal(-1); }, -1, 4294967295u, -1},
    {"TwoToThe32", [] { return RValue_MakeReal(4294967296.0); }, 0, 0, 4294967296LL},
    {"BeyondInt64", [] { return RValue_MakeReal(1e30); }, 0, 0, kInt64Min},
    {"NaN", [] { return RValue_MakeReal(kNaN); }, 0, 0x80000000u, kInt64Min},
    {"Bool", [] { return RValue_MakeBool(true); }, 1, 1, 1},
    {"DigitText", [] { return String("42"); }, 42, 42, 42},
    {"HexText", [] { return String("0x10"); }, 16, 16, 16},
    // The script-level number of "12abc" is NaN.
    {"DigitThenLetters", [] { return String("12abc"); }, 0, 0x80000000u, kInt64Min},
    {"Int32", [] { return RValue_MakeInt32(-5); }, -5, 0xFFFFFFFBu, -5},
    {"Int64", [] { return RValue_MakeInt64((int64_t{1} << 32) + 3); }, 3, 3, (int64_t{1} << 32) + 3},
    {"Ref", [] { return RValue_MakeRef(kDsMapTag, 9); }, 9, 9, 9},
    {"Instance", [] { return Instance(); }, kInstanceId, kInstanceId, kInstanceId},
};

// No current built-in is set, since these reads must not produce a message that would name one.
class IntegerReaderTest : public testing::TestWithParam<IntegerCase> {
protected:
    void SetUp() override { Value_SetInstanceIdReader(&TestInstanceId); }
    void TearDown() override { Value_SetInstanceIdReader(nullptr); }
};

TEST_P(IntegerReaderTest, ReadsWithoutError)
{
    ScriptErrorCapture capture;
    // The same value is read three times, so this also relies on a reader leaving its argument
    // unchanged.
    Arguments args(GetParam().make());
    EXPECT_EQ(KVGetInt32(args.values, kIndex), GetParam().int32);
    EXPECT_EQ(KVGetUint32(args.values, kIndex), GetParam().uint32);
    EXPECT_EQ(KVGetInt64(args.values, kIndex), GetParam().int64);
    EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
}

INSTANTIATE_TEST_SUITE_P(AcceptedKinds, IntegerReaderTest, testing::ValuesIn(kIntegerCases),
                         [](const testing::TestParamInfo<IntegerCase>& info) { return info.param.name; });

using ReaderTest = BuiltinTest;

TEST_F(ReaderTest, RealAndFloatReaders)
{
    ScriptErrorCapture capture;
    // This is 9007199254740993, which a double cannot hold; the nearest even neighbour,
    // 9007199254740992, is expected.
    Arguments wide(RValue_MakeInt64((int64_t{1} << 53) + 1));
    Arguments text(String("1.5e3"));
    // This is 2^24 + 1, one more than a float can hold exactly, so it rounds to 16777216.
    Arguments single(RValue_MakeInt32(16777217));
    // The float reader accepts text with a minus sign, which the real reader refuses in the table
    // above.
    Arguments minus(String("-2.5"));
    Arguments instance(Instance());
    EXPECT_EQ(KVGetReal(wide.values, kIndex), 9007199254740992.0);
    EXPECT_EQ(KVGetReal(text.values, kIndex), 1500.0);
    EXPECT_EQ(KVGetFloat(single.values, kIndex), 16777216.0f);
    EXPECT_EQ(KVGetFloat(minus.values, kIndex), -2.5f);
    EXPECT_EQ(KVGetFloat(instance.values, kIndex), static_cast<float>(kInstanceId));
    EXPECT_TRUE(capture.Errors().empty()) << capture.LastError();
}

TEST_F(ReaderTest, BoolReaderThresholds)
{
    // Only its address is used, as a pointer that is not null.
    static int marker = 0;
    // A real must be greater than 0.5 to be true: 0.5 is false and 0.51 is true. The int32 -1 is
    // false as well, so "not zero" is not the rule for numbers. Undefined is false without an
    // error, unlike in the number readers.
    struct {
        RValue value;
        bool expected;
    } cases[] = {
        {RValue_MakeReal(0.5), false},  {RValue_MakeReal(0.51), true},
        {RValue_MakeBool(true), true},  {RValue_MakeInt32(-1), false},
        {RValue_MakeInt64(1), true},    {RValue_MakeRef(kDsMapTag, 0), false},
        {RValue_MakeUndefined(), false}, {RValue_MakePtr(&marker), true},
    };
    // The index must keep pointing at the bool entry if rows are added. 0.25 would be false as a
    // real, so a true result shows that the threshold does not apply to bools.
    cases[2].value.real = 0.25;  // any non-zero bool payload is true
    ScriptErrorCapture capture;
    for (auto& c : cases) {
        EXPECT_EQ(KVGetBool(&c.value, 0), c.expected) << RValue_KindName(&c.value);
    }
    EXPECT_TRUE(capture.Errors().empty());
}

TEST_F(ReaderTest, StringReaderGivesTextFormsThatOutliveTheValue)
{
    ScriptErrorCapture capture;
    Arguments number(RValue_MakeReal(2.5));
    Arguments array(Array({RValue_MakeReal(1), String("a")}));
    Arguments none(StringWithoutText());
    Arguments undefined(RValue_MakeUndefined());
    // A fraction is written with two decimals, while the whole number 1 inside the array below has
    // none and the string there is put in quotes.
    EXPECT_STREQ(KVGetString(number.values, kIndex), "2.50");
    const char* arrayText = KVGetString(array.values, kIndex);
    // The array is released before its text is compared, so the text must have storage of its own
    // and not point into the value.
    Release(&array.values[kIndex]);
    EXPECT_STREQ(arrayText, "[ 1,\"a\" ]");
    EXPECT_STREQ(KVGetString(none.values, kIndex), "");
    EXPECT_STREQ(KVGetString(undefined.values, kIndex), "undefined");
    EXPECT_TRUE(capture.Errors().empty());

    // Null comes after the check for no errors because KVGetString reports it, as the StringOfNull
    // row shows, and still returns an empty text. KVGetStringOrNull gives a null pointer instead,
    // so a caller can tell the two apart.
    Arguments null(RValue_MakeNull());
    EXPECT_STREQ(KVGetString(null.values, kIndex), "");
    EXPECT_EQ(KVGetStringOrNull(null.values, kIndex), nullptr);
}

TEST_F(ReaderTest, PointerStructAndArrayReadersGiveWhatTheyHoldOrTheirFallback)
{
    ScriptErrorCapture capture;
    int target = 0;
    Arguments pointer(RValue_MakePtr(&target));
    Arguments number(RValue_MakeReal(3.9));
    Arguments small(RValue_MakeInt32(-2));
    Arguments structValue(Struct());
    Arguments immutable(ImmutableArray());
    EXPECT_EQ(KVGetPtr(pointer.values, kIndex), &target);
    // The combined reader returns a pointer as its address and a number as an integer, with 3.9
    // cut to 3 and -2 kept.
    EXPECT_EQ(KVGetPtrOrInt(pointer.values, kIndex), reinterpret_cast<intptr_t>(&target));
    EXPECT_EQ(KVGetPtrOrInt(number.values, kIndex), 3);
    EXPECT_EQ(KVGetPtrOrInt(small.values, kIndex), -2);
    EXPECT_EQ(KVGetStruct(structValue.values, kIndex), structValue.values[kIndex].obj);
    // The last argument asks for an array that may be changed. With false the immutable array is
    // accepted; with true, further down, the same value is refused.
    EXPECT_EQ(KVGetArray(immutable.values, kIndex, false), immutable.values[kIndex].arr);
    EXPECT_TRUE(capture.Errors().empty());

    // Each refusal has a fallback that the caller can test: -1 from the combined reader and a null
    // pointer from the others. The struct is refused here although its own reader accepted it
    // above.
    EXPECT_EQ(KVGetPtrOrInt(structValue.values, kIndex), -1);
    EXPECT_EQ(KVGetPtr(number.values, kIndex), nullptr);
    EXPECT_EQ(KVGetStruct(number.values, kIndex), nullptr);
    EXPECT_EQ(KVGetArray(immutable.values, kIndex, true), nullptr);
    // Four refused reads give four errors, one for each.
    EXPECT_EQ(capture.Errors().size(), 4u);
}

// The "method" built-in of these tests: an unbound method whose extension index records the function
// number it was given.
void MakeTestMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // ASSERT_EQ leaves only this function, so after a wrong count result is not set and the
    // calling test goes on.
    ASSERT_EQ(argc, 2);
    // The first argument is the value to bind to; undefined means that the method is bound to
    // nothing.
    EXPECT_EQ(args[0].Kind(), KIND_UNDEFINED);
    auto* method = new CScriptRef();
    // The field serves only as a place to store the number, so the test can see which function was
    // asked for.
    method->extensionIndex = KVGetInt32(args, 1);
    RValue_SetObject(&result, method);
}

// Registers (or replaces) the "method" built-in of the registry.
void RegisterMethodBuiltin(BuiltinFunction function)
{
    int32_t id = -1;
    // The registry outlives a single test and may already hold the name, so an existing entry is
    // replaced and not added again. The id is filled by the lookup but not needed.
    if (Function_Find("method", &id)) {
        Function_Replace("method", function);
    } else {
        Function_Add("method", function, 2);
    }
}

TEST_F(ReaderTest, MethodReaderKeepsMethodsAndTurnsFunctionNumbersIntoMethods)
{
    ScriptErrorCapture capture;
    Arguments method(Method(&MakeTestMethod));
    // A value that is already a method comes back as the very same slot, with no new object made.
    EXPECT_EQ(KVGetMethodOrFunction(method.values, kIndex, nullptr, nullptr), &method.values[kIndex]);

    // Numbers and script references are turned into methods by calling this built-in, so it must
    // be registered before the next reads.
    RegisterMethodBuiltin(&MakeTestMethod);
    Arguments number(RValue_MakeReal(12));
    Arguments scriptRef(RValue_MakeRef(kScriptTag, 100003));
    RValue* made = KVGetMethodOrFunction(number.values, kIndex, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    // The result lies in a slot of its own, so the caller's number is not overwritten by the
    // method made from it.
    EXPECT_NE(made, &number.values[kIndex]);
    ASSERT_EQ(made->Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(made->obj)->extensionIndex, 12);
    // The pointer is checked before the next read replaces it, so the test does not depend on an
    // earlier result staying valid.
    made = KVGetMethodOrFunction(scriptRef.values, kIndex, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(made->obj)->extensionIndex, 100003);
    EXPECT_TRUE(capture.Errors().empty());

    // Only script references count as functions; one tagged as a map is refused before any method
    // is made.
    Arguments otherRef(RValue_MakeRef(kDsMapTag, 1));
    EXPECT_EQ(KVGetMethodOrFunction(otherRef.values, kIndex, nullptr, nullptr), nullptr);
    // With no function behind the built-in, the number that worked above can no longer be
    // converted, so the reader reports an error and returns null. This must stay after the
    // successful reads.
    RegisterMethodBuiltin(nullptr);
    EXPECT_EQ(KVGetMethodOrFunction(number.values, kIndex, nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.Errors().size(), 2u);
}

// A table of four resources where slot 2 is free.
int g_Resources[4];
// The readers look only at whether a slot is null, so the addresses of plain integers are enough.
void* const kTable[4] = {&g_Resources[0], &g_Resources[1], nullptr, &g_Resources[3]};

// Stands in for a caller's own check where there is no table: index 2 would pass and 3 is refused.
bool EvenOnly(int32_t index)
{
    return index % 2 == 0;
}

// A read passes two checks, first the kind and tag, then the index. Only a failure of the first
// changes the result to -1.
TEST_F(ReaderTest, ReferenceReadersCheckTheTagAndTheIndex)
{
    ScriptErrorCapture capture;
    Arguments ref(RValue_MakeRef(kDsMapTag, 3));
    Arguments number(RValue_MakeReal(1));
    EXPECT_EQ(KVGetRef(ref.values, kIndex, kDsMapTag, 4, kTable, false, false), 3);
    // A plain number has no tag to compare and is taken as the index itself, subject to the same
    // range and slot checks.
    EXPECT_EQ(KVGetRef(number.values, kIndex, kDsMapTag, 4, kTable, false, false), 1);
    // With a null check function, every index of an accepted kind passes.
    EXPECT_EQ(KVGetRefUnbounded(number.values, kIndex, kDsMapTag, nullptr, false, false), 1);
    EXPECT_TRUE(capture.Errors().empty());

    // Index 2 is within the limit of 4, but its slot in the table is null, so it is reported with
    // the same message as an index out of range.
    Arguments free(RValue_MakeRef(kDsMapTag, 2));
    Arguments beyond(RValue_MakeInt32(9));
    // The index is returned even though it was reported, so the result alone does not tell a
    // caller that the reference is bad.
    EXPECT_EQ(KVGetRef(free.values, kIndex, kDsMapTag, 4, kTable, false, false), 2);
    EXPECT_EQ(capture.LastError(), "test_fn argument 3 invalid reference to (ds_map) - requested 2 max is 4");
    // Without a table only the limit is checked: 9 is not below 4.
    EXPECT_EQ(KVGetRef(beyond.values, kIndex, kDsMapTag, 4, nullptr, false, false), 9);
    EXPECT_EQ(capture.LastError(), "test_fn argument 3 invalid reference to (ds_map) - requested 9 max is 4");
    EXPECT_EQ(KVGetRefUnbounded(ref.values, kIndex, kDsMapTag, &EvenOnly, false, false), 3);
    EXPECT_EQ(capture.LastError(), "test_fn argument 3 invalid reference to (ds_map) - requested 3");
    EXPECT_EQ(capture.Errors().size(), 3u);

    // Silent readers skip the range check; lenient ones give -1 for the wrong kinds without a word.
    capture.Clear();
    // The index 0 would be in range, so the -1 below can come only from the tag.
    Arguments listRef(RValue_MakeRef(kDsListTag, 0));
    Arguments undefined(RValue_MakeUndefined());
    // The first flag silences the range check: the same 9 that was reported above now passes
    // without a message. The second flag does the same for wrong kinds, which still give -1.
    EXPECT_EQ(KVGetRef(beyond.values, kIndex, kDsMapTag, 4, nullptr, true, false), 9);
    EXPECT_EQ(KVGetRef(listRef.values, kIndex, kDsMapTag, 4, nullptr, true, true), -1);
    EXPECT_EQ(KVGetRefUnbounded(undefined.values, kIndex, kDsMapTag, nullptr, true, true), -1);
    EXPECT_TRUE(capture.Errors().empty());

    // A refused kind reports once, not again as an out-of-range index.
    EXPECT_EQ(KVGetRef(listRef.values, kIndex, kDsMapTag, 4, nullptr, false, false), -1);
    // The capture was cleared above and the silent reads added nothing, so this count belongs to
    // the last read alone. The -1 it returned must not go on to the range check, which would
    // report it a second time.
    EXPECT_EQ(capture.Errors().size(), 1u);
}

// A struct is refused just like a null pointer, although both structs and instances are passed as
// KVObjectBase pointers.
TEST_F(ReaderTest, InstanceContextIsRequiredWhereAsked)
{
    ScriptErrorCapture capture;
    KVObjectBase* instance = NewInstance();
    KVObjectBase* structObject = NewStruct();
    EXPECT_TRUE(Builtin_RequireInstance(instance));
    EXPECT_FALSE(Builtin_RequireInstance(structObject));
    EXPECT_FALSE(Builtin_RequireInstance(nullptr));
    EXPECT_EQ(capture.LastError(), "test_fn() must be called in an instance context");
}

// This is a plain TEST without the built-in fixture, so it starts with no current function and the
// messages fall back to "Unknown Function".
TEST(CurrentBuiltin, MessagesNameAnUnknownFunctionOutsideABuiltin)
{
    ScriptErrorCapture capture;
    // This value is not held by Arguments, so the test releases it by hand at the end. Read at
    // index 0, it is named as argument 1.
    RValue array = Array({});
    KVGetInt32(&array, 0);
    EXPECT_EQ(capture.LastError(), "Unknown Function argument 1 incorrect type (array) expecting a Number (KVGI32)");
    // Both records are declared outside the scopes, which keep pointers to them and so must end
    // first.
    const FunctionRecord outerRecord = {"outer_fn", nullptr, 0};
    const FunctionRecord innerRecord = {"inner_fn", nullptr, 0};
    {
        // Scopes nest like calls of one built-in from another: leaving the inner one brings back
        // outer_fn, and leaving the outer one brings back no function at all.
        CurrentBuiltinScope outer(&outerRecord);
        {
            CurrentBuiltinScope inner(&innerRecord);
            EXPECT_STREQ(RFunction_GetName(), "inner_fn");
            EXPECT_EQ(RFunction_GetCurrent(), &innerRecord);
        }
        EXPECT_STREQ(RFunction_GetName(), "outer_fn");
    }
    EXPECT_STREQ(RFunction_GetName(), "Unknown Function");
    EXPECT_EQ(RFunction_GetCurrent(), nullptr);
    Release(&array);
}

TEST(RuntimeAllocation, BlocksResizeKeepingTheirBytesAndBadSizesAreRefused)
{
    // Sizes of zero and below give a null pointer and not an empty block.
    EXPECT_EQ(KVAlloc(0), nullptr);
    EXPECT_EQ(KVAlloc(-16), nullptr);
    auto* block = static_cast<char*>(KVAlloc(8));
    ASSERT_NE(block, nullptr);
    // Seven characters and their terminator fill the eight bytes exactly, so comparing the text
    // later checks the whole block.
    std::memcpy(block, "1234567", 8);
    // The result is not stored in block: a refused resize leaves the old block valid and still
    // owned by the caller, and overwriting the pointer would lose it.
    EXPECT_EQ(KVRealloc(block, -1), nullptr);
    EXPECT_STREQ(block, "1234567");
    // Growing from 8 to 4000 bytes may move the block, so from here on only the returned pointer
    // may be used.
    block = static_cast<char*>(KVRealloc(block, 4000));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "1234567");
    KVFree(block);
    // Freeing a null pointer must be harmless, so callers need no check of their own before it.
    KVFree(nullptr);
}

}  // namespace
