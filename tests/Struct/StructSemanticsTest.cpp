// Struct semantics: put, define and delete through the hooks, script conversions, strict equality, struct text and JSON.
#include "Struct/StructTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RuntimeAlloc.h"
#include "Files/Code/Value/ValueText.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Harness/ScriptErrorCapture.h"

#include <gmock/gmock.h>
#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The tag is the upper half of a reference value and tells what the index refers to. The JSON test
// below shows these two printed as sprite and ds_map.
constexpr uint32_t kSpriteTag = 0x01000001;
constexpr uint32_t kDsMapTag = 0x02000002;
// Puts are refused, but the property may still be deleted or redefined.
constexpr uint32_t kReadOnly = PROPERTY_FLAG_ENUMERABLE | PROPERTY_FLAG_CONFIGURABLE;
// The opposite case: the value may change, while deleting the property or changing its attributes
// is refused.
constexpr uint32_t kFixedWritable = PROPERTY_FLAG_ENUMERABLE | PROPERTY_FLAG_WRITABLE;

using StructSemanticsTest = StructTest;
using ::testing::AnyOf;
using ::testing::Eq;

// AddValue takes a pointer, so these constants give it something with an address.
const RValue kUndefinedValue = RValue_MakeUndefined();
const RValue kSmallInt32 = RValue_MakeInt32(3);

// Stores the elements at 0, 1, 2 and so on, and gives an empty array for an empty list. The result
// belongs to the caller, and the tests put it into a Held.
RValue NewArrayOf(std::initializer_list<RValue> elements)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    int32_t i = 0;
    for (const RValue& element : elements) {
        RefArray_EnsureIndex(array.arr, &element, nullptr, i++);
    }
    return array;
}

// RValue_ToText allocates the buffer itself, starting from null pointers and a capacity of 0. The
// start pointer is the one to read and free, since the position moves along with the writing.
std::string ValueText(const RValue& value)
{
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&position, &start, &capacity, &value);
    std::string text = start != nullptr ? start : "";
    // The buffer is freed after the text has been copied out of it.
    KVFree(start);
    return text;
}

// A missing variable or another kind gives NaN, which equals nothing. A comparison then fails in
// the test instead of reading through a null pointer.
double NumberOf(const RValue* variable)
{
    return variable != nullptr && variable->Kind() == KIND_NUMBER ? variable->real : kNaN;
}

// ----------------------------------------------------------------------------------------------
// Text and number conversions

struct TextCase {
    const char* name;
    // The value is made when its row is tested, so rows with strings or arrays allocate nothing
    // while the table itself is initialised.
    RValue (*make)();
    const char* text;
};

// Some rows mark special cases: negative zero loses its sign, a reference prints its index without
// the tag, and 9007199254740993 is 2^53 + 1, which would end in 992 if it passed through a double.
const TextCase kTextCases[] = {
    {"WholeNumber", [] { return RValue_MakeReal(42); }, "42"},
    {"Fraction", [] { return RValue_MakeReal(0.1); }, "0.1"},
    {"Huge", [] { return RValue_MakeReal(1e21); }, "1e+21"},
    {"Tiny", [] { return RValue_MakeReal(1e-7); }, "1e-7"},
    {"NegativeZero", [] { return RValue_MakeReal(-0.0); }, "0"},
    {"NaN", [] { return RValue_MakeReal(kNaN); }, "NaN"},
    {"Infinity", [] { return RValue_MakeReal(kInf); }, "Infinity"},
    {"MinusInfinity", [] { return RValue_MakeReal(-kInf); }, "-Infinity"},
    {"Int32", [] { return RValue_MakeInt32(-7); }, "-7"},
    {"Int64", [] { return RValue_MakeInt64(5); }, "5"},
    {"Int64BeyondDoubles", [] { return RValue_MakeInt64(9007199254740993LL); }, "9007199254740993"},
    {"Reference", [] { return RValue_MakeRef(kSpriteTag, 3); }, "3"},
    {"True", [] { return RValue_MakeBool(true); }, "true"},
    {"False", [] { return RValue_MakeBool(false); }, "false"},
    {"Undefined", [] { return RValue_MakeUndefined(); }, "undefined"},
    {"Null", [] { return RValue_MakeNull(); }, "null"},
    {"String", [] { return StringValue("hi"); }, "hi"},
    {"Array", [] { return NewArrayOf({RValue_MakeReal(1)}); }, "[[unknown]]"},
    {"Pointer", [] { return RValue_MakePtr(nullptr); }, "[[unknown]]"},
};

TEST_F(StructSemanticsTest, ToStringOfEveryKind)
{
    for (const TextCase& c : kTextCases) {
        Held value(c.make());
        EXPECT_EQ(ScriptText(value.value), c.text) << c.name;
    }
}

struct NumberCase {
    const char* name;
    const char* text;
    // Asks for a hex text to stay an int64 even when it would fit a plain number.
    bool keepInt64;
    uint32_t kind;
    double number;  // the int64 value for kind int64
};

// Hex texts become numbers while they fit an int32. 0x80000000 is 2147483648, one more than the
// largest int32, and so comes out as int64 unasked. Blanks around a number are skipped, an empty
// text is 0, and leftover characters make the whole text NaN.
const NumberCase kNumberCases[] = {
    {"HexBeyondInt32", "0x80000000", false, KIND_INT64, 2147483648.0},
    {"HexInInt32", "0x7F", false, KIND_NUMBER, 127},
    {"HexKeptAsInt64", "0x7f", true, KIND_INT64, 127},
    {"Blanks", " \t12 \n", false, KIND_NUMBER, 12},
    {"TrailingLetter", "12a", false, KIND_NUMBER, kNaN},
    {"Empty", "", false, KIND_NUMBER, 0},
    {"OnlyBlanks", "   ", false, KIND_NUMBER, 0},
    {"MinusInfinity", "-Infinity", false, KIND_NUMBER, -kInf},
    {"PlusInfinity", "+Infinity", false, KIND_NUMBER, kInf},
    {"LeadingPoint", ".5", false, KIND_NUMBER, 0.5},
    {"Exponent", "-1e3", false, KIND_NUMBER, -1000},
    {"Word", "abc", false, KIND_NUMBER, kNaN},
    {"HexWithoutDigits", "0xG", false, KIND_NUMBER, kNaN},
};

// Treats two NaNs as equal, which == does not, so that rows expecting NaN can be compared like the
// others.
bool SameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST_F(StructSemanticsTest, ToNumberOfTexts)
{
    for (const NumberCase& c : kNumberCases) {
        Held text(StringValue(c.text));
        Held out;
        EXPECT_EQ(F_JS_ToNumber(&out.value, &text.value, c.keepInt64), JS_CONVERT_DONE) << c.name;
        // The test stops here on a wrong kind, because the next line chooses the field to read by
        // the expected kind.
        ASSERT_EQ(out.value.Kind(), c.kind) << c.name;
        const double got = c.kind == KIND_INT64 ? static_cast<double>(out.value.i64) : out.value.real;
        EXPECT_TRUE(SameNumber(got, c.number)) << c.name << " gave " << got;
    }
}

TEST_F(StructSemanticsTest, ToNumberOfOtherKinds)
{
    // Undefined gives 0 just like null. A reference gives its lower 32 bits as a signed number, so
    // index -2 stays -2. The int64 row becomes a real because keepInt64 is false.
    const struct {
        const char* name;
        RValue value;
        double number;
    } cases[] = {
        {"Undefined", RValue_MakeUndefined(), 0},
        {"Null", RValue_MakeNull(), 0},
        {"True", RValue_MakeBool(true), 1},
        {"Int32", RValue_MakeInt32(-3), -3},
        {"ReferenceLowBits", RValue_MakeRef(kSpriteTag, -2), -2},
        {"Int64", RValue_MakeInt64(1LL << 40), 1099511627776.0},
    };
    for (const auto& c : cases) {
        Held out;
        EXPECT_EQ(F_JS_ToNumber(&out.value, &c.value, false), JS_CONVERT_DONE) << c.name;
        EXPECT_EQ(out.value.Kind(), KIND_NUMBER) << c.name;
        EXPECT_EQ(out.value.real, c.number) << c.name;
    }
    // Kinds without a number leave the output as it was.
    Held array(NewArrayOf({}));
    // The preset -1 shows that the output was not written. The call still reports JS_CONVERT_DONE,
    // so the return value does not tell callers that no number was produced.
    RValue out = RValue_MakeReal(-1);
    EXPECT_EQ(F_JS_ToNumber(&out, &array.value, false), JS_CONVERT_DONE);
    EXPECT_EQ(out.real, -1);
}

void ReturnSeven(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 7);
}

void ReturnCustomText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "custom");
}

// As a toString this returns an object instead of a primitive value, which the string conversion
// cannot use.
void ReturnNewStruct(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Struct_Create(&result);
}

TEST_F(StructSemanticsTest, StructsConvertThroughTheirValueOfAndToString)
{
    KVObjectBase* plain = NewScriptStruct();
    Held plainValue(ObjectValue(plain));
    Held number;
    F_JS_ToNumber(&number.value, &plainValue.value, false);
    EXPECT_TRUE(std::isnan(number.value.real)) << "no valueOf gives NaN";

    KVObjectBase* counted = NewScriptStruct();
    // Both methods are given so that the test shows which one is asked: the number conversion
    // takes 7 from valueOf and the text conversion takes "custom" from toString.
    counted->AddObject("valueOf", NativeFunction(&ReturnSeven));
    counted->AddObject("toString", NativeFunction(&ReturnCustomText));
    Held countedValue(ObjectValue(counted));
    F_JS_ToNumber(&number.value, &countedValue.value, false);
    EXPECT_EQ(number.value.real, 7);
    EXPECT_EQ(ScriptText(countedValue.value), "custom");

    // A toString that gives an object, and no valueOf: the string conversion fails.
    KVObjectBase* odd = NewScriptStruct();
    odd->AddObject("toString", NativeFunction(&ReturnNewStruct));
    Held oddValue(ObjectValue(odd));
    Held text;
    EXPECT_EQ(F_JS_ToString(&text.value, &oddValue.value), JS_CONVERT_FAILED);
    // With valueOf added the same conversion succeeds: toString is passed over because it gives an
    // object, and the 7 from valueOf becomes the text.
    odd->AddObject("valueOf", NativeFunction(&ReturnSeven));
    EXPECT_EQ(ScriptText(oddValue.value), "7");
}

TEST_F(StructSemanticsTest, ToPrimitiveRefusesKindsWithoutOne)
{
    ScriptErrorCapture errors;
    Held array(NewArrayOf({}));
    Held out;
    EXPECT_EQ(F_JS_ToPrimitive(&out.value, &array.value, JS_HINT_NUMBER), JS_CONVERT_FAILED);
    EXPECT_EQ(errors.LastError(), "unhandled type for F_JS_ToPrimitive (2)");
}

// ----------------------------------------------------------------------------------------------
// Strict equality and the callable test

TEST_F(StructSemanticsTest, StrictEqualityTable)
{
    KVObjectBase* a = NewScriptStruct();
    KVObjectBase* b = NewScriptStruct();
    // Two separately made strings with equal text, so a comparison by record address alone would
    // fail the EqualTexts row.
    Held ab1(StringValue("ab"));
    Held ab2(StringValue("ab"));
    Held abc(StringValue("abc"));
    Held array1(NewArrayOf({}));
    Held array2(NewArrayOf({}));
    int marker = 0;
    // Values of different kinds are unequal even when both mean 1. Objects and arrays are equal
    // only to themselves. Pointers compare as unequal even with the same address, which is why
    // marker is used on both sides.
    const struct {
        const char* name;
        RValue left;
        RValue right;
        bool equal;
    } cases[] = {
        {"SameNumbers", RValue_MakeReal(1), RValue_MakeReal(1), true},
        {"NumberAndInt32", RValue_MakeReal(1), RValue_MakeInt32(1), false},
        {"NaN", RValue_MakeReal(kNaN), RValue_MakeReal(kNaN), false},
        {"Int32", RValue_MakeInt32(2), RValue_MakeInt32(2), true},
        {"Int64", RValue_MakeInt64(5), RValue_MakeInt64(6), false},
        {"EqualTexts", ab1.value, ab2.value, true},
        {"DifferentTexts", ab1.value, abc.value, false},
        {"Undefined", RValue_MakeUndefined(), RValue_MakeUndefined(), true},
        {"Null", RValue_MakeNull(), RValue_MakeNull(), true},
        {"UndefinedAndNull", RValue_MakeUndefined(), RValue_MakeNull(), false},
        {"SameObject", ObjectValue(a), ObjectValue(a), true},
        {"OtherObject", ObjectValue(a), ObjectValue(b), false},
        {"SameBools", RValue_MakeBool(true), RValue_MakeBool(true), true},
        {"DifferentBools", RValue_MakeBool(true), RValue_MakeBool(false), false},
        {"SameArray", array1.value, array1.value, true},
        {"OtherArray", array1.value, array2.value, false},
        {"Pointers", RValue_MakePtr(&marker), RValue_MakePtr(&marker), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JS_StrictEquals(&c.left, &c.right), c.equal) << c.name;
        // Each pair is also tried the other way round, since the answer must not depend on the
        // order.
        EXPECT_EQ(JS_StrictEquals(&c.right, &c.left), c.equal) << c.name << " (reversed)";
    }
}

TEST_F(StructSemanticsTest, OnlyMethodObjectsAreCallable)
{
    ScriptErrorCapture errors;
    Held method(ObjectValue(NativeFunction(&ReturnSeven)));
    Held structValue(ObjectValue(NewScriptStruct()));
    EXPECT_TRUE(JS_IsCallable(&method.value));
    EXPECT_FALSE(JS_IsCallable(&structValue.value));
    const RValue number = RValue_MakeReal(3);
    EXPECT_FALSE(JS_IsCallable(&number));
    // The struct and the number were refused without an error. The array tried next is refused as
    // well, but raises one.
    EXPECT_TRUE(errors.Errors().empty());
    Held array(NewArrayOf({}));
    EXPECT_FALSE(JS_IsCallable(&array.value));
    EXPECT_EQ(errors.LastError(), "unhandled type for JS_IsCallable 2");
}

// ----------------------------------------------------------------------------------------------
// Put, define and delete

TEST_F(StructSemanticsTest, StructsTakeTheDefaultHooks)
{
    KVObjectBase* object = NewScriptStruct();
    // The hooks are function pointers held by each object, so a single object can be given other
    // behaviour without touching its prototype.
    EXPECT_EQ(object->getOwnProperty, &Struct_GetOwnProperty);
    EXPECT_EQ(object->deleteProperty, &JS_Delete);
    EXPECT_EQ(object->defineProperty, &JS_DefineOwnProperty);
    EXPECT_STREQ(object->className, STRUCT_CLASS_NAME);
    EXPECT_EQ(object->prototype, Struct_GetRootPrototype());
    Held bare;
    KVObjectBase* plain = RValue_SetNewStruct(&bare.value);
    // A struct made this way has no prototype but still has the delete hook, so the hook does not
    // depend on a prototype being set.
    EXPECT_EQ(plain->prototype, nullptr);
    EXPECT_EQ(plain->deleteProperty, &JS_Delete);
}

TEST_F(StructSemanticsTest, PutAndDefineOnANonExtensibleObject)
{
    ScriptErrorCapture errors;
    KVObjectBase* object = NewScriptStruct();
    object->AddReal("open", 1, PROPERTY_FLAGS_ALL);
    object->AddReal("fixed", 2, kReadOnly);
    object->AddReal("pinned", 3, kFixedWritable);
    // Cleared only after the three properties exist, because AddReal refuses to add variables once
    // the flag is gone.
    object->flags &= ~KVOBJECT_FLAG_EXTENSIBLE;

    RValue five = RValue_MakeReal(5);
    EXPECT_FALSE(JS_CanPut(object, "fresh"));
    // With false as its last argument a refused put is silent. The same put with true raises an
    // error, and neither creates the property.
    JS_Put(object, &five, "fresh", false);
    EXPECT_FALSE(JS_HasProperty(object, "fresh"));
    EXPECT_TRUE(errors.Errors().empty());
    JS_Put(object, &five, "fresh", true);
    EXPECT_EQ(errors.LastError(), "NoMessage");
    // Defining reports the refusal through its result, and the second code says that the caller
    // had asked for a throw.
    EXPECT_EQ(JS_DefineOwnProperty(object, "fresh", &five, false), JS_DEFINE_REJECTED);
    EXPECT_EQ(JS_DefineOwnProperty(object, "fresh", &five, true), JS_DEFINE_REJECTED_THROW);

    // Existing writable properties still take new values and keep their attributes.
    JS_Put(object, &five, "open", false);
    EXPECT_EQ(NumberOf(object->FindVarByName("open")), 5);
    EXPECT_EQ(object->FindVarByName("open")->flags, PROPERTY_FLAGS_ALL);
    // "pinned" is writable though not configurable, so the put succeeds. The flags carried by the
    // new value are ignored and the property keeps its own.
    JS_Put(object, &five, "pinned", true);
    EXPECT_EQ(NumberOf(object->FindVarByName("pinned")), 5);
    EXPECT_EQ(object->FindVarByName("pinned")->flags, kFixedWritable);

    // Clearing the list makes sure that the error read below comes from "fixed" and not from the
    // earlier put.
    errors.Clear();
    EXPECT_FALSE(JS_CanPut(object, "fixed"));
    JS_Put(object, &five, "fixed", true);
    EXPECT_EQ(errors.LastError(), "NoMessage");
    // The refused put left the old value of 2 in place.
    EXPECT_EQ(NumberOf(object->FindVarByName("fixed")), 2);

    // Deleting a configurable property works whether or not the object is extensible.
    RValue deleted = RValue_MakeUndefined();
    EXPECT_TRUE(JS_Delete(object, &deleted, "open", true));
    // The hook also writes its answer into the result value as a bool, besides returning it.
    EXPECT_EQ(deleted.Kind(), KIND_BOOL);
    EXPECT_FALSE(JS_HasProperty(object, "open"));
}

// Eleven is stored in none of the properties, so reading it proves that the getter ran.
void ReturnEleven(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, 11);
}

// The setter is a plain function without state of its own, so it records its values here. A test
// that uses it clears the list first.
std::vector<double> g_setterValues;

// A call without arguments records NaN, which equals nothing, so a lost value cannot pass the
// comparison.
void RecordSetterValue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_setterValues.push_back(argc > 0 ? args[0].real : kNaN);
}

// An accessor value with the native getter and setter given (null for none).
RValue MakeAccessor(BuiltinFunction getter, BuiltinFunction setter)
{
    // An absent accessor is passed as undefined.
    Held getterValue(getter != nullptr ? ObjectValue(NativeFunction(getter)) : RValue_MakeUndefined());
    Held setterValue(setter != nullptr ? ObjectValue(NativeFunction(setter)) : RValue_MakeUndefined());
    // The setter goes first and the getter second, the reverse of this function's own parameters.
    // Swapping them would turn a getter-only accessor into a setter-only one.
    return CallInternal("@@NewProperty@@", {setterValue.value, getterValue.value});
}

TEST_F(StructSemanticsTest, PutFollowsInheritedAccessorsAndReadOnlyProperties)
{
    ScriptErrorCapture errors;
    g_setterValues.clear();
    KVObjectBase* parent = NewScriptStruct();
    Held accessor(MakeAccessor(&ReturnEleven, &RecordSetterValue));
    parent->AddValue("acc", &accessor.value, PROPERTY_FLAGS_ALL);
    Held getterOnly(MakeAccessor(&ReturnEleven, nullptr));
    parent->AddValue("readonly", &getterOnly.value, PROPERTY_FLAGS_ALL);
    parent->AddReal("fixed", 1, kReadOnly);
    parent->AddReal("open", 1, PROPERTY_FLAGS_ALL);
    KVObjectBase* child = NewScriptStruct();
    // Replaces the prototype the child was created with, so lookups that miss on the child go on
    // to parent.
    child->prototype = parent;

    RValue four = RValue_MakeReal(4);
    // The put finds the accessor on the parent and calls its setter with 4 instead of making a
    // variable on the child.
    JS_Put(child, &four, "acc", false);
    EXPECT_EQ(g_setterValues, std::vector<double>{4});
    EXPECT_EQ(child->FindVarByName("acc"), nullptr) << "the setter stored nothing in the child";
    Held read;
    JS_GetValue(child, &read.value, "acc");
    EXPECT_EQ(read.value.real, 11);

    // An accessor without a setter cannot be put to, even though its flags include writable.
    EXPECT_FALSE(JS_CanPut(child, "readonly"));
    EXPECT_FALSE(JS_CanPut(child, "fixed"));
    // A read-only property on the prototype also blocks the child: no variable of its own is made
    // to hide it.
    JS_Put(child, &four, "fixed", false);
    EXPECT_EQ(child->FindVarByName("fixed"), nullptr);

    // A writable plain value on the prototype is hidden and not changed. The child gets its own
    // variable with 4, while the parent keeps 1.
    JS_Put(child, &four, "open", false);
    EXPECT_EQ(NumberOf(child->FindVarByName("open")), 4);
    EXPECT_EQ(child->FindVarByName("open")->flags, PROPERTY_FLAGS_ALL);
    EXPECT_EQ(NumberOf(parent->FindVarByName("open")), 1);
    EXPECT_TRUE(errors.Errors().empty());
}

TEST_F(StructSemanticsTest, DefineRulesOfExistingProperties)
{
    ScriptErrorCapture errors;
    KVObjectBase* object = NewScriptStruct();
    // The wanted attributes travel in the flags of the value. It is taken by value, so setting the
    // flags does not alter the caller's variable.
    auto define = [object](const char* name, RValue value, uint32_t flags, bool throwOnReject = false) {
        value.flags = flags;
        return JS_DefineOwnProperty(object, name, &value, throwOnReject);
    };
    auto flagsOf = [object](const char* name) { return object->FindVarByName(name)->flags; };

    // Not configurable, writable: the value may change, the attributes may not.
    object->AddReal("pinned", 1, kFixedWritable);
    // Refused because the request would make the property configurable. The next one is refused
    // for dropping enumerable, although the new value alone would be allowed.
    EXPECT_EQ(define("pinned", RValue_MakeReal(2), PROPERTY_FLAGS_ALL), JS_DEFINE_REJECTED);
    EXPECT_EQ(define("pinned", RValue_MakeReal(2), PROPERTY_FLAG_WRITABLE), JS_DEFINE_REJECTED);
    EXPECT_EQ(define("pinned", RValue_MakeReal(2), kFixedWritable), JS_DEFINE_DONE);
    EXPECT_EQ(NumberOf(object->FindVarByName("pinned")), 2);

    // Neither configurable nor writable: only the same value with the same flags is accepted.
    object->AddReal("frozen", 1, PROPERTY_FLAG_ENUMERABLE);
    // Repeating exactly what is there succeeds, so a definition can be applied twice without harm.
    EXPECT_EQ(define("frozen", RValue_MakeReal(1), PROPERTY_FLAG_ENUMERABLE), JS_DEFINE_DONE);
    EXPECT_EQ(define("frozen", RValue_MakeReal(2), PROPERTY_FLAG_ENUMERABLE), JS_DEFINE_REJECTED);
    // The value is the same, but the request adds writable, and that is enough for a refusal.
    EXPECT_EQ(define("frozen", RValue_MakeReal(1), kFixedWritable, true), JS_DEFINE_REJECTED_THROW);
    EXPECT_EQ(NumberOf(object->FindVarByName("frozen")), 1);

    // Data to accessor: needs configurable; the result keeps configurable and enumerable.
    Held accessor(MakeAccessor(&ReturnEleven, nullptr));
    object->AddReal("loose", 1, PROPERTY_FLAG_CONFIGURABLE | PROPERTY_FLAG_ENUMERABLE);
    // The request names only writable, yet the property ends with all flags: configurable and
    // enumerable stay from the old property and writable comes from the request.
    EXPECT_EQ(define("loose", accessor.value, PROPERTY_FLAG_WRITABLE), JS_DEFINE_DONE);
    EXPECT_EQ(object->FindVarByName("loose")->Kind(), KIND_ACCESSOR);
    EXPECT_EQ(flagsOf("loose"), PROPERTY_FLAGS_ALL);
    // "pinned" is not configurable, so it cannot change from a plain value to an accessor even
    // with matching flags.
    EXPECT_EQ(define("pinned", accessor.value, kFixedWritable), JS_DEFINE_REJECTED);

    // An unset value changes nothing; two accessors are an error.
    EXPECT_EQ(define("pinned", RValue_MakeUnset(), 0), JS_DEFINE_DONE);
    // The request carried flags of 0, and they were not applied either.
    EXPECT_EQ(flagsOf("pinned"), kFixedWritable);
    EXPECT_TRUE(errors.Errors().empty());
    Held other(MakeAccessor(nullptr, &RecordSetterValue));
    // "loose" is an accessor by now. Defining a second one over it is rejected with an error even
    // though the property is configurable.
    EXPECT_EQ(define("loose", other.value, PROPERTY_FLAGS_ALL), JS_DEFINE_REJECTED);
    EXPECT_EQ(errors.LastError(), "these are both accessors i guess??");
}

TEST_F(StructSemanticsTest, DeleteOfAbsentConfigurableAndFixedProperties)
{
    ScriptErrorCapture errors;
    KVObjectBase* object = NewScriptStruct();
    object->AddString("loose", "text", PROPERTY_FLAGS_ALL);
    object->AddReal("fixed", 1, PROPERTY_FLAG_WRITABLE);
    RValue result = RValue_MakeUndefined();

    // Deleting a name that does not exist counts as success, even when a refusal would throw.
    EXPECT_TRUE(JS_Delete(object, &result, "nothing", true));
    EXPECT_TRUE(JS_Delete(object, &result, "loose", true));
    // The variable stays in the map and merely becomes unset. Code that looks up a deleted name
    // gets a non-null pointer and has to test the kind.
    EXPECT_EQ(object->FindVarByName("loose")->Kind(), KIND_UNSET);
    EXPECT_FALSE(JS_Delete(object, &result, "fixed", false));
    EXPECT_EQ(result.Kind(), KIND_BOOL);
    // A bool keeps its value in the real field, so false reads as 0.0.
    EXPECT_EQ(result.real, 0.0);
    EXPECT_TRUE(errors.Errors().empty());
    // The last argument adds the error. The return value and the untouched property are the same
    // as in the silent case.
    EXPECT_FALSE(JS_Delete(object, &result, "fixed", true));
    EXPECT_EQ(errors.LastError(), "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(NumberOf(object->FindVarByName("fixed")), 1);
}

TEST_F(StructSemanticsTest, DigitNamesOfArgumentsAndArrayObjectsAddressElements)
{
    const RValue values[] = {RValue_MakeReal(10), RValue_MakeReal(20)};
    Held arguments;
    Arguments_Create(&arguments.value, nullptr, 2, values, true);
    KVObjectBase* object = arguments.value.obj;
    RValue ninety = RValue_MakeReal(90);
    // On an arguments object a name made of digits is an index, so this replaces the 10 at element
    // 0.
    JS_Put(object, &ninety, "0", false);
    Held read;
    JS_GetValue(object, &read.value, "0");
    EXPECT_EQ(read.value.real, 90);
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(JS_Delete(object, &result, "1", false));
    JS_GetValue(object, &read.value, "1");
    EXPECT_EQ(read.value.Kind(), KIND_UNDEFINED);
    // An index past the two elements reports failure, unlike an absent name on a plain struct,
    // whose deletion succeeds.
    EXPECT_FALSE(JS_Delete(object, &result, "5", false)) << "outside the holder";

    KVObjectBase* array = NewScriptStruct();
    // The class name makes this struct act as an array object. Its elements live in a real array
    // stored under VM_ARGUMENTS_HOLDER_ID.
    array->className = JS_ARRAY_CLASS_NAME;
    Held elements(NewArrayOf({RValue_MakeReal(1), RValue_MakeReal(2)}));
    array->AddValueById(VM_ARGUMENTS_HOLDER_ID, &elements.value, PROPERTY_FLAGS_ALL);
    JS_Put(array, &ninety, "1", false);
    RValue* holder = array->FindVar(VM_ARGUMENTS_HOLDER_ID);
    ASSERT_EQ(holder->Kind(), KIND_ARRAY);
    // The put went into the holder array and replaced the 2 at index 1.
    EXPECT_EQ(RefArray_ElementAt(holder->arr, 1)->real, 90);
    EXPECT_TRUE(JS_Delete(array, &result, "0", false));
    // Deleting an element leaves its place in the array and sets it to undefined, so the later
    // elements keep their indices.
    EXPECT_EQ(RefArray_ElementAt(holder->arr, 0)->Kind(), KIND_UNDEFINED);
    EXPECT_FALSE(JS_Delete(array, &result, "7", false));
}

// ----------------------------------------------------------------------------------------------
// Struct text

TEST_F(StructSemanticsTest, StructTextListsPrintedMembersInTheirOwnTextForm)
{
    // Members print in the order of the variable map, which depends on the variable ids.
    KVObjectBase* object = NewScriptStruct();
    object->AddReal("a", 1);
    object->AddString("b", "hello");
    const auto either = AnyOf(Eq("{ a : 1, b : hello }"), Eq("{ b : hello, a : 1 }"));
    EXPECT_THAT(ScriptText(ObjectValue(object)), either);
    // The script conversion and the direct text conversion must agree on the same struct.
    EXPECT_THAT(ValueText(ObjectValue(object)), either);

    KVObjectBase* hidden = NewScriptStruct();
    // None of these three members is printed: a name such as @@hidden@@, the static-init marker,
    // and a variable that was created but never assigned. The braces and their spaces remain.
    hidden->AddReal("@@hidden@@", 1);
    hidden->AddRealById(CODE_STATIC_INIT_MARKER_ID, 1);
    hidden->GetOrCreateVarByName("unsetMember");
    EXPECT_EQ(ScriptText(ObjectValue(hidden)), "{  }");

    // Arrays quote the strings they hold, also inside a member; a struct inside an array prints its
    // members unquoted again.
    KVObjectBase* inner = NewScriptStruct();
    inner->AddValue("u", &kUndefinedValue);
    KVObjectBase* element = NewScriptStruct();
    element->AddString("e", "z");
    KVObjectBase* outer = NewScriptStruct();
    Held x(StringValue("x"));
    // A number, a string and a struct side by side. The string gets quotes because it sits
    // directly in the array, while the "z" inside the struct gets none.
    Held list(NewArrayOf({RValue_MakeReal(1), x.value, ObjectValue(element)}));
    outer->AddValue("list", &list.value);
    outer->AddObject("inner", inner);
    EXPECT_THAT(ScriptText(ObjectValue(outer)),
                AnyOf(Eq("{ list : [ 1,\"x\",{ e : z } ], inner : { u : undefined } }"),
                      Eq("{ inner : { u : undefined }, list : [ 1,\"x\",{ e : z } ] }")));
}

TEST_F(StructSemanticsTest, AStructHoldingItselfPrintsTheWarningOnce)
{
    KVObjectBase* object = NewScriptStruct();
    // The struct is its own member, so printing would never end without a check for structs
    // already being printed.
    object->AddObject("me", object);
    EXPECT_EQ(ScriptText(ObjectValue(object)), "{ me : \"Warning: recursive struct found\" }");
    EXPECT_EQ(ValueText(ObjectValue(object)), "{ me : \"Warning: recursive struct found\" }");
    // Each struct entered during printing must be left again. A leftover entry would make a later
    // print of the same struct give the warning at once.
    EXPECT_EQ(RecursionGuard_Count(), 0);
}

TEST_F(StructSemanticsTest, EngineStructsAndMethodsPrintThroughTheirPrototypes)
{
    KVObjectBase* engine = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // Set-up gives the struct the shared engine prototype with its toString, through which the
    // members are printed.
    Struct_SetupObject(engine);
    engine->AddInt("n", 3);
    EXPECT_EQ(ValueText(ObjectValue(engine)), "{ n : 3 }");

    CScriptRef* named = NativeFunction(&ReturnSeven);
    // A method prints its name after the word "function". The unnamed one below prints the word
    // alone.
    named->name = "seven";
    EXPECT_EQ(ValueText(ObjectValue(named)), "function seven");
    EXPECT_EQ(ScriptText(ObjectValue(NativeFunction(&ReturnSeven))), "function");
}

// ----------------------------------------------------------------------------------------------
// Struct JSON

std::string JsonText(json_object* tree)
{
    // json-c returns a pointer to text owned by the tree. Copying it into a string keeps it valid
    // after the tree is released.
    return json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
}

// The JSON text of one member of an object tree ("<missing>" when absent).
std::string Member(json_object* tree, const char* name)
{
    json_object* member = nullptr;
    // json-c represents a JSON null as a null pointer, so the return value is needed to tell a
    // member that is null from one that is absent. The member is borrowed from the tree and not
    // released here.
    if (!json_object_object_get_ex(tree, name, &member)) {
        return "<missing>";
    }
    return member != nullptr ? JsonText(member) : "null";
}

TEST_F(StructSemanticsTest, JsonOfNestedValues)
{
    KVObjectBase* inner = NewScriptStruct();
    inner->AddReal("z", -kInf);
    KVObjectBase* object = NewScriptStruct();
    object->AddReal("real", 1.5);
    object->AddValue("int32", &kSmallInt32);
    object->AddInt64("exact", 1LL << 40);
    // 2^53 + 1 is the first whole number a double cannot hold, so it shows whether the conversion
    // keeps all digits.
    object->AddInt64("big", (1LL << 53) + 1);
    object->AddInt64("small", 7);
    object->AddBool("flag", true);
    object->AddString("text", "x");
    object->AddRef("map", kDsMapTag, 4);
    object->AddRef("sprite", kSpriteTag, -1);
    object->AddPtr("nothing", nullptr);
    Held list(NewArrayOf({RValue_MakeInt32(1), RValue_MakeUndefined(), RValue_MakeReal(kNaN)}));
    object->AddValue("list", &list.value);
    object->AddObject("inner", inner);
    object->AddObject("method", NativeFunction(&ReturnSeven));
    // The struct is made a member of itself to see how the conversion ends a cycle.
    object->AddObject("me", object);
    object->AddRealById(CODE_STATIC_INIT_MARKER_ID, 1);
    object->GetOrCreateVarByName("unsetMember");

    const RValue value = ObjectValue(object);
    json_object* tree = JSON_RValueToObject("", &value);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Member(tree, "real"), "1.5");
    EXPECT_EQ(Member(tree, "int32"), "3");
    // 2^40 fits a double exactly and is written as a real number, hence the ".0", whereas the
    // small 7 below is written as an integer.
    EXPECT_EQ(Member(tree, "exact"), "1099511627776.0");
    // The value would lose its last digit as a double, so it becomes text holding its hex digits
    // between markers: 20000000000001 is 2^53 + 1.
    EXPECT_EQ(Member(tree, "big"), "\"@i64@20000000000001$i64$\"");
    EXPECT_EQ(Member(tree, "small"), "7");
    EXPECT_EQ(Member(tree, "flag"), "true");
    EXPECT_EQ(Member(tree, "text"), "\"x\"");
    // References are written as text with the name of their type and their index. The index is
    // signed, as the sprite with -1 shows.
    EXPECT_EQ(Member(tree, "map"), "\"@ref ds_map(4)\"");
    EXPECT_EQ(Member(tree, "sprite"), "\"@ref sprite(-1)\"");
    EXPECT_EQ(Member(tree, "nothing"), "null");
    // Undefined becomes null, so the elements after it keep their positions. NaN has no JSON
    // number and is written as marked text, as is the infinity in "inner".
    EXPECT_EQ(Member(tree, "list"), "[1,null,\"@@nan$$\"]");
    EXPECT_EQ(Member(tree, "inner"), "{\"z\":\"@@-infinity$$\"}");
    EXPECT_EQ(Member(tree, "me"), "null") << "a struct being converted converts to null further down";
    EXPECT_EQ(Member(tree, "method"), "<missing>");
    EXPECT_EQ(Member(tree, "unsetMember"), "<missing>");
    // Sixteen members were added. The method, the static-init marker and the unset variable are
    // left out, which makes 13.
    EXPECT_EQ(json_object_object_length(tree), 13);
    // The caller owns the tree. Releasing the root also releases the members read above.
    json_object_put(tree);
    EXPECT_EQ(RecursionGuard_Count(), 0);
}

TEST_F(StructSemanticsTest, JsonTakesPrototypeMembersOnceWithTheOwnValueFirst)
{
    KVObjectBase* parent = NewScriptStruct();
    parent->AddReal("shared", 1);
    parent->AddReal("inherited", 2);
    KVObjectBase* child = NewScriptStruct();
    child->prototype = parent;
    // Both objects have a member "shared". The child's 10 must hide the parent's 1 and the name
    // must appear only once.
    child->AddReal("shared", 10);
    const RValue value = ObjectValue(child);
    json_object* tree = JSON_RValueToObject("", &value);
    // The script struct prototype's "toString" is a method and stays out.
    EXPECT_EQ(JsonText(tree), "{\"shared\":10.0,\"inherited\":2.0}");
    json_object_put(tree);

    Held array(NewArrayOf({value}));
    // Stores the array in itself at index 1, right after the struct, to make a cycle through an
    // array.
    RefArray_EnsureIndex(array.value.arr, &array.value, nullptr, 1);
    tree = JSON_RValueToObject("", &array.value);
    // The inner occurrence of the array becomes null, the same ending a struct inside itself gets,
    // while element 0 is converted in full.
    EXPECT_EQ(JsonText(tree), "[{\"shared\":10.0,\"inherited\":2.0},null]");
    json_object_put(tree);
}

}  // namespace
