// The array built-ins that call byte-code functions per element, search, reorder, sort and treat arrays as sets.
#include "Function/ArrayTestSupport.h"

#include "Files/Builtins/ArrayIterationBuiltins.h"
#include "Files/Support/CRC32.h"
#include "Files/Support/Support_Random.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ArrayIterationTest = ArrayTest;

// Joins the notes the probe has collected, one per callback run, so a whole walk compares as one
// string: "is_even(2,0) is_even(3,1)" is two calls, each with an element and its index. Nothing is
// cleared here; a test that runs several cases empties g_callbackCalls itself.
std::string Calls()
{
    std::string all;
    for (const std::string& c : g_callbackCalls) {
        all += (all.empty() ? "" : " ") + c;
    }
    return all;
}

// Names the callback as plain data, since each row registers its own only when it runs. kNone
// passes no function at all, which is how the missing-argument message is reached.
enum class Fn { kNone, kKeep, kEven, kAdd, kTenfold, kArray };

// A callback built-in on a fresh array: result, the array after, the callback calls, the messages.
struct CallbackCase {
    const char* name;
    std::initializer_list<double> array;
    Fn function;
    // Numbers appended after the callback: start index and signed length, except that array_reduce
    // takes its initial value first. For array_reduce, {0, 2, -2} therefore starts from 0 and
    // visits index 2, then index 1.
    std::vector<double> extra;
    const char* result;
    const char* after;
    const char* calls;
    const char* message;
};

TEST_F(ArrayIterationTest, CallbackBuiltInsWalkTheRunAndUseTheAnswers)
{
    // The rows pin where a walk stops: array_all and array_copy_while at the first false answer,
    // array_any at the first true one. A negative start counts from the end and a negative length
    // walks backwards, so {-1, -3} on [1,2,3,4] visits 4, 3, 2. array_filter_ext returns the
    // number kept and packs them at the front without shortening: [1,2,3,4] becomes [2,4,3,4].
    // Without an initial value array_reduce takes element 0 as its accumulator and starts calling
    // at index 1.
    const CallbackCase cases[] = {
        {"array_all", {}, Fn::kKeep, {}, "true", "[]", "", ""},
        {"array_any", {}, Fn::kKeep, {}, "false", "[]", "", ""},
        {"array_find_index", {}, Fn::kKeep, {}, "-1", "[]", "", ""},
        {"array_filter", {}, Fn::kKeep, {}, "[]", "[]", "", ""},
        {"array_all", {2, 3, 4}, Fn::kEven, {}, "false", "[2,3,4]", "is_even(2,0) is_even(3,1)", ""},
        {"array_any", {1, 2, 3}, Fn::kEven, {}, "true", "[1,2,3]", "is_even(1,0) is_even(2,1)", ""},
        {"array_find_index", {1, 3, 4}, Fn::kEven, {}, "2", "[1,3,4]", "is_even(1,0) is_even(3,1) is_even(4,2)", ""},
        {"array_foreach", {5, 6}, Fn::kKeep, {}, "undefined", "[5,6]", "keep(5,0) keep(6,1)", ""},
        {"array_foreach", {5, 6}, Fn::kKeep, {2}, "undefined", "[5,6]", "",
         "array_for_each :: index is not within the array bounds.\n"},
        {"array_filter", {1, 2, 3, 4}, Fn::kKeep, {-1, -3}, "[4,3,2]", "[1,2,3,4]", "keep(4,3) keep(3,2) keep(2,1)", ""},
        {"array_filter", {1, 2, 3, 4}, Fn::kEven, {}, "[2,4]", "[1,2,3,4]",
         "is_even(1,0) is_even(2,1) is_even(3,2) is_even(4,3)", ""},
        {"array_filter_ext", {1, 2, 3, 4}, Fn::kEven, {}, "2", "[2,4,3,4]",
         "is_even(1,0) is_even(2,1) is_even(3,2) is_even(4,3)", ""},
        {"array_map", {1, 2, 3}, Fn::kTenfold, {0, -1}, "[10]", "[1,2,3]", "tenfold(1,0)", ""},
        {"array_map", {1, 2}, Fn::kTenfold, {}, "[10,20]", "[1,2]", "tenfold(1,0) tenfold(2,1)", ""},
        {"array_map_ext", {1, 2}, Fn::kTenfold, {}, "2", "[10,20]", "tenfold(1,0) tenfold(2,1)", ""},
        {"array_map", {1, 2}, Fn::kNone, {}, "[]", "[1,2]", "", "array_map : requires at least 2 arguments"},
        {"array_copy_while", {2, 4, 5, 6}, Fn::kEven, {}, "[2,4]", "[2,4,5,6]", "is_even(2,0) is_even(4,1) is_even(5,2)", ""},
        {"array_reduce", {1, 2, 3}, Fn::kAdd, {}, "6", "[1,2,3]", "add(1,2,1) add(3,3,2)", ""},
        {"array_reduce", {5}, Fn::kAdd, {}, "5", "[5]", "", ""},
        {"array_reduce", {}, Fn::kAdd, {10}, "10", "[]", "", ""},
        {"array_reduce", {1, 2, 3}, Fn::kAdd, {0, 2, -2}, "5", "[1,2,3]", "add(0,3,2) add(3,2,1)", ""},
        {"array_reduce", {}, Fn::kAdd, {}, "undefined", "[]", "",
         "array_reduce :: called with both empty array and no initial value"},
        {"array_all", {1}, Fn::kArray, {}, "false", "[1]", "array(1,0)", "bool argument is array"},
    };
    for (const CallbackCase& c : cases) {
        g_callbackCalls.clear();
        ScriptErrorCapture capture;
        RValue array = Nums(c.array);
        // The call releases its arguments, so it gets a second reference and the original stays
        // readable for the check against c.after.
        std::vector<RValue> args{Share(array)};
        switch (c.function) {
        case Fn::kNone:
            break;
        case Fn::kKeep:
            args.push_back(KeepAll());
            break;
        case Fn::kEven:
            args.push_back(IsEven());
            break;
        case Fn::kAdd:
            args.push_back(Add());
            break;
        case Fn::kTenfold:
            args.push_back(Callback("tenfold", [](RValue& r, RValue* a) { RValue_SetReal(&r, RValue_AsReal(&a[0]) * 10); }));
            break;
        case Fn::kArray:
            args.push_back(Callback("array", [](RValue& r, RValue*) { RValue_SetNewArray(&r, nullptr); }));
            break;
        }
        for (double d : c.extra) {
            args.push_back(Num(d));
        }
        SCOPED_TRACE(std::string(c.name) + " on " + Text(array));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result);
        EXPECT_EQ(Text(array), c.after);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(Messages(capture), c.message);
        RValue_Free(&array);
    }
}

TEST_F(ArrayIterationTest, ReduceReportsItsBoundsOnTheErrorConsole)
{
    // Start index 9 lies outside two elements. This message goes to the error console, unlike the
    // bounds message of array_foreach above, which the script error capture receives. Both are
    // watched here to show that it arrives in one and leaves no warning in the other.
    ConsoleCapture console(&ErrorConsole);
    ScriptErrorCapture capture;
    EXPECT_EQ(CallText("array_reduce", {Nums({1, 2}), Add(), Num(0), Num(9)}), "undefined");
    EXPECT_EQ(console.Text(), "array_reduce :: index is not within the array bounds.\n");
    EXPECT_TRUE(capture.Warnings().empty());
}

// A callback that changes the array it is walking: the loop keeps its call count and reads elements
// as they are now, undefined past the end.
TEST_F(ArrayIterationTest, CallbacksThatChangeTheirArrayNeverReadPastIt)
{
    struct Case {
        const char* name;
        const char* change;  // at every call: array_resize to 0, array_push of 9, or a descending sort
        const char* result;
        const char* after;
        const char* calls;
    };
    // With "clear" the count stays at 3, so the first call sees 1 and the later ones see
    // undefined, noted as an empty first argument. array_filter reads the kept element after the
    // callback has answered, hence undefined even at index 0. array_map_ext stores index 2 into an
    // array just emptied, which grows back with zeros to [0,0,1]. With "sort" the first call
    // reorders to [3,2,1], so the elements seen are 1, 2 and 1.
    const Case cases[] = {
        {"array_foreach", "clear", "undefined", "[]", "hostile(1,0) hostile(,1) hostile(,2)"},
        {"array_filter", "clear", "[undefined,undefined,undefined]", "[]", "hostile(1,0) hostile(,1) hostile(,2)"},
        {"array_map_ext", "clear", "3", "[0,0,1]", "hostile(1,0) hostile(,1) hostile(,2)"},
        {"array_filter_ext", "clear", "3", "[0,0,undefined]", "hostile(1,0) hostile(,1) hostile(,2)"},
        {"array_foreach", "push", "undefined", "[1,2,3,9,9,9]", "hostile(1,0) hostile(2,1) hostile(3,2)"},
        {"array_copy_while", "push", "[1,2,3]", "[1,2,3,9,9,9]", "hostile(1,0) hostile(2,1) hostile(3,2)"},
        {"array_foreach", "sort", "undefined", "[3,2,1]", "hostile(1,0) hostile(2,1) hostile(1,2)"},
        {"array_filter", "sort", "[3,2,1]", "[3,2,1]", "hostile(1,0) hostile(2,1) hostile(1,2)"},
        {"array_map", "sort", "[1,1,1]", "[3,2,1]", "hostile(1,0) hostile(2,1) hostile(1,2)"},
    };
    for (const Case& c : cases) {
        g_callbackCalls.clear();
        // The array lives in m_held so that the callback can reach it. The previous row's
        // reference is dropped before it is overwritten; TearDown releases the last one.
        RValue_Free(&m_held);
        m_held = Nums({1, 2, 3});
        const std::string change = c.change;
        RValue hostile = Callback("hostile", [this, change](RValue& r, RValue*) {
            if (change == "clear") {
                CallText("array_resize", {Share(m_held), Num(0)});
            } else if (change == "push") {
                CallText("array_push", {Share(m_held), Num(9)});
            } else {
                CallText("array_sort", {Share(m_held), RValue_MakeBool(false)});
            }
            // 1 counts as true, so the predicates keep every element and no walk ends early. For
            // array_map it is the mapped value, hence [1,1,1].
            RValue_SetReal(&r, 1);
        });
        SCOPED_TRACE(std::string(c.name) + " " + c.change);
        EXPECT_EQ(CallText(c.name, {Share(m_held), hostile}), c.result);
        EXPECT_EQ(Text(m_held), c.after);
        EXPECT_EQ(Calls(), c.calls);
    }
}

// A callback that raises: the exception passes through unchanged, and nothing of the loop is left
// behind (the next call runs normally).
TEST_F(ArrayIterationTest, ARaisingCallbackPassesThrough)
{
    int calls = 0;
    // Raises on the second run, so the loop is left halfway. On the other runs it returns its
    // first argument unchanged, so whatever array_map_ext has stored by then, the array still
    // reads [1,2,3] for the check that follows.
    RValue raising = Callback("raise", [&](RValue& r, RValue* a) {
        if (++calls == 2) {
            VM_ErrorText("callback failed");
        }
        RValue_Set(&r, &a[0]);
    });
    const char* const names[] = {"array_foreach", "array_map", "array_filter", "array_map_ext", "array_reduce"};
    for (const char* name : names) {
        calls = 0;
        RValue array = Nums({1, 2, 3});
        {
            ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
            EXPECT_THROW(CallText(name, {Share(array), Share(raising)}), ScriptErrorThrown) << name;
        }
        // Beyond 2, so the count goes on with 11, 12, 13 and the same callback no longer raises.
        // array_map must then visit all three elements.
        calls = 10;
        EXPECT_EQ(CallText("array_map", {Share(array), Share(raising)}), "[1,2,3]") << name;
        RValue_Free(&array);
    }
}

TEST_F(ArrayIterationTest, SearchesCompareWithTheEpsilonAndAllMeansEveryValue)
{
    struct Case {
        const char* name;
        RValue (*array)();
        RValue (*values)();
        // For array_contains these are start and length. array_contains_ext takes a flag before
        // them, where 1 requires every one of the values to be found.
        std::vector<double> extra;
        const char* expected;
    };
    // Numbers match within the epsilon, so 2.000001 finds 2, and the number 2 also finds the
    // string "2". With the flag set, what counts is that each wanted value occurs, not the number
    // of hits: [1,1] fails for {1,2} although two elements match, while [1,2] passes for {2,2}. An
    // empty list of values is found even with start 7, beyond the end of the array.
    const Case cases[] = {
        {"array_contains", [] { return Nums({1, 2, 3}); }, [] { return Num(2.000001); }, {}, "true"},
        {"array_contains", [] { return Arr({Num(1), Str("2")}); }, [] { return Num(2); }, {}, "true"},
        {"array_contains", [] { return Nums({1, 2, 3}); }, [] { return Num(5); }, {}, "false"},
        {"array_contains", [] { return Nums({1, 2, 3}); }, [] { return Num(1); }, {1}, "false"},
        {"array_contains", [] { return Nums({1, 2, 3}); }, [] { return Num(1); }, {-1, -3}, "true"},
        {"array_contains_ext", [] { return Nums({1, 1}); }, [] { return Nums({1, 2}); }, {1}, "false"},
        {"array_contains_ext", [] { return Nums({1, 2, 3, 3}); }, [] { return Nums({1, 3}); }, {1}, "true"},
        {"array_contains_ext", [] { return Nums({1, 2, 3}); }, [] { return Nums({1, 3}); }, {1, 1}, "false"},
        {"array_contains_ext", [] { return Nums({1, 2}); }, [] { return Nums({}); }, {0, 7}, "true"},
        {"array_contains_ext", [] { return Nums({1, 2}); }, [] { return Nums({2}); }, {}, "true"},
        {"array_contains_ext", [] { return Nums({1, 2}); }, [] { return Nums({3, 4}); }, {}, "false"},
        {"array_contains_ext", [] { return Nums({1, 2}); }, [] { return Nums({2, 2}); }, {1}, "true"},
    };
    for (const Case& c : cases) {
        RValue array = c.array();
        RValue values = c.values();
        // Taken before the call: both arrays are passed without Share, so the call releases them
        // and they must not be read afterwards.
        const std::string what = std::string(c.name) + " " + Text(array) + " " + Text(values);
        std::vector<RValue> args{array, values};
        for (double d : c.extra) {
            args.push_back(Num(d));
        }
        EXPECT_EQ(CallText(c.name, std::move(args)), c.expected) << what;
    }
    ScriptErrorCapture capture;
    EXPECT_EQ(CallText("array_contains", {Nums({1}), Num(1), Num(3)}), "false");
    EXPECT_EQ(Messages(capture), "array_contains :: index is not within the array bounds.\n");
}

TEST_F(ArrayIterationTest, SetFunctionsIdentifyValuesByHashAndStringsByText)
{
    // Two texts with one CRC-32: distinct values all the same.
    ASSERT_EQ(CRC32_String("plumless"), CRC32_String("buckeroo"));
    struct Case {
        const char* name;
        std::vector<RValue> (*args)();
        const char* expected;
    };
    // Identity is stricter here than in the searches: true falls together with the number 1, but
    // the string "1" and the int32 1 stay separate from it, and so does -0 from 0. Results keep
    // the order in which values are first met, so walking [1,2,1,3] from its end gives [3,1,2].
    // array_intersection follows the first array and drops repeats: [1,2,2,3] with [2,3,4] and
    // [3,2] gives [2,3].
    const Case cases[] = {
        {"array_unique", [] { return std::vector<RValue>{Arr({Num(1), Num(1.0), Str("1"), RValue_MakeBool(true)})}; },
         "[1,\"1\"]"},
        {"array_unique", [] { return std::vector<RValue>{Arr({Num(0), Num(-0.0), Num(0)})}; }, "[0,-0]"},
        {"array_unique", [] { return std::vector<RValue>{Arr({Num(1), RValue_MakeInt32(1)})}; }, "[1,i32:1]"},
        {"array_unique", [] { return std::vector<RValue>{Arr({Str("plumless"), Str("buckeroo"), Str("plumless")})}; },
         "[\"plumless\",\"buckeroo\"]"},
        {"array_unique", [] { return std::vector<RValue>{Nums({1, 2, 1, 3}), Num(-1), Num(-4)}; }, "[3,1,2]"},
        {"array_union", [] { return std::vector<RValue>{Nums({1, 2}), Nums({2, 3}), Nums({3, 4})}; }, "[1,2,3,4]"},
        {"array_union", [] { return std::vector<RValue>{Arr({Str("plumless")}), Arr({Str("buckeroo")})}; },
         "[\"plumless\",\"buckeroo\"]"},
        {"array_intersection", [] { return std::vector<RValue>{Nums({1, 2, 2, 3}), Nums({2, 3, 4}), Nums({3, 2})}; },
         "[2,3]"},
        {"array_intersection", [] { return std::vector<RValue>{Nums({1, 2}), Nums({2, 1, 2})}; }, "[1,2]"},
        {"array_intersection", [] { return std::vector<RValue>{Arr({Str("plumless")}), Arr({Str("buckeroo")})}; }, "[]"},
        {"array_intersection", [] { return std::vector<RValue>{Nums({1}), Nums({})}; }, "[]"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = c.args();
        const std::string what = std::string(c.name) + " " + Text(args[0]);
        EXPECT_EQ(CallText(c.name, std::move(args)), c.expected) << what;
    }
    // array_unique_ext returns the number of distinct values and packs them at the front. The
    // length stays, so [1,2,1,3] ends as [1,2,3,3] with its old last element still in place.
    RValue array = Nums({1, 2, 1, 3});
    EXPECT_EQ(CallText("array_unique_ext", {Share(array)}), "3");
    EXPECT_EQ(Text(array), "[1,2,3,3]");
    RValue_Free(&array);
    ScriptErrorCapture capture;
    EXPECT_EQ(CallText("array_union", {Nums({1})}), "undefined");
    EXPECT_EQ(CallText("array_intersection", {Nums({1})}), "undefined");
    // The message counts arguments from zero, so the second one is "argument 1". The result is an
    // empty array, whereas too few arguments give undefined.
    EXPECT_EQ(CallText("array_union", {Nums({1}), Num(2)}), "[]");
    RValue withUnset = Nums({1, 2});
    withUnset.arr->elements[1] = RValue_MakeUnset();
    CallText("array_unique", {withUnset});
    EXPECT_EQ(Messages(capture),
              "array_union :: needs at least 2 arguments to operate on | array_intersection :: needs at least 2 arguments "
              "to operate on | array_union :: argument 1 is not an array | HASH argument is unset");
}

TEST_F(ArrayIterationTest, ReversalAndShuffleRanges)
{
    struct Case {
        const char* name;
        std::vector<double> extra;
        const char* result;
        const char* after;
    };
    // A backwards run is taken in walking order and then reversed: {3, -2} picks 4, 3 and returns
    // [3,4]. In place it exchanges the last two elements and returns the run's size, 2. Zero
    // length is accepted and changes nothing, but start 4 is out of range for four elements.
    const Case cases[] = {
        {"array_reverse", {1, 2}, "[3,2]", "[1,2,3,4]"},
        {"array_reverse", {3, -2}, "[3,4]", "[1,2,3,4]"},
        {"array_reverse", {}, "[4,3,2,1]", "[1,2,3,4]"},
        {"array_reverse_ext", {3, -2}, "2", "[1,2,4,3]"},
        {"array_reverse_ext", {}, "4", "[4,3,2,1]"},
        {"array_reverse_ext", {1, 0}, "0", "[1,2,3,4]"},
        {"array_shuffle", {0, 0}, "[]", "[1,2,3,4]"},
        {"array_shuffle", {4}, "undefined", "[1,2,3,4]"},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        RValue array = Nums({1, 2, 3, 4});
        std::vector<RValue> args{Share(array)};
        for (double d : c.extra) {
            args.push_back(Num(d));
        }
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result) << c.name;
        EXPECT_EQ(Text(array), c.after) << c.name;
        RValue_Free(&array);
    }
    // A shuffle of a backwards run holds elements 2 and 3; the source and its count stay as they were.
    RValue array = Nums({1, 2, 3, 4});
    // Compared again after the loop, so a reference kept or dropped by a shuffle shows up even
    // when the elements are right.
    const int32_t references = array.arr->refCount;
    for (uint32_t seed = 0; seed < 8; ++seed) {
        Random_SetSeed(seed);
        // Start 3 with length -2 covers indices 3 and 2, the values 4 and 3. Their order depends
        // on the seed, so they are sorted before the comparison.
        RValue shuffled = Call("array_shuffle", {Share(array), Num(3), Num(-2)});
        std::vector<double> got{shuffled.arr->elements[0].real, shuffled.arr->elements[1].real};
        std::sort(got.begin(), got.end());
        EXPECT_EQ(shuffled.arr->length, 2);
        EXPECT_EQ(got, (std::vector<double>{3, 4}));
        RValue_Free(&shuffled);
    }
    EXPECT_EQ(array.arr->refCount, references);
    EXPECT_EQ(Text(array), "[1,2,3,4]");
    for (uint32_t seed = 0; seed < 8; ++seed) {
        Random_SetSeed(seed);
        CallText("array_shuffle_ext", {Share(array), Num(1), Num(2)});
        EXPECT_EQ(array.arr->elements[0].real, 1);
        EXPECT_EQ(array.arr->elements[3].real, 4);
    }
    RValue_Free(&array);
}

TEST_F(ArrayIterationTest, SeededShufflesGiveFixedOrders)
{
    Random_SetSeed(42);
    const std::string first = CallText("array_shuffle", {Nums({1, 2, 3, 4, 5, 6, 7, 8})});
    RValue array = Nums({1, 2, 3, 4, 5, 6, 7, 8});
    // Seeded again because the first shuffle has drawn from the generator. From the same state
    // both forms must give the same order, and the literal below pins that order against changes
    // in the generator or the shuffle.
    Random_SetSeed(42);
    CallText("array_shuffle_ext", {Share(array)});
    EXPECT_EQ(Text(array), first);
    EXPECT_EQ(first, "[8,7,3,2,4,5,1,6]");
    RValue_Free(&array);
}

TEST_F(ArrayIterationTest, SortDirectionsAndFunctions)
{
    // Positive when the second operand is larger, which puts the larger one first: for 1 and 3 the
    // answer is 2, so 3 goes ahead.
    RValue descending = Callback("by", [](RValue& r, RValue* a) { RValue_SetReal(&r, RValue_AsReal(&a[1]) - RValue_AsReal(&a[0])); });
    RValue half = Callback("half", [](RValue& r, RValue*) { RValue_SetReal(&r, 0.5); });
    struct Case {
        RValue (*array)();
        RValue* order;  // null: by the bool
        bool ascending;
        const char* expected;
    };
    const Case cases[] = {
        {[] { return Nums({3, 1, 2}); }, nullptr, true, "[1,2,3]"},
        {[] { return Nums({3, 1, 2}); }, nullptr, false, "[3,2,1]"},
        {[] { return Arr({Str("b"), Str("a"), Str("c")}); }, nullptr, true, "[\"a\",\"b\",\"c\"]"},
        {[] { return Nums({1, 3, 2}); }, &descending, true, "[3,2,1]"},
        {[] { return Nums({3, 1, 2}); }, &half, true, "[3,1,2]"},  // every pair equal: any order; stable here
        {[] { return Nums({}); }, nullptr, true, "[]"},
        {[] { return Nums({2, 1.0000009536743164, 1, 3}); }, nullptr, true, "[1.0000009536743164,1,2,3]"},  // equal within epsilon
    };
    for (const Case& c : cases) {
        RValue array = c.array();
        const std::string what = Text(array);
        CallText("array_sort", {Share(array), c.order != nullptr ? Share(*c.order) : RValue_MakeBool(c.ascending)});
        EXPECT_EQ(Text(array), c.expected) << what;
        RValue_Free(&array);
    }
    // A number is a function index, never a direction: index 1 is array_length, which answers 0.
    RValue array = Nums({3, 1, 2});
    CallText("array_sort", {Share(array), Num(1)});
    EXPECT_EQ(Text(array), "[3,1,2]");
    // No sort context may remain once a sort has ended. The next test repeats this check after
    // re-entry and after a raise.
    EXPECT_EQ(ArraySort_ContextDepth(), 0);
    RValue_Free(&array);
}

TEST_F(ArrayIterationTest, HostileComparatorsSortAPrivateCopy)
{
    enum class Act { kClear, kPush, kSort, kFree };
    struct Case {
        const char* what;
        Act act;  // at the third comparison
        const char* after;
    };
    // The sort stores its result over the array at the end, whatever the comparator did to it
    // meanwhile. After a clear all five sorted values are back; after a push the array has six
    // elements, the first five are overwritten and the 7 stays last.
    const Case cases[] = {
        {"clears", Act::kClear, "[1,2,3,4,5]"},
        {"pushes", Act::kPush, "[1,2,3,4,5,7]"},
        {"sorts it descending", Act::kSort, "[1,2,3,4,5]"},
        {"frees it", Act::kFree, "[1,2,3,4,5]"},
    };
    for (const Case& c : cases) {
        RValue_Free(&m_held);
        m_held = Nums({5, 3, 1, 4, 2});
        // A second reference, so the kFree row drops only the one in m_held and the array can
        // still be checked afterwards.
        RValue array = Share(m_held);
        int comparisons = 0;
        RValue comparator = Callback("cmp", [&](RValue& r, RValue* a) {
            // The change has to fall in the middle of the sort. Five elements take at least four
            // comparisons, so a third one is certain.
            if (++comparisons == 3) {
                switch (c.act) {
                case Act::kClear:
                    CallText("array_resize", {Share(m_held), Num(0)});
                    break;
                case Act::kPush:
                    CallText("array_push", {Share(m_held), Num(7)});
                    break;
                case Act::kSort:
                    CallText("array_sort", {Share(m_held), RValue_MakeBool(false)});
                    break;
                case Act::kFree:
                    RValue_Free(&m_held);
                    // Leaves a plain number, so the next RValue_Free of m_held, here or in
                    // TearDown, does not release the array a second time.
                    m_held = Num(0);
                    break;
                }
            }
            RValue_SetReal(&r, RValue_AsReal(&a[0]) - RValue_AsReal(&a[1]));
        });
        CallText("array_sort", {Share(array), comparator});
        EXPECT_EQ(Text(array), c.after) << c.what;
        EXPECT_EQ(ArraySort_ContextDepth(), 0) << c.what;
        RValue_Free(&array);
    }
    // A comparator that raises leaves the array as it was.
    RValue array = Nums({5, 3, 1, 4, 2});
    int comparisons = 0;
    RValue raising = Callback("raise", [&](RValue& r, RValue* a) {
        // Five elements cannot be ordered in fewer than four comparisons, so this is reached.
        // Whatever has been rearranged by then must not show in the array.
        if (++comparisons == 4) {
            VM_ErrorText("comparison failed");
        }
        RValue_SetReal(&r, RValue_AsReal(&a[0]) - RValue_AsReal(&a[1]));
    });
    {
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        EXPECT_THROW(CallText("array_sort", {Share(array), raising}), ScriptErrorThrown);
    }
    EXPECT_EQ(Text(array), "[5,3,1,4,2]");
    EXPECT_EQ(ArraySort_ContextDepth(), 0);
    // Inconsistent answers (drawn at random) still leave a permutation.
    RValue strings = Arr({Str("e"), Str("c"), Str("a"), Str("d"), Str("b"), Num(1), Num(0.0 / 0.0)});
    // The answer ignores both operands, so the same pair may rank differently each time. The sort
    // must still end, without losing or repeating an element.
    RValue coin = Callback("coin", [](RValue& r, RValue*) { RValue_SetReal(&r, Random_NextInt(3) - 1.0); });
    CallText("array_sort", {Share(strings), coin});
    CallText("array_sort", {Share(strings), RValue_MakeBool(true)});
    std::vector<std::string> seen;
    for (int32_t i = 0; i < strings.arr->length; ++i) {
        seen.push_back(Text(strings.arr->elements[i]));
    }
    // No particular order is promised, so the texts are sorted to compare contents only. The quote
    // sorts before the digit, and the digit before "nan".
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"\"a\"", "\"b\"", "\"c\"", "\"d\"", "\"e\"", "1", "nan"}));
    // NaN among numbers makes the direction comparators inconsistent: still a permutation.
    RValue numbers = Nums({3, 0.0 / 0.0, 1, 0.0 / 0.0, 2});
    for (bool ascending : {true, false}) {
        CallText("array_sort", {Share(numbers), RValue_MakeBool(ascending)});
        std::vector<std::string> sorted;
        for (int32_t i = 0; i < numbers.arr->length; ++i) {
            sorted.push_back(Text(numbers.arr->elements[i]));
        }
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"1", "2", "3", "nan", "nan"}));
    }
    RValue_Free(&numbers);
    RValue_Free(&array);
    RValue_Free(&strings);
}

}  // namespace
