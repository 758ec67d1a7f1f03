// The json_ built-ins: values and texts both ways, markers, strictness, filters that change or throw, the nesting limit, ds maps.
#include "FileTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/VariableBuiltins.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsValue.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Json/JsonText.h"
#include "Harness/OptionsChunk.h"
#include "Files/Option/Options.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <json-c/json.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace {

using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Obj;
using builtin_test::Str;
using builtin_test::Undef;
using builtin_test::Value;

// Option bit that makes JSON lax (trailing characters allowed).
constexpr uint64_t kLaxJsonBit = 1ull << 30;
// How long another thread may wait for "DsMutex" before the test calls it held.
constexpr auto kLockPatience = std::chrono::seconds(20);

// What the test filter does with each call: key, the value it was given, the answer to fill in
// (the value itself unless changed).
using FilterBody = std::function<void(const std::string& key, const RValue* value, RValue* answer)>;
// Shared by F_TestFilter and the tests, since a registered built-in is a plain function and cannot
// capture anything. A test assigns the body before it passes Filter(); an empty one lets values
// through unchanged.
FilterBody g_filterBody;
// One entry for each filter call, in call order, so comparing the whole list checks the order of a
// walk as well as its values.
std::vector<std::string> g_filterCalls;

// "key=text" of a value for the call log: numbers as %g, strings quoted, containers by kind.
std::string Brief(const RValue* v)
{
    char number[64];
    // A nested ds map or list reaches the filter as a number, so the log shows its index, not its
    // content.
    switch (v->Kind()) {
    case KIND_NUMBER:
        std::snprintf(number, sizeof number, "%g", v->real);
        return number;
    case KIND_STRING:
        return std::string("\"") + RValue_StringText(v) + "\"";
    case KIND_ARRAY:
        return "array";
    case KIND_OBJECT:
        return "struct";
    case KIND_UNDEFINED:
        return "undefined";
    default:
        return "kind" + std::to_string(v->Kind());
    }
}

// Logs the call, presets the answer to the value it was given, and only then runs the body. So a
// body touches the answer only to change it, and a call whose body throws is still in the log.
BUILTIN_FUNCTION(F_TestFilter)
{
    const std::string key = argc > 0 && args[0].Kind() == KIND_STRING ? RValue_StringText(&args[0]) : "<no key>";
    // The top value has an empty key, so its entry starts with "=", as in "=struct".
    g_filterCalls.push_back(key + "=" + (argc > 1 ? Brief(&args[1]) : "<none>"));
    if (argc > 1) {
        RValue_Set(&result, &args[1]);
    }
    if (g_filterBody) {
        g_filterBody(key, argc > 1 ? &args[1] : nullptr, &result);
    }
}

// A value's kind and content: "real:3", "int64:3000000000", "string:x", "bool:1", "undefined", or
// the JSON text of a container ("struct:{...}", "array:[...]").
std::string Describe(const RValue& v)
{
    char number[64];
    // Numbers are shown with the kind in front because 3 as a real and 3 as an int64 must not
    // compare equal; seventeen digits are enough to tell any two different doubles apart.
    switch (v.Kind()) {
    case KIND_NUMBER:
        std::snprintf(number, sizeof number, "real:%.17g", v.real);
        return number;
    case KIND_INT64:
        return "int64:" + std::to_string(v.i64);
    case KIND_STRING:
        return std::string("string:") + RValue_StringText(&v);
    case KIND_BOOL:
        return v.real != 0.0 ? "bool:1" : "bool:0";
    case KIND_UNDEFINED:
        return "undefined";
    case KIND_REF:
        // A reference keeps its type tag in the upper 32 bits and its index in the lower, which is
        // read as signed so that -1 and -4 show as such.
        return "ref:" + std::to_string(static_cast<uint32_t>(static_cast<uint64_t>(v.i64) >> 32)) + "/" +
               std::to_string(v.i32);
    case KIND_ARRAY:
        // Containers go through the writer, so a real 1 inside one appears as "1.0", not as
        // "real:1".
        return "array:" + JSON_StringifyPlain(&v);
    case KIND_OBJECT:
        return "struct:" + JSON_StringifyPlain(&v);
    default:
        return "kind" + std::to_string(v.Kind());
    }
}

Value Int64(int64_t n)
{
    return Value(RValue_MakeInt64(n));
}

// A new struct with the members (name, value) in order.
Value Struct(std::initializer_list<std::pair<const char*, Value>> members)
{
    Value v;
    // Struct_Create puts the new struct into v, which holds it, and returns the object for adding
    // the members.
    KVObjectBase* object = Struct_Create(&v.value);
    for (const auto& [name, value] : members) {
        object->AddValue(name, &value.value);
    }
    return v;
}

// A value nested depth containers deep: structs holding the next under "n", an innermost 1.
Value NestedStructs(int depth)
{
    // Built from the inside out in a loop: depth 2 gives {"n":{"n":1}}. Not recursing lets a test
    // ask for a million levels without running out of stack here.
    Value inner = Num(1);
    for (int i = 0; i < depth; ++i) {
        inner = Struct({{"n", inner}});
    }
    return inner;
}

std::string Brackets(int depth)
{
    // Brackets(2) is "[[1]]": the depth counts the arrays, not the number inside.
    return std::string(static_cast<size_t>(depth), '[') + "1" + std::string(static_cast<size_t>(depth), ']');
}

// A marked ds value: the index of a nested map or list.
Value Marked(int32_t index, uint32_t mark)
{
    Value v(RValue_MakeReal(index));
    // The mark sits in the kind next to the number bits. With it the index stands for the map or
    // list itself; without it the writer would give a plain number.
    v.value.kind |= mark;
    return v;
}

int32_t NewMap(int32_t buckets = CDS_Map::kDefaultBuckets)
{
    // Callers that compare texts or call orders ask for one bucket, which makes the walk follow
    // the order of insertion. Maps still alive at the end go with DS_DestroyAll in TearDown.
    return DS_NewMapIndex(new CDS_Map(buckets));
}

void MapAdd(int32_t map, const char* key, const Value& value)
{
    Value k = Str(key);
    DS_GetMap(map)->Add(&k.value, &value.value);
}

// Whether a thread other than this one can take "DsMutex" (nobody left it held).
bool DsMutexIsFree()
{
    // The other thread takes the lock and lets it go at once, so a future that is ready within
    // kLockPatience means that the lock was free.
    auto taken = std::async(std::launch::async, [] { DsMutexGuard lock; });
    return taken.wait_for(kLockPatience) == std::future_status::ready;
}

class JsonBuiltinsTest : public FileFamilyTest {
protected:
    void SetUp() override
    {
        FileFamilyTest::SetUp();
        // Added after the base set-up, so that it joins the registry made there.
        Function_Add("json_test_filter", &F_TestFilter, -1);
        ASSERT_TRUE(Function_Find("json_test_filter", &m_filterIndex));
        g_filterBody = nullptr;
        g_filterCalls.clear();
    }
    void TearDown() override
    {
        // The body, the method cache, ds maps, lists and options live outside the fixture, so each
        // is reset here; a test that loads the lax option would otherwise change how later ones
        // parse. The base class comes last, as in the reverse of SetUp.
        g_filterBody = nullptr;
        Method_ClearCache();
        DS_DestroyAll();
        Option_Reset();
        FileFamilyTest::TearDown();
    }
    // A function's index as a plain number is a callable value to the json built-ins.
    Value Filter() const { return Num(m_filterIndex); }
    static std::string Stringify(const std::vector<Value>& args) { return CallBuiltin("json_stringify", args).Text(); }
    static std::string Parse(const std::vector<Value>& args) { return Describe(CallBuiltin("json_parse", args).value); }
    // The value under "default" of a decoded map.
    static std::string Default(const Value& mapRef)
    {
        EXPECT_EQ(mapRef.value.Kind(), static_cast<uint32_t>(KIND_REF));
        CDS_Map* map = DS_GetMap(mapRef.value.i32);
        const RValue* value = map != nullptr ? map->FindText("default") : nullptr;
        return value != nullptr ? Describe(*value) : "<none>";
    }

    int32_t m_filterIndex = -1;
};

TEST_F(JsonBuiltinsTest, StringifyWritesEveryKindInJsonCsOwnFormat)
{
    // Doubles hold each whole number up to 2^53, but not 2^53 + 1, the smallest positive one that
    // needs the int64 marker.
    const double twoTo53 = 9007199254740992.0;
    // An int64 is written bare only strictly inside the int32 range: 2147483646 stays as it is,
    // 2147483647 gets ".0". Further out it is written as a double if that is exact, otherwise as a
    // hex marker: 2^53 + 1 becomes 20000000000001.
    const struct {
        const char* name;
        Value value;
        const char* text;
    } cases[] = {
        {"real, NaN and an int64 a double cannot hold",
         Struct({{"half", Num(0.5)}, {"nan", Num(std::nan(""))}, {"big", Int64((1ll << 53) + 1)}}),
         R"({"half":0.5,"nan":"@@nan$$","big":"@i64@20000000000001$i64$"})"},
        {"the int32 range's ends are doubles", Value(RValue_MakeInt64(2147483647)), "2147483647.0"},
        {"lowest int32", Value(RValue_MakeInt64(-2147483648ll)), "-2147483648.0"},
        {"inside the plain range", Value(RValue_MakeInt64(2147483646)), "2147483646"},
        {"an int64 a double holds exactly", Value(RValue_MakeInt64(static_cast<int64_t>(twoTo53))),
         "9007199254740992.0"},
        {"a negative int64 marker is two's complement", Int64(-(1ll << 53) - 1), R"("@i64@ffdfffffffffffff$i64$")"},
        {"infinities", builtin_test::Array({Num(HUGE_VAL), Num(-HUGE_VAL)}), R"(["@@infinity$$","@@-infinity$$"])"},
        {"undefined", Undef(), "null"},
        {"json-c escapes", Str("a\"b/\n"), R"("a\"b\/\n")"},
        {"seventeen digits", Num(0.1), "0.10000000000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stringify({c.value}), c.text) << c.name;
    }
    Value pretty = Struct({{"a", builtin_test::Array({Num(1), Struct({{"b", Str("x")}})})}});
    // The second argument asks for the indented form: two blanks a level and no blank after a
    // colon.
    EXPECT_EQ(Stringify({pretty, Value(RValue_MakeBool(true))}),
              "{\n  \"a\":[\n    1.0,\n    {\n      \"b\":\"x\"\n    }\n  ]\n}");
}

// json_stringify writes its text itself; json-c's writer over the tree of the same value is the
// stored format it must match byte for byte.
TEST_F(JsonBuiltinsTest, WrittenTextIsJsonCsTextOfTheSameTree)
{
    const int32_t map = NewMap(1);
    MapAdd(map, "m", builtin_test::Array({}));
    MapAdd(map, "e", Struct({}));
    // Every byte but the terminating zero, in a string and in a member's name.
    std::string everyByte;
    for (int c = 1; c < 256; ++c) {
        // From 128 on these are lone bytes that form no valid UTF-8, so both writers must also
        // agree on broken text.
        everyByte += static_cast<char>(c);
    }
    MapAdd(map, everyByte.c_str(), Str(everyByte.c_str()));
    // The values are picked for the branches of the writer: negative zero, the smallest double,
    // whole and broken reals, int64s on either side of the marker rule, empty containers, nested
    // arrays and a marked map.
    Value value = builtin_test::Array({
        Struct({{"escapes", Str("tab\t \"quote\" back\\slash / \x01 \xC3\xA9 \xE2\x82\xAC")},
                {"reals", builtin_test::Array({Num(-0.0), Num(1e300), Num(5e-324), Num(123456789012345678.0),
                                               Num(-1.5), Num(1.0 / 3.0), Num(100)})},
                {"ints", builtin_test::Array({Value(RValue_MakeInt32(-7)), Int64(2147483646), Int64(-2147483647),
                                              Int64(1ll << 40), Int64((1ll << 62) + 1)})},
                {"empty", builtin_test::Array({})},
                {"none", Struct({})},
                {"flags", builtin_test::Array({Value(RValue_MakeBool(true)), Value(RValue_MakeBool(false)), Undef()})}}),
        builtin_test::Array({builtin_test::Array({builtin_test::Array({Str("")})})}),
        Marked(map, DS_MARK_MAP),
        Str(""),
    });
    for (const bool pretty : {false, true}) {
        std::string written;
        ASSERT_TRUE(JSON_StringifyValue(&value.value, pretty, &written));
        // The tree is this test's own. The text json-c returns belongs to the tree, so it is
        // compared before json_object_put releases both.
        json_object* tree = JSON_RValueToObject("", &value.value);
        EXPECT_EQ(written, json_object_to_json_string_ext(tree, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN))
            << pretty;
        json_object_put(tree);
    }
}

TEST_F(JsonBuiltinsTest, AStructThatHoldsItselfIsWrittenWithNullWhereItRepeats)
{
    Value looped = Struct({});
    // The struct now has itself as a member, so a walk without a guard would never end.
    looped.value.obj->AddValue("me", &looped.value);
    // The same struct appears twice, once beside and once inside another array; it is written both
    // times because the guard lets go of it when its walk is over.
    Value list = builtin_test::Array({looped, builtin_test::Array({looped})});
    EXPECT_EQ(Stringify({looped}), R"({"me":null})");
    // Only a repeat inside itself is a cycle: siblings are all written.
    EXPECT_EQ(Stringify({list}), R"([{"me":null},[{"me":null}]])");
    // An entry left in the guard would make a later write of the same struct give null.
    EXPECT_EQ(RecursionGuard_Count(), 0);
}

TEST_F(JsonBuiltinsTest, ParseGivesRealsInt64sStructsAndArraysWithTheMarkersRead)
{
    // Whole numbers in the int32 range become reals, except the lowest: -2147483648 comes back as
    // an int64, 2147483647 as a real. A marker takes one to sixteen hex digits in either case; a
    // sign, a "0x", a blank or a seventeenth digit leaves the text a string.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"3", "real:3"},
        {"3000000000", "int64:3000000000"},
        {"-3000000000", "int64:-3000000000"},
        {"2147483647", "real:2147483647"},
        {"-2147483648", "int64:-2147483648"},
        {"2.5", "real:2.5"},
        {"true", "bool:1"},
        {"null", "undefined"},
        {" [1, [2, \"x\"]] ", R"(array:[1.0,[2.0,"x"]])"},
        {R"({"b":1,"a":{"c":null}})", R"(struct:{"b":1.0,"a":{"c":null}})"},
        {R"("@@nan$$")", "real:nan"},
        {R"("@@-infinity$$")", "real:-inf"},
        {R"("@i64@20000000000001$i64$")", "int64:9007199254740993"},
        {R"("@i64@FFFFFFFFFFFFFFFF$i64$")", "int64:-1"},
        {R"("@i64@1$i64$")", "int64:1"},
        // Malformed markers stay strings.
        {R"("@i64@1zz$i64$")", "string:@i64@1zz$i64$"},
        {R"("@i64@$i64$")", "string:@i64@$i64$"},
        {R"("@i64@-1$i64$")", "string:@i64@-1$i64$"},
        {R"("@i64@+1$i64$")", "string:@i64@+1$i64$"},
        {R"("@i64@0x1$i64$")", "string:@i64@0x1$i64$"},
        {R"("@i64@ 1$i64$")", "string:@i64@ 1$i64$"},
        {R"("@i64@10000000000000000$i64$")", "string:@i64@10000000000000000$i64$"},
        {R"("@i64@12")", "string:@i64@12"},
        {R"("@nan")", "string:@nan"},
        {R"json("@ref nothing(1)")json", "undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse({Str(c.text)}), c.value) << c.text;
    }
    const Value parsed = CallBuiltin("json_parse", {Str(R"({"a":[]})")});
    ASSERT_EQ(parsed.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // A parsed object is an ordinary struct to scripts, with the class name that goes with it.
    EXPECT_STREQ(parsed.value.obj->className, "___struct___");
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
}

TEST_F(JsonBuiltinsTest, ValuesComeBackFromTheirOwnText)
{
    // "@@nan$$x" only begins like a marker, so it must survive both ways as a string.
    Value original = Struct({{"half", Num(0.5)}, {"nan", Num(std::nan(""))}, {"big", Int64((1ll << 53) + 1)},
                             {"low", Int64(-5000000000ll)}, {"list", builtin_test::Array({Str("@@nan$$x"), Num(-0.25)})}});
    const std::string text = Stringify({original});
    const Value back = CallBuiltin("json_parse", {Str(text.c_str())});
    ASSERT_EQ(back.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_TRUE(std::isnan(back.value.obj->FindVarByName("nan")->real));
    const RValue* big = back.value.obj->FindVarByName("big");
    EXPECT_EQ(Describe(*big), "int64:9007199254740993");
    // An int64 a double holds exactly was written as a double: it reads back as a real.
    EXPECT_EQ(Describe(*back.value.obj->FindVarByName("low")), "real:-5000000000");
    // The text is the same even where a kind has changed: the real -5000000000 is written just as
    // the int64 was.
    EXPECT_EQ(Stringify({back}), text);
}

TEST_F(JsonBuiltinsTest, KeepStringsLeavesMarkersAloneAndIsReadOnlyWhenPassed)
{
    // The filter's place is filled with undefined to reach the third argument. The int64 marker is
    // the telling one: had it been read, it would be written as 1, while a NaN is written as its
    // marker again.
    EXPECT_EQ(Parse({Str(R"(["@@nan$$","@i64@1$i64$"])"), Undef(), Value(RValue_MakeBool(true))}),
              R"(array:["@@nan$$","@i64@1$i64$"])");
    EXPECT_EQ(Parse({Str(R"("@@nan$$")"), Undef(), Value(RValue_MakeBool(false))}), "real:nan");
    // An argument that is not callable is no filter.
    EXPECT_EQ(Parse({Str("[1]"), Str("not a function")}), "array:[1.0]");
    EXPECT_TRUE(g_filterCalls.empty());
}

TEST_F(JsonBuiltinsTest, StrictJsonRefusesTrailingCharactersAndLaxJsonIgnoresThem)
{
    EXPECT_TRUE(Option_Get().strictJson);
    // White space after the value, line ends included, does not count as extra characters.
    EXPECT_EQ(Parse({Str("{\"a\":1} \r\n")}), "struct:{\"a\":1.0}");
    EXPECT_EQ(Parse({Str("1 x")}), "undefined");
    EXPECT_EQ(m_errors.LastError(), "JSON parse error : extra characters at the end of JSON");
    RValue value = RValue_MakeUndefined();
    std::string error;
    // The inner function reports by its return value and the error text and raises nothing itself;
    // the built-in above turned the same text into a script error.
    EXPECT_FALSE(JSON_ParseToRValue(&value, "[1]]", kJsonTokenerDepth, &error));
    EXPECT_EQ(error, "extra characters at the end of JSON");

    // Loads options with only the lax bit set, which turns strictJson off until TearDown resets
    // the options.
    OptionsChunk_Load(kLaxJsonBit);
    ASSERT_FALSE(Option_Get().strictJson);
    // The strict half left its error behind, and the last check asks for none.
    m_errors.Clear();
    EXPECT_EQ(Parse({Str("1 x")}), "real:1");
    // Reading stops where the first value is complete, so the second closing bracket is ignored.
    EXPECT_TRUE(JSON_ParseToRValue(&value, "[1]]", kJsonTokenerDepth, &error));
    EXPECT_EQ(Describe(value), "array:[1.0]");
    // A bare RValue has no owner to release it, unlike the results wrapped in Value, so the array
    // is freed by hand.
    RValue_Free(&value);
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
}

TEST_F(JsonBuiltinsTest, MisuseAndTextsThatAreNotJsonRaiseTheirErrors)
{
    const struct {
        const char* name;
        std::vector<Value> args;
        const char* error;
    } cases[] = {
        {"json_parse", {Str("{\"a\":")}, "JSON parse error : unexpected end of data"},
        {"json_parse", {Str("")}, "JSON parse error : unexpected end of data"},
        {"json_parse", {Str("[1 2]")}, "JSON parse error : array value separator ',' expected"},
        {"json_parse", {Str("nux")}, "JSON parse error : null expected"},
        {"json_parse", {Num(1)}, "json_parse : expects a string argument"},
        {"json_parse", {}, "json_parse : expects a string argument"},
        {"json_stringify", {}, "json_stringify expects a parameter"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, because several rows expect the same message and a silent call
        // would pass with the one before.
        m_errors.Clear();
        const Value result = CallBuiltin(c.name, c.args);
        EXPECT_EQ(Describe(result.value), "undefined") << c.error;
        EXPECT_EQ(m_errors.LastError(), c.error);
    }
}

TEST_F(JsonBuiltinsTest, ReferencesAreWrittenByNameOrIndexAndReadBackLiveOrMissing)
{
    Sprite_Init();
    const int32_t sprite = Sprite_AddNew("spr_json");
    // An asset's tag is the base plus its type, while ds kinds have tags of their own, such as
    // DS_TAG_LIST.
    const uint32_t spriteTag = ASSET_REF_TAG_BASE + ASSET_TYPE_SPRITE;
    const int32_t list = CreateDsList();
    Value refs = builtin_test::Array({Value(RValue_MakeRef(spriteTag, sprite)), Value(RValue_MakeRef(DS_TAG_LIST, list))});
    const std::string text = Stringify({refs});
    // The sprite is written by name and the list by its index, as lists have no name.
    EXPECT_EQ(text, "[\"@ref sprite(spr_json)\",\"@ref ds_list(" + std::to_string(list) + ")\"]");
    EXPECT_EQ(Parse({Str(text.c_str())}), "array:" + text);
    // The array check above cannot tell a reference from a string left as it was, since both give
    // the same text; a single value shows the tag and index.
    const std::string live = Parse({Str(R"json("@ref sprite(spr_json)")json")});
    EXPECT_EQ(live, "ref:" + std::to_string(spriteTag) + "/" + std::to_string(sprite));
    // An instance that is not there reads -4; an index past the int32 range names nothing.
    EXPECT_EQ(Parse({Str(R"json("@ref instance(100123)")json")}), "ref:" + std::to_string(0x04000001u) + "/-4");
    // The lower 32 bits of list + 2^32 equal the index of the live list, so a reader that cut the
    // number short would find that list instead of giving -1.
    EXPECT_EQ(Parse({Str(("\"@ref ds_list(" + std::to_string(list + 4294967296ll) + ")\"").c_str())}),
              "ref:" + std::to_string(DS_TAG_LIST) + "/-1");
    EXPECT_EQ(Parse({Str(R"json("@ref ds_list(x)")json")}), "ref:" + std::to_string(DS_TAG_LIST) + "/-1");
    ASSERT_TRUE(Sprite_Delete(sprite));
    Sprite_Init();
}

TEST_F(JsonBuiltinsTest, FiltersSeeTheTopFirstWhenWritingAndLastWhenReading)
{
    Value value = Struct({{"a", builtin_test::Array({Num(2), Str("x")})}});
    // The filter is the third argument here but the second of json_parse, so the pretty flag has
    // to be passed before it.
    EXPECT_EQ(Stringify({value, Value(RValue_MakeBool(false)), Filter()}), R"({"a":[2.0,"x"]})");
    EXPECT_EQ(g_filterCalls, (std::vector<std::string>{"=struct", "a=array", "0=2", "1=\"x\""}));

    g_filterCalls.clear();
    EXPECT_EQ(Parse({Str(R"({"a":[2,"x"]})"), Filter()}), R"(struct:{"a":[2.0,"x"]})");
    // Arrays are read from their last element.
    EXPECT_EQ(g_filterCalls, (std::vector<std::string>{"1=\"x\"", "0=2", "a=array", "=struct"}));

    // The answers replace the values.
    g_filterBody = [](const std::string& key, const RValue*, RValue* answer) {
        if (key == "0") {
            // The answer already holds the value it was preset to, so that is freed before a new
            // text goes in.
            RValue_Free(answer);
            RValue_SetString(answer, "replaced");
        }
    };
    EXPECT_EQ(Stringify({value, Value(RValue_MakeBool(false)), Filter()}), R"({"a":["replaced","x"]})");
    // Key "0" occurs at both levels: the outer 1 and the inner 2 are each the first element of
    // their array, so both are replaced.
    EXPECT_EQ(Parse({Str("[1,[2]]"), Filter()}), R"(array:["replaced",["replaced"]])");
    g_filterBody = [](const std::string& key, const RValue*, RValue* answer) {
        // The empty key is the top value, so the answer given here replaces the whole result.
        if (key.empty()) {
            RValue_Free(answer);
            *answer = RValue_MakeUndefined();
        }
    };
    EXPECT_EQ(Parse({Str(R"({"a":1})"), Filter()}), "undefined");
}

TEST_F(JsonBuiltinsTest, AFilterMayChangeTheStructBeingWrittenUnderTheWalk)
{
    Value value = Struct({{"a", Num(1)}, {"b", Num(2)}, {"c", Num(3)}});
    KVObjectBase* object = value.value.obj;
    // The order the walk visits the members in (the variable map's own).
    Stringify({value, Num(0), Filter()});
    // The top value and three members make four calls; entries 1 to 3 give the order, with the
    // first letter of each as its name.
    ASSERT_EQ(g_filterCalls.size(), 4u);
    const std::string first = g_filterCalls[1].substr(0, 1);
    const std::string middle = g_filterCalls[2].substr(0, 1);
    const std::string last = g_filterCalls[3].substr(0, 1);
    // The pointer stays good because value holds the struct for the whole test; the names are
    // captured by copy.
    g_filterBody = [object, first, last](const std::string& key, const RValue*, RValue*) {
        // Only the first member changes the struct, while the walk still has two to go.
        if (key != first) {
            return;
        }
        // Enough new members to rebuild the variable map under the walk, and one yet to come taken away.
        for (int i = 0; i < 200; ++i) {
            object->AddReal(("added" + std::to_string(i)).c_str(), i);
        }
        EXPECT_TRUE(Variables_Remove(object, Code_Variable_FindAny(object, last.c_str())));
    };
    const Value written = CallBuiltin("json_parse", {Str(Stringify({value, Num(0), Filter()}).c_str())});
    ASSERT_EQ(written.value.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // The first and the middle member are written. The removed one is not, and neither are the 200
    // new ones, so the walk goes by the names it began with and checks that each is still there.
    EXPECT_EQ(written.value.obj->VariableCount(), 2);
    EXPECT_NE(written.value.obj->FindVarByName(first.c_str()), nullptr);
    EXPECT_NE(written.value.obj->FindVarByName(middle.c_str()), nullptr);
    // Three members plus 200 added, less the one removed.
    EXPECT_EQ(object->VariableCount(), 202);
}

TEST_F(JsonBuiltinsTest, AFilterThatDestroysTheMapBeingWrittenEndsItsWalk)
{
    const int32_t map = NewMap(1);  // one bucket: the walk follows insertion order
    MapAdd(map, "first", Num(1));
    MapAdd(map, "second", Num(2));
    MapAdd(map, "third", Num(3));
    const int32_t list = CreateDsList();
    // The list holds the same number twice, so that there is still an element to come when its
    // first one destroys the list.
    Value item = Num(7);
    DS_GetList(list)->Add(&item.value);
    DS_GetList(list)->Add(&item.value);
    Value holder = builtin_test::Array({Marked(map, DS_MARK_MAP), Marked(list, DS_MARK_LIST)});
    g_filterBody = [map, list](const std::string& key, const RValue* value, RValue*) {
        if (key == "second") {
            DS_DestroyMapIndex(map, false);
            // A map made now may take the freed index (and address): it is not walked in its place.
            const int32_t other = NewMap(1);
            MapAdd(other, "intruder", Num(9));
        }
        // Key "0" also belongs to the first element of the array, which carries the map's index,
        // so the value is looked at too; the last test keeps the list from being destroyed twice.
        if (key == "0" && value->real == 7.0 && DS_Table(DS_KIND_LIST).Get(list) != nullptr) {
            DS_DestroyList(list);
        }
    };
    // "second" and the first 7 are still written, because their filter call had begun before the
    // container went; "third" and the second 7 are not.
    EXPECT_EQ(Stringify({holder, Num(0), Filter()}), R"([{"first":1.0,"second":2.0},[7.0]])");
    EXPECT_EQ(g_filterCalls, (std::vector<std::string>{"=array", "0=" + std::to_string(map), "first=1", "second=2",
                                                       "1=" + std::to_string(list), "0=7"}));
    // Destroying the map from inside the walk must not upset the lock's count of takes and
    // releases.
    EXPECT_TRUE(DsMutexIsFree());
}

TEST_F(JsonBuiltinsTest, AFilterThatThrowsLeavesNoLockGuardSettingsOrTreeBehind)
{
    std::vector<Value> numbers;
    Value big;
    RValue_SetNewArray(&big.value, nullptr);
    // The array is this large so that a tree left behind by the error would clearly show in the
    // memory statistics.
    for (int i = 0; i < 20000; ++i) {
        Value n = Num(i);
        RValue_SetIndexed(&big.value, &n.value, nullptr, i);
    }
    const int32_t map = NewMap(1);  // "big" is walked before "boom"
    MapAdd(map, "big", big);
    MapAdd(map, "boom", Num(1));
    Value value = Struct({{"map", Marked(map, DS_MARK_MAP)}, {"after", Num(2)}});
    g_filterBody = [](const std::string& key, const RValue*, RValue*) {
        if (key == "boom") {
            VM_Error("filter failed");
        }
    };
    // Written without a filter, so nothing throws yet; the body acts only when "boom" is reached.
    const std::string parseText = "{\"big\":" + Stringify({big}) + ",\"boom\":1}";
    // Raises from inside the filter; true when the filter's error came out.
    auto throwsFromFilter = [](const char* name, std::vector<Value> args) {
        // In this mode the capture throws a C++ exception out of the filter and through the json
        // code. It lives only inside the lambda, so errors are merely recorded again afterwards.
        ScriptErrorCapture throwing(ScriptErrorCapture::kThrow);
        try {
            CallBuiltin(name, args);
        } catch (const ScriptErrorThrown& error) {
            return error.text == "filter failed";
        }
        // Getting here means that no error came out, which fails the caller's check just as a
        // wrong text does.
        return false;
    };
    g_filterCalls.clear();
    // The log is emptied together with its storage before both counts, so that its growth cannot
    // show up as a difference.
    g_filterCalls.shrink_to_fit();
    const MemoryStatistics before = MemoryManager::GetStatistics();
    EXPECT_TRUE(throwsFromFilter("json_stringify", {value, Num(0), Filter()}));
    g_filterCalls.clear();
    g_filterCalls.shrink_to_fit();
    // The 20,000 elements' tree lives in large blocks: none is left once the error has passed.
    EXPECT_EQ(MemoryManager::GetStatistics().blocks, before.blocks);
    // The same for reading: the big array comes first in the text, so there is much to release
    // when the filter fails.
    EXPECT_TRUE(throwsFromFilter("json_parse", {Str(parseText.c_str()), Filter()}));
    EXPECT_EQ(RecursionGuard_Count(), 0);
    EXPECT_TRUE(DsMutexIsFree());
    // Outside any call the current state is the plain one; a filter or depth still set would mean
    // that the failed call had not been undone.
    const JsonCallState& plain = JsonCall_Current();
    EXPECT_FALSE(plain.HasStringifyFilter() || plain.HasParseFilter() || plain.keepStrings || plain.Stopped());
    EXPECT_EQ(plain.depth, 0);
    // The next call runs as if nothing had happened.
    g_filterBody = nullptr;
    EXPECT_EQ(Stringify({Struct({{"x", Num(1)}})}), R"({"x":1.0})");
}

TEST_F(JsonBuiltinsTest, NestedCallsInAFilterHaveTheirOwnSettings)
{
    g_filterBody = [](const std::string& key, const RValue*, RValue* answer) {
        if (key != "a") {
            return;
        }
        // Without a filter of its own, the nested call must not run this one (it would recurse).
        const Value text = CallBuiltin("json_stringify", {Struct({{"deep", Num(5)}})});
        RValue_Set(answer, &text.value);
    };
    Value value = Struct({{"a", Num(1)}});
    // The nested call's result is a string, so its quotes are escaped when the outer call writes
    // it.
    EXPECT_EQ(Stringify({value, Num(0), Filter()}), R"({"a":"{\"deep\":5.0}"})");
    // No entry for "deep": the inner call ran without the outer one's filter, and the log holds
    // just the outer walk.
    EXPECT_EQ(g_filterCalls, (std::vector<std::string>{"=struct", "a=1"}));
}

TEST_F(JsonBuiltinsTest, NestingIsWrittenUpToTheLimitAndRefusedBeyondIt)
{
    // At the limit, on the main thread, with and without a filter; the text reads back.
    const Value deepest = NestedStructs(kJsonNestingLimit);
    const std::string text = Stringify({deepest});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Stringify({deepest, Num(0), Filter()}), text);
    // One call for each container and one for the number inside the last.
    EXPECT_EQ(g_filterCalls.size(), static_cast<size_t>(kJsonNestingLimit + 1));
    EXPECT_EQ(Stringify({CallBuiltin("json_parse", {Str(text.c_str())})}), text);
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();

    const struct {
        const char* name;
        Value value;
    } tooDeep[] = {
        {"one level more", NestedStructs(kJsonNestingLimit + 1)},
        {"a million levels", NestedStructs(1000000)},
    };
    for (const auto& c : tooDeep) {
        m_errors.Clear();
        EXPECT_EQ(Describe(CallBuiltin("json_stringify", {c.value}).value), "undefined") << c.name;
        EXPECT_EQ(m_errors.LastError(), "json_stringify : value nested too deep") << c.name;
        // The plain writer raises no script error for the same value but gives the text "null".
        EXPECT_EQ(JSON_StringifyPlain(&c.value.value), "null") << c.name;
    }
    // The refusals too must leave the guard empty, although they break off in the middle of a
    // walk.
    EXPECT_EQ(RecursionGuard_Count(), 0);

    // Texts: as deep as the writer writes parses, deeper is json-c's depth error.
    EXPECT_EQ(Parse({Str(Brackets(kJsonNestingLimit).c_str())}).substr(0, 8), "array:[[");
    m_errors.Clear();
    EXPECT_EQ(Parse({Str(Brackets(kJsonNestingLimit + 1).c_str())}), "undefined");
    EXPECT_EQ(m_errors.LastError(), "JSON parse error : nesting too deep");
}

TEST_F(JsonBuiltinsTest, EncodeWritesMapsPlainOrPrettyAndRefusesMapsNestedTooDeep)
{
    const int32_t map = NewMap(1);
    MapAdd(map, "n", Num(0.5));
    const int32_t list = CreateDsList();
    Value two = Str("two");
    DS_GetList(list)->Add(&two.value);
    MapAdd(map, "l", Marked(list, DS_MARK_LIST));
    EXPECT_EQ(CallBuiltin("json_encode", {Num(map)}).Text(), R"({"n":0.5,"l":["two"]})");
    EXPECT_EQ(CallBuiltin("json_encode", {Value(RValue_MakeRef(DS_TAG_MAP, map)), Value(RValue_MakeBool(true))}).Text(),
              "{\n  \"n\":0.5,\n  \"l\":[\n    \"two\"\n  ]\n}");
    // An index that names no map gives an empty text.
    EXPECT_EQ(CallBuiltin("json_encode", {Num(map + 100)}).Text(), "");

    // Maps inside maps, one level beyond the limit.
    int32_t outer = NewMap(1);
    const int32_t top = outer;
    // With the top map this makes kJsonNestingLimit + 1 maps, each holding the next under "m".
    for (int i = 0; i < kJsonNestingLimit; ++i) {
        const int32_t next = NewMap(1);
        MapAdd(outer, "m", Marked(next, DS_MARK_MAP));
        // The next round hangs its map into the one just made; top keeps the index of the
        // outermost.
        outer = next;
    }
    EXPECT_EQ(CallBuiltin("json_encode", {Num(top)}).Text(), "");
    EXPECT_EQ(m_errors.LastError(), "json_encode : value nested too deep");
    char* text = nullptr;
    // On refusal the pointer stays null, so there is nothing to free; the built-in gave an empty
    // text and the error for the same map.
    JSON_EncodeDsMap(top, &text);
    EXPECT_EQ(text, nullptr);
    // The map below the top is within the limit.
    const int32_t second = static_cast<int32_t>(DS_GetMap(top)->FindText("m")->real);
    JSON_EncodeDsMap(second, &text);
    ASSERT_NE(text, nullptr);
    const std::string written = text;
    // The caller owns the text, so it is copied for the checks and then released with the memory
    // manager's own call.
    MEMORY_FREE(text);
    EXPECT_EQ(written.substr(0, 10), R"({"m":{"m":)");
    EXPECT_GE(JSON_DecodeToDsMap(written.c_str(), -1), 0) << "maps read back from what the writer writes";
}

TEST_F(JsonBuiltinsTest, DecodeMakesAMapOfAnObjectAndPutsEverythingElseUnderDefault)
{
    const Value object = CallBuiltin("json_decode", {Str(R"({"b":{"c":[true,"@@nan$$"]}})")});
    ASSERT_EQ(object.value.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(object.value.i64) >> 32), DS_TAG_MAP);
    // A ds map has no bool of its own here: true went in and is written as 1.0.
    EXPECT_EQ(CallBuiltin("json_encode", {object}).Text(), R"({"b":{"c":[1.0,"@@nan$$"]}})");

    const Value array = CallBuiltin("json_decode", {Str("[1,\"x\"]")});
    const RValue* stored = DS_GetMap(array.value.i32)->FindText("default");
    ASSERT_NE(stored, nullptr);
    // The array has become a ds list, and the mark on its index is what makes json_encode write it
    // as an array again.
    EXPECT_NE(stored->kind & DS_MARK_LIST, 0u);
    EXPECT_EQ(CallBuiltin("json_encode", {array}).Text(), R"({"default":[1.0,"x"]})");

    // Text that is not JSON is kept whole as a string and a number passed directly is kept as it
    // is; neither raises an error, as the last check of this test confirms.
    const struct {
        Value argument;
        const char* value;
    } cases[] = {
        {Str("not json"), "string:not json"},
        {Str("{\"a\":"), "string:{\"a\":"},
        {Str("3"), "real:3"},
        {Str("3000000000"), "int64:3000000000"},
        {Str("\"@@nan$$\""), "real:nan"},
        {Str("null"), "undefined"},
        {Num(5), "real:5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Default(CallBuiltin("json_decode", {c.argument})), c.value) << Describe(c.argument.value);
    }

    // Deeper than json-c's own 32: a list of lists 40 deep.
    const Value deep = CallBuiltin("json_decode", {Str(Brackets(40).c_str())});
    int depth = 0;
    const RValue* v = DS_GetMap(deep.value.i32)->FindText("default");
    // Follows the first element from list to list. The innermost value is the plain number 1
    // without a mark, which ends the loop after 40 rounds.
    while (v != nullptr && (v->kind & DS_MARK_LIST) != 0) {
        ++depth;
        v = DS_GetList(static_cast<int32_t>(v->real))->GetValue(0);
    }
    EXPECT_EQ(depth, 40);
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
}

}  // namespace
