// Type tests, typeof and instanceof, handle parsing, asset lookups, method values and calls, and weak references.
#include "BuiltinCall.h"
#include "Harness/InstanceTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/DS/DsStore.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/TypeBuiltins.h"
#include "Files/Room/Room.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace builtin_test;

// Calls the script built-ins that inspect and convert values through CallBuiltin and checks what
// they return and which errors they raise. Most checks are table driven: a list of cases holds the
// arguments and the expected result, and one loop runs them and names the failing row. The fixture
// rebuilds the function table around each test, and tests that need instances, maps, buffers,
// scripts or garbage collection roots create and release these themselves. ScriptErrorCapture
// collects raised messages, so a test can also require that none was raised.
constexpr uint32_t kKindFlagBit = 0x80000000u;
// The tags below are compared with the upper 32 bits of a reference's 64-bit payload, while the
// lower 32 bits hold the index. A ds_map reference with index 3 therefore has the payload
// 0x0200000200000003.
constexpr uint32_t kRefDsList = 0x02000001u;
constexpr uint32_t kRefDsMap = 0x02000002u;
constexpr uint32_t kRefInstance = 0x04000001u;
constexpr uint32_t kRefScript = 0x01000005u;
constexpr uint32_t kRefSprite = 0x01000001u;
constexpr uint32_t kRefObject = 0x01000000u;
constexpr uint32_t kRefLayer = 0x08000006u;

class TypeBuiltinsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // The table is emptied before registration, so the indices that BuiltinIndex looks up do
        // not depend on what an earlier test or the base fixture left registered.
        Function_FreeAll();
        Math_RegisterFunctions();
    }
    void TearDown() override
    {
        // Teardown runs in the opposite order to SetUp: the base fixture came up first, so it goes
        // down last, after the state added on top of it.
        Nursery_Reset();
        Function_FreeAll();
        InstanceTest::TearDown();
    }

    // A struct whose prototype carries the name (no prototype when the name is null).
    static KVObjectBase* NamedStruct(const char* prototypeName)
    {
        KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        // With a null name the object gets no prototype here, which is the case instanceof answers
        // with "<unknown>".
        if (prototypeName != nullptr) {
            object->prototype = Struct_CreatePrototype();
            object->prototype->className = prototypeName;
        }
        return object;
    }
    static int32_t BuiltinIndex(const char* name)
    {
        // The lookup check is not fatal, so an unknown name is reported as a failure and the
        // caller goes on with whatever id then holds, starting from -1.
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id));
        return id;
    }
};

Value Raw(RValue v)
{
    return Value(v);
}

Value Flagged(RValue v)
{
    // Sets the top bit of the kind word on a by-value copy. The type tests must look past this bit
    // for typeof, is_numeric and is_handle, but a flagged number no longer counts as is_real.
    v.kind |= kKindFlagBit;
    return Value(v);
}

bool Bool(const Value& v)
{
    // Checks the kind first because the truth is read from the real member, which says nothing
    // useful for a string or an object. A wrong kind is recorded as a failure, and the value is
    // still read.
    EXPECT_EQ(v.value.Kind(), static_cast<uint32_t>(KIND_BOOL));
    return v.value.real != 0.0;
}

// Gives native method values a function to point at. The tests using it inspect the method and do
// not call it.
void RecordNothing(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Script_ReturnReal(result, 0.0);
}

// Runs each row's value through all the type tests and then typeof, so that a change to one kind
// shows up wherever it affects another test.
TEST_F(TypeBuiltinsTest, EveryKindAgainstEveryTestAndTypeof)
{
    AddObject(0, "obj_thing");
    CInstance* instance = MakeInstance(0, 0, 0);
    KVObjectBase* target = NamedStruct(nullptr);
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(target);
    const char* tests[] = {"is_bool", "is_real", "is_numeric", "is_string", "is_array", "is_undefined", "is_int32",
                           "is_int64", "is_ptr", "is_struct", "is_method", "is_handle", "is_callable"};
    struct Row {
        const char* label;
        Value value;
        // The loop reads truths[t] for each entry of tests, so the string must have exactly as
        // many letters, in the same order. Adding a test means adding a letter to each row.
        const char* truths;  // one letter per test above: T or F
        const char* type;
    };
    // Some rows differ between typeof and the tests: an instance is "struct" to typeof, yet
    // is_struct is false. A method is at once struct, method and callable. References count as
    // numeric as well as handles, and only the function reference, not the ds_list one, is
    // callable.
    const std::vector<Row> rows = {
        {"number", Num(1e9), "FTTFFFFFFFFFF", "number"},
        {"flagged number", Flagged(RValue_MakeReal(1e9)), "FFTFFFFFFFFFF", "number"},
        {"string", Str("12"), "FFFTFFFFFFFFF", "string"},
        {"array", Array({Num(1)}), "FFFFTFFFFFFFF", "array"},
        {"ptr", Raw(RValue_MakePtr(&tests)), "FFFFFFFFTFFFF", "ptr"},
        {"undefined", Undef(), "FFFFFTFFFFFFF", "undefined"},
        {"struct", Obj(NamedStruct(nullptr)), "FFFFFFFFFTFFF", "struct"},
        {"instance", Obj(Instance_AsObject(instance)), "FFFFFFFFFFFFF", "struct"},
        {"method", Obj(CScriptRef_CreateNative(&RecordNothing, 0, false)), "FFFFFFFFFTTFT", "method"},
        {"weak reference", Obj(weakRef), "FFFFFFFFFTFFF", "struct"},
        {"int32", Raw(RValue_MakeInt32(-5)), "FFTFFFTFFFFFF", "int32"},
        {"int64", Raw(RValue_MakeInt64((int64_t{1} << 40) | 90000)), "FFTFFFFTFFFFF", "int64"},
        {"null", Raw(RValue_MakeNull()), "FFFFFFFFFFFFF", "null"},
        {"bool", Raw(RValue_MakeBool(true)), "TFTFFFFFFFFFT", "bool"},
        {"ds_list reference", Raw(RValue_MakeRef(kRefDsList, 3)), "FFTFFFFFFFFTF", "ref"},
        {"flagged reference", Flagged(RValue_MakeRef(kRefDsList, 3)), "FFTFFFFFFFFTF", "ref"},
        {"function reference", Raw(RValue_MakeRef(kRefScript, 0)), "FFTFFFFFFFFTT", "ref"},
    };
    ScriptErrorCapture errors;
    for (const Row& row : rows) {
        for (size_t t = 0; t < std::size(tests); ++t) {
            EXPECT_EQ(Bool(CallBuiltin(tests[t], {row.value})), row.truths[t] == 'T') << row.label << " " << tests[t];
        }
        EXPECT_EQ(CallBuiltin("typeof", {row.value}).Text(), row.type) << row.label;
    }
    // Must come before the unset call below, which raises an error on purpose.
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    CallBuiltin("typeof", {Raw(RValue_MakeUnset())});
    EXPECT_EQ(errors.LastError(), "typeof : argument is unset");
    DestroyInstance(instance);
}

// Both built-ins convert their argument to a number first. Values that cannot be converted must
// give a plain answer instead of a script error.
TEST_F(TypeBuiltinsTest, NanAndInfinityReadQuietly)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Value value;
        bool expected;
    };
    // The text "12" converts to 12 and is not NaN, while "abc", undefined and an array read as
    // NaN, which is not infinite. "1e999" lies beyond the largest double, about 1.8e308, and so
    // becomes infinity.
    const std::vector<Case> cases = {
        {"is_nan", Str("12"), false},          {"is_nan", Str("abc"), true},
        {"is_nan", Str(""), true},             {"is_nan", Undef(), true},
        {"is_nan", Array({}), true},           {"is_nan", Num(std::nan("")), true},
        {"is_nan", Num(1), false},             {"is_nan", Raw(RValue_MakeInt32(3)), false},
        {"is_infinity", Num(inf), true},       {"is_infinity", Num(-inf), true},
        {"is_infinity", Str("1e999"), true},   {"is_infinity", Str("abc"), false},
        {"is_infinity", Num(1), false},        {"is_infinity", Array({}), false},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        // The loop variable is a reference into the vector, so subtracting data() from its address
        // gives the row number for the failure message.
        EXPECT_EQ(Bool(CallBuiltin(c.name, {c.value})), c.expected) << c.name << " case " << (&c - cases.data());
    }
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    // Error suppression must be off again after the conversions, otherwise errors raised later
    // would be hidden.
    EXPECT_FALSE(Error_IsSuppressed());
}

TEST_F(TypeBuiltinsTest, InstanceofNamesConstructorsAndKinds)
{
    AddObject(0, "obj_thing");
    CInstance* instance = MakeInstance(0, 0, 0);
    KVObjectBase* unnamed = NamedStruct(nullptr);
    KVObjectBase* savedGlobal = g_pGlobalObject;
    g_pGlobalObject = NamedStruct(nullptr);
    struct Case {
        Value value;
        const char* expected;  // null: undefined
    };
    // The "tdl_Script_" prefix is dropped, turning "tdl_Script_Point" into "Point", and a name
    // without it is kept whole. A name of the "___struct___7" form gives plain "struct". Objects
    // of other kinds report a fixed word, and a number gives undefined.
    const std::vector<Case> cases = {
        {Obj(NamedStruct("tdl_Script____struct___7")), "struct"},
        {Obj(NamedStruct("tdl_Script_Point")), "Point"},
        {Obj(NamedStruct("Vector")), "Vector"},
        {Obj(g_pGlobalObject), "global"},
        {Obj(unnamed), "<unknown>"},
        {Obj(Instance_AsObject(instance)), "instance"},
        {Obj(CScriptRef_CreateNative(&RecordNothing, 0, false)), "function"},
        {Obj(new CWeakRef()), "weakref"},
        {Num(3), nullptr},
    };
    for (const Case& c : cases) {
        Value result = CallBuiltin("instanceof", {c.value});
        // Undefined is checked by kind, since a null expected pointer cannot be compared as text.
        if (c.expected == nullptr) {
            EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
        } else {
            EXPECT_EQ(result.Text(), c.expected);
        }
    }
    // Put back before the fixture is torn down. The loop above uses only non-fatal checks, so this
    // line is reached even when a case fails.
    g_pGlobalObject = savedGlobal;
    ScriptErrorCapture errors;
    CallBuiltin("instanceof", {Num(1), Num(2)});
    EXPECT_EQ(errors.LastError(), "too many arguments to instanceof");
    DestroyInstance(instance);
}

// The constructor is passed as a function index, and its name is matched against the class names
// along the prototype chain, or against the object's name for an instance.
TEST_F(TypeBuiltinsTest, IsInstanceofWalksThePrototypeChain)
{
    AddObject(0, "string_length");  // an object named like the built-in the constructor index names
    CInstance* instance = MakeInstance(0, 0, 0);
    KVObjectBase* base = Struct_CreatePrototype();
    base->className = "string_length";
    KVObjectBase* derived = Struct_CreatePrototype();
    derived->className = "Derived";
    // The matching name sits two steps from the object: object, then derived, then base. A check
    // that looked only at the first prototype would find "Derived" and fail.
    derived->prototype = base;
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->prototype = derived;
    const double constructor = BuiltinIndex("string_length");
    EXPECT_TRUE(Bool(CallBuiltin("is_instanceof", {Obj(object), Num(constructor)})));
    EXPECT_TRUE(Bool(CallBuiltin("is_instanceof", {Obj(Instance_AsObject(instance)), Num(constructor)})));
    // string_copy is a registered function but names nothing in the chain. The next two calls
    // cover an index that is no function and a value that is no object.
    EXPECT_FALSE(Bool(CallBuiltin("is_instanceof", {Obj(object), Num(BuiltinIndex("string_copy"))})));
    EXPECT_FALSE(Bool(CallBuiltin("is_instanceof", {Obj(object), Num(-1)})));
    EXPECT_FALSE(Bool(CallBuiltin("is_instanceof", {Num(4), Num(constructor)})));
    DestroyInstance(instance);
}

TEST_F(TypeBuiltinsTest, HandleParseResolvesEachReferenceFamily)
{
    AddObject(0, "obj_player");
    CInstance* instance = MakeInstance(0, 0, 0);
    Room_SetLastInstanceId(instance->id);
    const int32_t sprite = Sprite_AddNew("spr_hero");
    const int32_t liveMap = CreateDsMap(0);
    const int32_t deadMap = CreateDsMap(0);
    // No other map is created after this, so the freed index cannot be handed out again and stays
    // dead for the cases below.
    DestroyDsMap(deadMap, true);
    const int32_t liveBuffer = Buffer_Create(16, 1, 1);
    const int32_t deadBuffer = Buffer_Create(16, 1, 1);
    Buffer_Delete(deadBuffer);
    const int32_t vertexBuffer = VertexBuffer_Create(64);
    struct Case {
        std::string text;
        bool defined;
        uint32_t tag;
        int32_t index;
    };
    // A known type with an id gives a reference even when the target is missing: the index is then
    // -1, or -4 for an instance. Layers keep their number without a lookup, so -7 stays -7.
    // Sprites accept a name or a number and ignore trailing text, but an object's name does not
    // match. An unknown type, a missing "ref" or a missing id gives undefined.
    const std::vector<Case> cases = {
        {"ref ds_map " + std::to_string(liveMap), true, kRefDsMap, liveMap},
        {"ref ds_map " + std::to_string(deadMap), true, kRefDsMap, -1},
        {"ref ds_map 99999999999999", true, kRefDsMap, -1},
        {"ref ds_map -3", true, kRefDsMap, -1},
        {"ref buffer " + std::to_string(liveBuffer), true, 0x08000001u, liveBuffer},
        {"ref buffer " + std::to_string(deadBuffer), true, 0x08000001u, -1},
        {"ref vertex_buffer " + std::to_string(vertexBuffer), true, 0x08000002u, vertexBuffer},
        {"ref vertex_buffer " + std::to_string(vertexBuffer + 1), true, 0x08000002u, -1},
        {"ref instance 123", true, kRefInstance, -4},
        {"ref instance " + std::to_string(instance->id), true, kRefInstance, instance->id},
        {"ref sprite spr_hero", true, kRefSprite, sprite},
        {"ref sprite " + std::to_string(sprite) + " trailing", true, kRefSprite, sprite},
        {"ref sprite obj_player", true, kRefSprite, -1},
        {"ref sprite nothing", true, kRefSprite, -1},
        {"ref object obj_player", true, kRefObject, 0},
        {"ref script string_copy", true, kRefScript, BuiltinIndex("string_copy")},
        {"ref layer 7", true, kRefLayer, 7},
        {"ref layer -7", true, kRefLayer, -7},
        {"ref particle_type 0", true, 0x04000010u, -1},
        {"ref time_source -1", true, 0x08000005u, -1},
        {"ref nosuchtype 3", false, 0, 0},
        {"ds_map 0", false, 0, 0},
        {"ref ds_map", false, 0, 0},
    };
    for (const Case& c : cases) {
        Value result = CallBuiltin("handle_parse", {Str(c.text.c_str())});
        if (!c.defined) {
            EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << c.text;
            continue;
        }
        // Fatal, because the tag and index below can only be read from a reference payload.
        ASSERT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_REF)) << c.text;
        // The payload is made unsigned before the shift, so no sign bits enter the tag. For "ref
        // layer -7" it is 0x08000006FFFFFFF9: the upper half is the layer tag and the lower half,
        // read as signed, is -7.
        EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(result.value.i64) >> 32), c.tag) << c.text;
        EXPECT_EQ(result.value.i32, c.index) << c.text;
    }
    DestroyDsMap(liveMap, true);
    Buffer_Delete(liveBuffer);
    VertexBuffer_FreeAll();
    DestroyInstance(instance);
}

// Looks up assets in both directions: name to index and type, then index and type back to the same
// name. Built-in functions are found as scripts.
TEST_F(TypeBuiltinsTest, AssetsAreFoundByNameAndNamedByIndex)
{
    AddObject(0, "obj_player");
    const int32_t sprite = Sprite_AddNew("spr_hero");
    struct Case {
        const char* name;
        int32_t index;
        int32_t type;
    };
    const Case cases[] = {
        {"obj_player", 0, ASSET_TYPE_OBJECT},
        {"spr_hero", sprite, ASSET_TYPE_SPRITE},
        {"string_pos", BuiltinIndex("string_pos"), ASSET_TYPE_SCRIPT},
        {"@@string@@", -1, 99},
        {"missing", -1, 99},
    };
    for (const Case& c : cases) {
        // Starts from 99 so that the rows with index -1 can show that a failed lookup leaves the
        // caller's type untouched.
        int32_t type = 99;
        EXPECT_EQ(Asset_FindByName(c.name, &type), c.index) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        if (c.index >= 0) {
            EXPECT_STREQ(Asset_GetName(c.index, c.type), c.name);
        }
    }
    EXPECT_EQ(Asset_GetName(-1, ASSET_TYPE_OBJECT), nullptr);
    // One past the newest sprite. This lookup and its neighbours must give a null pointer, not an
    // empty name.
    EXPECT_EQ(Asset_GetName(sprite + 1, ASSET_TYPE_SPRITE), nullptr);
    EXPECT_EQ(Asset_GetName(0, 12), nullptr);
    EXPECT_EQ(Asset_GetName(0, ASSET_TYPE_NONE), nullptr);
}

// The argument lists method calls received, each as its values' texts joined by commas.
std::vector<std::string> g_Received;

// Records one string per call, so a call without arguments still adds an empty entry. That lets
// the tests tell "called with nothing" from "not called". It returns the argument count, which
// makes the result a number.
void Receive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string call;
    for (int i = 0; i < argc; ++i) {
        // A fresh builder for each argument, so its text does not include the arguments before it.
        TextBuilder text;
        text.AppendValue(&args[i]);
        if (i > 0) {
            call.push_back(',');
        }
        call.append(text.Text());
    }
    g_Received.push_back(call);
    Script_ReturnReal(result, argc);
}

// Covers identity, index and self. Unbound methods of one function share a single object, while
// each bound one is new, even for the same context.
TEST_F(TypeBuiltinsTest, MethodValuesAreSharedWhenUnboundAndReportTheirIndexAndSelf)
{
    const double function = BuiltinIndex("string_length");
    Value first = CallBuiltin("method", {Undef(), Num(function)});
    Value second = CallBuiltin("method", {Undef(), Num(function)});
    ASSERT_EQ(first.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(first.value.obj, second.value.obj);

    KVObjectBase* context = NamedStruct(nullptr);
    Value boundA = CallBuiltin("method", {Obj(context), Num(function)});
    Value boundB = CallBuiltin("method", {Obj(context), Num(function)});
    EXPECT_NE(boundA.value.obj, boundB.value.obj);
    EXPECT_NE(boundA.value.obj, first.value.obj);

    for (const Value* m : {&first, &boundA}) {
        Value index = CallBuiltin("method_get_index", {*m});
        ASSERT_EQ(index.value.Kind(), static_cast<uint32_t>(KIND_REF));
        EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(index.value.i64) >> 32), kRefScript);
        EXPECT_EQ(index.value.i32, static_cast<int32_t>(function));
    }
    // The C++ accessor returns the bare index, whereas the built-in wraps it in a script
    // reference.
    EXPECT_EQ(Method_GetFunctionIndex(&first.value), static_cast<int32_t>(function));
    EXPECT_EQ(CallBuiltin("method_get_index", {Num(3)}).value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    EXPECT_EQ(CallBuiltin("method_get_self", {first}).value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    Value self = CallBuiltin("method_get_self", {boundA});
    ASSERT_EQ(self.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(self.value.obj, context);

    AddObject(0, "obj_thing");
    CInstance* instance = MakeInstance(0, 0, 0);
    Value boundToInstance = CallBuiltin("method", {Obj(Instance_AsObject(instance)), Num(function)});
    Value instanceSelf = CallBuiltin("method_get_self", {boundToInstance});
    // A method bound to an instance gives its self back as an instance reference carrying the id,
    // not as the object that was passed in.
    ASSERT_EQ(instanceSelf.value.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(instanceSelf.value.i64) >> 32), kRefInstance);
    EXPECT_EQ(instanceSelf.value.i32, instance->id);
    DestroyInstance(instance);
}

// Has the compiled script signature, with the result as third parameter and also returned, unlike
// the native functions above. The test needs its address for the script entry.
RValue& CompiledPoint(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    return result;
}

TEST_F(TypeBuiltinsTest, ACompiledScriptsMethodIsRemadeForANewContext)
{
    // Static because the script keeps a pointer to it, which must stay valid until Script_Free.
    static const KVCScriptEntry entry = {"tdl_Script_scr_point", reinterpret_cast<void*>(&CompiledPoint), nullptr};
    Script_Init();
    // The table needs a slot 0 before Script_SetScript can fill it.
    Script_ResizeTable(1);
    auto* script = new CScript("tdl_Script_scr_point");
    script->nativeEntry = &entry;
    Script_SetScript(0, script);
    // Built-ins and scripts share one range of function numbers, so the table index is turned into
    // the id that method accepts.
    const double scriptId = Function_ScriptIdFromIndex(0);

    Value unbound = CallBuiltin("method", {Undef(), Num(scriptId)});
    ASSERT_EQ(unbound.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(Method_GetFunctionIndex(&unbound.value), static_cast<int32_t>(scriptId));

    KVObjectBase* context = NamedStruct(nullptr);
    // Passing an existing method instead of an index makes a second method for the same script
    // with the new self.
    Value bound = CallBuiltin("method", {Obj(context), unbound});
    ASSERT_EQ(bound.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_NE(bound.value.obj, unbound.value.obj);
    EXPECT_EQ(CallBuiltin("method_get_self", {bound}).value.obj, context);
    EXPECT_EQ(Method_GetFunctionIndex(&bound.value), static_cast<int32_t>(scriptId));

    // A struct the script constructed names it, also through is_instanceof with the method.
    KVObjectBase* made = NamedStruct(nullptr);
    // Using the method's static struct as prototype imitates what constructing with the script
    // yields. instanceof then reports "scr_point", the script name without its "tdl_Script_"
    // prefix.
    made->prototype = static_cast<CScriptRef*>(bound.value.obj)->staticStruct;
    EXPECT_EQ(CallBuiltin("instanceof", {Obj(made)}).Text(), "scr_point");
    EXPECT_TRUE(Bool(CallBuiltin("is_instanceof", {Obj(made), bound})));

    // A native function's method is not a script's: it comes back as it was.
    Value native = Obj(CScriptRef_CreateNative(&RecordNothing, 0, false));
    EXPECT_EQ(CallBuiltin("method", {Obj(context), native}).value.obj, native.value.obj);
    Script_Free();
}

TEST_F(TypeBuiltinsTest, MethodCallPassesItsRangeClampedIntoTheArray)
{
    Value receiver = Obj(CScriptRef_CreateNative(&Receive, 0, false));
    const Value numbers = Array({Num(1), Num(2), Num(3)});
    struct Case {
        std::vector<Value> args;
        std::string passed;
    };
    // A negative offset counts from the end and a negative count walks backwards: offset -1 is
    // element 2, and count -2 passes 3 then 2. Offset -10 is clamped to 0, and offset 3 with count
    // -2 starts at the last element. Offset 5 with no count passes nothing. The huge counts check
    // that offset plus count, such as 2 + 2147483647, does not overflow 32 bits.
    const std::vector<Case> cases = {
        {{receiver, numbers, Num(1)}, "2,3"},
        {{receiver, numbers, Num(-1), Num(-2)}, "3,2"},
        {{receiver}, ""},
        {{receiver, numbers}, "1,2,3"},
        {{receiver, numbers, Num(-10)}, "1,2,3"},
        {{receiver, numbers, Num(3), Num(-2)}, "3,2"},
        {{receiver, numbers, Num(5)}, ""},
        {{receiver, numbers, Num(2), Num(2147483647)}, "3"},
        {{receiver, numbers, Num(0), Num(-2147483647)}, "1"},
        {{receiver, Array({}), Num(0), Num(-1)}, ""},
    };
    for (const Case& c : cases) {
        g_Received.clear();
        Value result = CallBuiltin("method_call", c.args);
        // Fatal because the next line reads the first entry. The list is cleared for each case, so
        // a size of 1 means exactly one call.
        ASSERT_EQ(g_Received.size(), 1u) << "case " << (&c - cases.data());
        EXPECT_EQ(g_Received[0], c.passed) << "case " << (&c - cases.data());
        EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    }
    ScriptErrorCapture errors;
    g_Received.clear();
    CallBuiltin("method_call", {});
    EXPECT_EQ(errors.LastError(), "method_call : wrong number of arguments");
    CallBuiltin("method_call", {receiver, Num(1)});
    EXPECT_EQ(errors.LastError(), "method_call : argument 1 must be an array");
    // Neither refused call may have reached the receiver.
    EXPECT_TRUE(g_Received.empty());
}

// A weak reference reports whether its target survived a collection, and weak_ref_any_alive asks
// this of a range in an array.
TEST_F(TypeBuiltinsTest, WeakReferencesDieWithTheirTargetAndAnyAliveReadsRanges)
{
    KVObjectBase* keptTarget = NamedStruct(nullptr);
    GC_AddRoot(keptTarget);
    KVObjectBase* doomedTarget = NamedStruct(nullptr);
    Value alive = CallBuiltin("weak_ref_create", {Obj(keptTarget)});
    Value dead = CallBuiltin("weak_ref_create", {Obj(doomedTarget)});
    ASSERT_EQ(dead.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // The weak references themselves are rooted so that they survive the collection and can still
    // be queried. Only doomedTarget is left without a root, and a weak reference does not keep it
    // alive.
    GC_AddRoot(alive.value.obj);
    GC_AddRoot(dead.value.obj);
    EXPECT_TRUE(Bool(CallBuiltin("weak_ref_alive", {dead})));

    GC_CollectAll();
    EXPECT_FALSE(Bool(CallBuiltin("weak_ref_alive", {dead})));
    EXPECT_TRUE(Bool(CallBuiltin("weak_ref_alive", {alive})));
    EXPECT_EQ(CallBuiltin("weak_ref_alive", {Num(5)}).value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    struct Case {
        std::vector<Value> args;
        const char* expected;  // "true", "false" or "undefined"
    };
    // An element that is no weak reference makes the answer undefined, even after a live one.
    // Unlike in method_call, offset -1 does not mean the last element: with count 2 the range -1
    // to 0 is cut to element 0, which is alive, and with count 1 nothing remains, so the result is
    // undefined. The largest count again tests for overflow.
    const std::vector<Case> cases = {
        {{Array({dead, alive})}, "true"},
        {{Array({dead})}, "false"},
        {{Array({alive, Num(5)})}, "undefined"},
        {{Array({Num(5), alive})}, "undefined"},
        {{Array({alive, dead}), Num(2)}, "undefined"},
        {{Array({dead, alive}), Num(1), Num(2147483647)}, "true"},
        {{Array({alive, dead}), Num(-1), Num(2)}, "true"},
        {{Array({alive, dead}), Num(-1), Num(1)}, "undefined"},
    };
    for (const Case& c : cases) {
        Value result = CallBuiltin("weak_ref_any_alive", c.args);
        // Folds the three outcomes into one word, checking the kind before the truth is read, so
        // that undefined is not mistaken for false.
        const std::string seen = result.value.Kind() == KIND_BOOL ? (result.value.real != 0.0 ? "true" : "false")
                                                                   : "undefined";
        EXPECT_EQ(seen, c.expected) << "case " << (&c - cases.data());
    }

    ScriptErrorCapture errors;
    const std::vector<std::pair<std::vector<Value>, const char*>> refusals = {
        {{}, "incorrect number of arguments to weak_ref_create"},
        {{Num(123456)}, "invalid argument passed to weak_ref_create"},
    };
    for (const auto& [args, message] : refusals) {
        CallBuiltin("weak_ref_create", args);
        EXPECT_EQ(errors.LastError(), message);
    }
    CallBuiltin("weak_ref_any_alive", {Num(1)});
    EXPECT_EQ(errors.LastError(), "first argument to weak_ref_any_alive is not an array");
    CallBuiltin("weak_ref_any_alive", {});
    EXPECT_EQ(errors.LastError(), "incorrect number of arguments to weak_ref_any_alive");
    // Each root added above is removed, so the objects do not stay alive into later tests.
    GC_RemoveRoot(alive.value.obj);
    GC_RemoveRoot(dead.value.obj);
    GC_RemoveRoot(keptTarget);
}

}  // namespace
