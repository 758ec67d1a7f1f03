// The array built-ins: the range rule, creation, accessors, in-place writers, copy, equality, search and the helpers.
#include "Function/ArrayTestSupport.h"

#include "Files/Builtins/ArrayBuiltins.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ArrayBuiltinsTest = ArrayTest;
using Extras = std::vector<RValue> (*)();

// Stands in for a lambda where a case passes nothing beyond the array, or no arguments at all for
// array_create.
std::vector<RValue> None()
{
    return {};
}

// Resolves an offset and a length against an array of n elements into a start, a step of 1 or -1
// and a count. The function is called directly, so the rule is checked apart from the built-ins
// that take such ranges.
TEST_F(ArrayBuiltinsTest, RangeRulePicksRunsAndWarnsOnlyForOffsetsOutsideTheArray)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t n;
        double offset;
        double length;
        bool ok;
        int64_t start, step, count;
    };
    // A negative offset counts from the end: -1 on four elements is index 3, and a length of -4
    // then walks 3, 2, 1, 0. Runs are clipped, not refused: from 1 with a huge negative length
    // only indices 1 and 0 remain, so the count is 2. NaN acts as 0 in either place.
    const Case cases[] = {
        {0, 0, 0, true, 0, 1, 0},          // offset 0 never warns, even for an empty array
        {0, -0.0, 5, true, 0, 1, 0},
        {0, 1, 5, false, 0, 1, 0},
        {4, 0, 4, true, 0, 1, 4},
        {4, 4, 1, false, 0, 1, 0},         // past the end
        {4, -5, 1, false, 0, 1, 0},        // before the start
        {4, -4, 10, true, 0, 1, 4},
        {4, -1, -4, true, 3, -1, 4},       // backwards from the last element
        {4, 1, 2, true, 1, 1, 2},
        {4, 3, -2, true, 3, -1, 2},
        {4, 2, -0.0, true, 2, 1, 0},       // negative zero is a forward empty run
        {4, 1.9, 2.7, true, 1, 1, 2},      // truncated toward zero
        {4, 0, 1e300, true, 0, 1, 4},
        {4, 1, -1e300, true, 1, -1, 2},
        {4, kNaN, 2, true, 0, 1, 2},
        {4, 1, kNaN, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        ArrayRange range;
        const bool ok = Array_ResolveRange(c.n, c.offset, c.length, "array_probe", &range);
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.offset) + " " + std::to_string(c.length));
        EXPECT_EQ(ok, c.ok);
        // A refused range must give exactly one warning, and its start, step and count are not
        // looked at, so those columns mean nothing in the rows marked false.
        if (!c.ok) {
            ASSERT_EQ(capture.Warnings().size(), 1u);
            EXPECT_NE(capture.Warnings()[0].find("array_probe :: index is not within the array bounds.\n"), std::string::npos)
                << capture.Warnings()[0];
            continue;
        }
        EXPECT_TRUE(capture.Warnings().empty());
        EXPECT_EQ(range.count, c.count);
        // For an empty run only the count matters; start and step are compared when there is an
        // element to visit.
        if (c.count > 0) {
            EXPECT_EQ(range.start, c.start);
            EXPECT_EQ(range.step, c.step);
        }
    }
}

TEST_F(ArrayBuiltinsTest, CreationSizesTheArrayAndFillsIt)
{
    struct Case {
        const char* name;
        Extras args;
        const char* expected;
        const char* message;
    };
    // A missing, zero or negative size gives an empty array without a message. 4294967297 is 2^32
    // + 1, which would become 1 if cut to 32 bits, so it has to be refused by its full value. The
    // extra 9 after the fill value is ignored. array_create_ext with no callback is silent, but
    // with a string in its place it raises, and both return an empty array.
    const Case cases[] = {
        {"array_create", [] { return std::vector<RValue>{Num(3)}; }, "[0,0,0]", ""},
        {"array_create", [] { return std::vector<RValue>{Num(0)}; }, "[]", ""},
        {"array_create", [] { return std::vector<RValue>{Num(-2)}; }, "[]", ""},
        {"array_create", &None, "[]", ""},
        {"array_create", [] { return std::vector<RValue>{Num(2), Str("a"), Num(9)}; }, "[\"a\",\"a\"]", ""},
        {"array_create", [] { return std::vector<RValue>{Num(1e12), Num(1)}; }, "[]", "array_create :: an array of"},
        {"array_create", [] { return std::vector<RValue>{Num(4294967297.0)}; }, "[]", "too large"},
        {"array_create_ext", [] { return std::vector<RValue>{Num(3)}; }, "[]", ""},
        {"array_create_ext", [] { return std::vector<RValue>{Num(2), Str("f")}; }, "[]",
         "array_create_ext :: argument 1 is neither a method or a function"},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        EXPECT_EQ(CallText(c.name, c.args()), c.expected) << c.name;
        // An empty expected text is found in any string, so this line alone would pass for a
        // silent case that raised something. The next check closes that gap by requiring a message
        // exactly when the table names one.
        EXPECT_NE(Messages(capture).find(c.message), std::string::npos) << c.name << ": " << Messages(capture);
        EXPECT_EQ(Messages(capture).empty(), *c.message == 0) << c.name;
    }
    RValue tenfold = Callback("tenfold", [](RValue& result, RValue* a) { RValue_SetReal(&result, RValue_AsReal(&a[0]) * 10); });
    EXPECT_EQ(CallText("array_create_ext", {Num(0), tenfold}), "[]");
    // Size 0 must not call the callback. This has to be checked before the next creation, because
    // the calls pile up in g_callbackCalls.
    EXPECT_TRUE(g_callbackCalls.empty());
    EXPECT_EQ(CallText("array_create_ext", {Num(3), tenfold}), "[0,10,20]");
    // The callback gets the index as its argument, once per element and in ascending order.
    EXPECT_EQ(g_callbackCalls, (std::vector<std::string>{"tenfold(0)", "tenfold(1)", "tenfold(2)"}));
}

// Anything that is not an array has length 0, as do a missing argument, a row that holds a number
// and a row index outside the array. The nested value is [[1,2],3], so row 0 has length 2 and row
// 1 has 0. An extra argument makes array_height_2d answer 0.
TEST_F(ArrayBuiltinsTest, LengthsNeverRaise)
{
    RValue nested = Arr({Nums({1, 2}), Num(3)});
    EXPECT_EQ(CallText("array_length", {Share(nested)}), "2");
    EXPECT_EQ(CallText("array_length_1d", {Num(5)}), "0");
    EXPECT_EQ(CallText("array_length", {}), "0");
    EXPECT_EQ(CallText("array_length_2d", {Share(nested), Num(0)}), "2");
    EXPECT_EQ(CallText("array_length_2d", {Share(nested), Num(1)}), "0");
    EXPECT_EQ(CallText("array_length_2d", {Share(nested), Num(-1)}), "0");
    EXPECT_EQ(CallText("array_height_2d", {Share(nested)}), "2");
    EXPECT_EQ(CallText("array_height_2d", {Share(nested), Num(0)}), "0");
    RValue_Free(&nested);
}

// An accessor call on the held array: its result, the array after it and the message it raised.
struct AccessorCase {
    const char* what;
    const char* name;
    std::initializer_list<double> initial;
    Extras extra;
    const char* result;
    const char* after;
    const char* message;
};

TEST_F(ArrayBuiltinsTest, AccessorsReadAndWriteTheCallersArrayWithTheirMessages)
{
    // Reads clear the top bit of the index, so -1 (0xFFFFFFFF) is reported as 2147483647, while
    // writes keep -1. 1099511627776 is 2^40, whose low 32 bits are zero: cut short it would
    // overwrite element 0, so the array must stay [1]. The pre form returns the new value and the
    // post form the old one. The counts in the messages include the array itself.
    const AccessorCase cases[] = {
        {"get", "array_get", {1, 2, 3}, [] { return std::vector<RValue>{Num(1)}; }, "2", "[1,2,3]", ""},
        {"get -1 clears bit 31", "array_get", {1, 2, 3}, [] { return std::vector<RValue>{Num(-1)}; }, "undefined", "[1,2,3]",
         "array_get :: Index [2147483647] out of range [3]"},
        {"get past the end", "array_get", {1}, [] { return std::vector<RValue>{Num(1)}; }, "undefined", "[1]",
         "array_get :: Index [1] out of range [1]"},
        {"internal get", "@@array_get@@", {4, 5}, [] { return std::vector<RValue>{Num(1)}; }, "5", "[4,5]", ""},
        {"set grows", "array_set", {1, 2}, [] { return std::vector<RValue>{Num(5), Str("v")}; }, "undefined",
         "[1,2,0,0,0,\"v\"]", ""},
        {"set negative", "array_set", {1, 2}, [] { return std::vector<RValue>{Num(-1), Num(7)}; }, "undefined", "[1,2]",
         "array_set :: variable Index [-1] out of range [2]"},
        {"set far past any array", "array_set", {1}, [] { return std::vector<RValue>{Num(1099511627776.0), Num(7)}; },
         "undefined", "[1]", "array_set :: variable Index [1099511627776] out of range [1]"},
        {"set count", "array_set", {1}, [] { return std::vector<RValue>{Num(0)}; }, "undefined", "[1]",
         "array_set :: takes 3 arguments"},
        {"set_pre", "array_set_pre", {1}, [] { return std::vector<RValue>{Num(0), Num(8)}; }, "8", "[8]", ""},
        {"set_pre count", "array_set_pre", {1}, [] { return std::vector<RValue>{Num(0), Num(8), Num(9)}; }, "undefined",
         "[1]", "array_set_pre :: takes 3 arguments"},
        {"set_post", "array_set_post", {1, 2}, [] { return std::vector<RValue>{Num(1), Num(8)}; }, "2", "[1,8]", ""},
        {"set_post missing", "array_set_post", {1, 2}, [] { return std::vector<RValue>{Num(5), Num(8)}; }, "undefined",
         "[1,2]", "array_set_post :: variable Index [5] out of range [2]"},
        {"set_2D on empty", "array_set_2D", {}, [] { return std::vector<RValue>{Num(1), Num(2), Str("v")}; }, "undefined",
         "[0,[0,0,\"v\"]]", ""},
        {"set_2D negative i", "array_set_2D", {1}, [] { return std::vector<RValue>{Num(-1), Num(0), Num(3)}; }, "undefined",
         "[1]", "array_set_2D :: first referenced entry is not an array"},
        {"set_2D negative j", "array_set_2D", {}, [] { return std::vector<RValue>{Num(0), Num(-2), Num(3)}; }, "undefined",
         "[[]]", "array_set_2d :: variable Index [-2] out of range [0]"},
        {"set_2D count", "array_set_2D", {1}, [] { return std::vector<RValue>{Num(0), Num(0)}; }, "undefined", "[1]",
         "array_set_2d :: takes 4 arguments"},
        {"set_2D_pre", "array_set_2D_pre", {}, [] { return std::vector<RValue>{Num(0), Num(0), Num(4)}; }, "4", "[[4]]", ""},
        {"set_2D_post missing j stores, then raises", "array_set_2D_post", {},
         [] { return std::vector<RValue>{Num(0), Num(1), Num(4)}; }, "undefined", "[[0,4]]",
         "array_set_2d_post :: variable Index [1] out of range [0]"},
        {"get_2D count", "@@array_get_2D@@", {1}, [] { return std::vector<RValue>{Num(0)}; }, "undefined", "[1]",
         "array_get_2D :: takes 3 arguments"},
        {"get_2D inner missing", "@@array_get_2D@@", {1}, [] { return std::vector<RValue>{Num(0), Num(0)}; }, "undefined",
         "[1]", "array_get_2D :: first referenced entry is not an array"},
    };
    for (const AccessorCase& c : cases) {
        ScriptErrorCapture capture;
        RValue array = Nums(c.initial);
        RValue holder = Share(array);  // another value holding the same array sees every change
        // Argument 0 is the array and the extras follow it, so an index of the table's arguments
        // is one less than the script's argument number.
        std::vector<RValue> args{Share(array)};
        for (RValue& v : c.extra()) {
            args.push_back(v);
        }
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result) << c.what;
        EXPECT_EQ(Text(holder), c.after) << c.what;
        // The whole message is compared, so a second error or a changed wording fails the case,
        // and silent cases must stay silent.
        EXPECT_EQ(Messages(capture), c.message) << c.what;
        RValue_Free(&array);
        RValue_Free(&holder);
    }
}

// Each call in the table gets the right number of arguments, so what raises is the kind of
// argument 0 and not the argument count.
TEST_F(ArrayBuiltinsTest, TwoDimensionalReadsAndNonArrayTargets)
{
    RValue grid = Arr({Nums({1, 2}), Num(3)});
    EXPECT_EQ(CallText("@@array_get_2D@@", {Share(grid), Num(0), Num(1)}), "2");
    struct Case {
        const char* name;
        int argc;
        const char* message;
    };
    const Case cases[] = {
        {"array_get", 2, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_set", 3, "array_set :: argument 0 is not an array"},
        {"array_set_pre", 3, "array_set_pre :: argument 0 is not an array"},
        {"array_set_post", 3, "trying to index a variable which is not an array"},
        {"@@array_get_2D@@", 3, "array_get_2D :: argument 0 is not an array"},
        {"array_set_2D", 4, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", 4, "array_set_2d_pre :: argument 0 is not an array"},
        {"array_set_2D_post", 4, "array_set_2d_post :: argument 0 is not an array"},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        // All arguments are the number 0, including the one where the array belongs.
        std::vector<RValue> args(static_cast<size_t>(c.argc), Num(0));
        CallText(c.name, std::move(args));
        EXPECT_EQ(Messages(capture), c.message) << c.name;
    }
    // One capture spans both calls, and their messages are joined with a bar in the order they
    // were raised.
    ScriptErrorCapture capture;
    grid.arr->flags |= REFARRAY_FLAG_IMMUTABLE;
    // Index 5 would grow the array and so would the push, so a length still at 2 shows that
    // neither one wrote.
    CallText("array_set", {Share(grid), Num(5), Num(1)});
    CallText("array_push", {Share(grid), Num(1)});
    EXPECT_EQ(Messages(capture), "Unable to write to immutable array | array_push :: argument 0 cannot be an immutable array");
    EXPECT_EQ(grid.arr->length, 2);
    grid.arr->flags &= ~REFARRAY_FLAG_IMMUTABLE;
    RValue_Free(&grid);
}

TEST_F(ArrayBuiltinsTest, OnlyTheInterpretersElementReferenceIsWrittenThrough)
{
    RValue grid = Arr({Num(1), Nums({2})});
    // The third argument is the write flag: it makes the internal getter return a pointer to
    // element 1, the inner array [2], in place of its value. Setting index 1 through that pointer
    // grows the inner array to [2,9] inside the grid.
    RValue reference = Call("@@array_get@@", {Share(grid), Num(1), RValue_MakeBool(true)});
    ASSERT_EQ(reference.Kind(), static_cast<uint32_t>(KIND_PTR));
    CallText("array_set", {reference, Num(1), Num(9)});
    EXPECT_EQ(Text(grid), "[1,[2,9]]");
    {
        // A reference is good for one check; used again it is refused like any other pointer.
        ScriptErrorCapture capture;
        // Index 0 is in range and the target is the same as before, so only the spent reference
        // can be the cause of the error.
        CallText("array_set", {reference, Num(0), Num(5)});
        EXPECT_EQ(Messages(capture), "array_set :: argument 0 is not an array");
    }
    // A pointer a script made to any value, even carrying the array kind, is never dereferenced.
    RValue victim = Nums({7});
    // Points at a local value that really holds an array. Had a setter followed it, index 0 would
    // have received 5 and the victim would read [5] afterwards.
    const RValue forged = RValue_MakePtr(&victim);
    const char* const setters[] = {"array_set", "array_set_pre", "array_set_post", "@@array_get@@"};
    for (const char* name : setters) {
        ScriptErrorCapture capture;
        CallText(name, {forged, Num(0), Num(5)});
        // The wording is left open and only the presence of an error is required, since the
        // built-ins differ in their messages.
        EXPECT_FALSE(capture.Errors().empty()) << name;
    }
    EXPECT_EQ(Text(victim), "[7]");
    // The write flag of the internal getter hands out no reference past the end (no growth).
    ScriptErrorCapture capture;
    // The grid has two elements, so index 2 is the first one past the end. array_set would grow
    // the array there, but a reference needs an element that already exists.
    CallText("@@array_get@@", {Share(grid), Num(2), RValue_MakeBool(true)});
    EXPECT_EQ(Messages(capture), "array_get :: Index [2] out of range [2]");
    RValue_Free(&victim);
    RValue_Free(&grid);
}

// An in-place writer on the held array: the array after it, its result and its message.
struct WriterCase {
    const char* name;
    std::initializer_list<double> initial;
    Extras extra;
    const char* after;
    const char* result;
    const char* message;
};

TEST_F(ArrayBuiltinsTest, InPlaceWritersChangeTheCallersArray)
{
    // array_insert at -1 on three elements means 3 - 1 = 2, so "x" lands before the last one; -5
    // falls below zero and becomes 0; 5 lies past the end, and slots 3 and 4 are filled with
    // zeros. array_delete from 1 with length -2 removes indices 1 and 0, leaving [3,4]. On an
    // empty array it warns even for offset 0, which the plain range rule accepts. Sizes above 2^32
    // are refused and leave the array as it was.
    const WriterCase cases[] = {
        {"array_resize", {1, 2, 3}, [] { return std::vector<RValue>{Num(1)}; }, "[1]", "undefined", ""},
        {"array_resize", {1}, [] { return std::vector<RValue>{Num(3)}; }, "[1,0,0]", "undefined", ""},
        {"array_resize", {1}, [] { return std::vector<RValue>{Num(-1)}; }, "[]", "undefined", ""},
        {"array_resize", {1}, [] { return std::vector<RValue>{Num(4294967296.0 + 2)}; }, "[1]", "undefined",
         "array_resize :: an array of 4294967298 elements is too large"},
        {"array_push", {1}, [] { return std::vector<RValue>{Num(2), Str("x")}; }, "[1,2,\"x\"]", "undefined", ""},
        {"array_push", {1}, &None, "[1]", "undefined", ""},
        {"array_pop", {1, 2}, &None, "[1]", "2", ""},
        {"array_pop", {}, &None, "[]", "undefined", ""},
        {"array_shift", {1, 2, 3}, &None, "[2,3]", "1", ""},
        {"array_shift", {}, &None, "[]", "undefined", ""},
        {"array_first", {4, 5}, &None, "[4,5]", "4", ""},
        {"array_last", {4, 5}, &None, "[4,5]", "5", ""},
        {"array_last", {}, &None, "[]", "undefined", ""},
        {"array_insert", {1, 2, 3}, [] { return std::vector<RValue>{Num(-1), Str("x")}; }, "[1,2,\"x\",3]", "undefined", ""},
        {"array_insert", {1, 2, 3}, [] { return std::vector<RValue>{Num(-5), Str("x")}; }, "[\"x\",1,2,3]", "undefined", ""},
        {"array_insert", {1, 2, 3}, [] { return std::vector<RValue>{Num(5), Str("x")}; }, "[1,2,3,0,0,\"x\"]", "undefined", ""},
        {"array_insert", {1, 2}, [] { return std::vector<RValue>{Num(1), Num(8), Num(9)}; }, "[1,8,9,2]", "undefined", ""},
        {"array_insert", {1}, [] { return std::vector<RValue>{Num(1)}; }, "[1]", "undefined",
         "array_insert :: takes at least 3 arguments."},
        {"array_insert", {1}, [] { return std::vector<RValue>{Num(4294967296.0), Num(1)}; }, "[1]", "undefined",
         "array_insert :: an array of 4294967297 elements is too large"},
        {"array_delete", {1, 2, 3, 4}, [] { return std::vector<RValue>{Num(1), Num(-2)}; }, "[3,4]", "undefined", ""},
        {"array_delete", {1, 2, 3, 4}, [] { return std::vector<RValue>{Num(1), Num(2)}; }, "[1,4]", "undefined", ""},
        {"array_delete", {1, 2, 3, 4}, [] { return std::vector<RValue>{Num(2), Num(10)}; }, "[1,2]", "undefined", ""},
        {"array_delete", {1, 2, 3, 4}, [] { return std::vector<RValue>{Num(-1), Num(1)}; }, "[1,2,3]", "undefined", ""},
        {"array_delete", {}, [] { return std::vector<RValue>{Num(0), Num(1)}; }, "[]", "undefined",
         "array_delete :: index is not within the array bounds.\n"},
        {"array_delete", {1}, [] { return std::vector<RValue>{Num(0)}; }, "[1]", "undefined", "array_delete :: takes 3 arguments."},
    };
    for (const WriterCase& c : cases) {
        ScriptErrorCapture capture;
        RValue array = Nums(c.initial);
        RValue holder = Share(array);
        // Remembers the array record, not its element block. The block may move when the array
        // grows, while the record has to stay the same for all holders.
        RefArray* record = array.arr;
        std::vector<RValue> args{Share(array)};
        for (RValue& v : c.extra()) {
            args.push_back(v);
        }
        // The text is taken before the call, because afterwards the array no longer shows what the
        // case started with.
        SCOPED_TRACE(std::string(c.name) + " on " + Text(array));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.result);
        EXPECT_EQ(Text(holder), c.after);
        EXPECT_EQ(holder.arr, record);  // written in place, never copied
        const std::string messages = Messages(capture);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(messages.empty(), *c.message == 0) << messages;
        RValue_Free(&array);
        RValue_Free(&holder);
    }
}

TEST_F(ArrayBuiltinsTest, CopyTakesTheSourceRunAsItStoodEvenWithinOneArray)
{
    struct Case {
        std::initializer_list<double> destination;
        double destinationIndex;
        std::initializer_list<double> source;  // empty: the destination itself
        double sourceIndex;
        double length;
        const char* after;
    };
    // A source index of 10 on four elements is pulled back to the last one, so only the 4 is
    // copied. A destination of -1 on three elements is index 2, and the second value extends the
    // array. For shifting [1,2,3,4] up by one, a plain forward loop would read its own output and
    // give [1,1,1,1]. The reversal with length -4 would likewise end as [4,3,3,4] unless the run
    // is taken before writing.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, {1, 2, 3, 4}, 3, -3, "[4,3,2,0]"},
        {{0, 0, 0, 0}, 0, {1, 2, 3, 4}, 10, 2, "[4,0,0,0]"},
        {{1}, 3, {5}, 0, 1, "[1,0,0,5]"},
        {{1, 2, 3}, -1, {8, 9}, 0, 2, "[1,2,8,9]"},
        {{1, 2, 3, 4}, 0, {}, 1, 3, "[2,3,4,4]"},
        {{1, 2, 3, 4}, 1, {}, 0, 3, "[1,1,2,3]"},
        {{1, 2, 3, 4}, 0, {}, 3, -4, "[4,3,2,1]"},
        {{1, 2}, 0, {}, 0, 0, "[1,2]"},
    };
    for (const Case& c : cases) {
        RValue destination = Nums(c.destination);
        // Sharing the destination makes both arguments the same array, which is what the overlap
        // cases need. An empty list therefore cannot stand for an empty source in this table.
        RValue source = c.source.size() == 0 ? Share(destination) : Nums(c.source);
        // The source is handed over to the call and not freed here; the destination is shared
        // instead, because its contents are read afterwards.
        CallText("array_copy", {Share(destination), Num(c.destinationIndex), source, Num(c.sourceIndex), Num(c.length)});
        EXPECT_EQ(Text(destination), c.after) << c.sourceIndex << " " << c.length;
        RValue_Free(&destination);
    }
    ScriptErrorCapture capture;
    // Four arguments, with the length left out, must raise and not fall back to a default.
    CallText("array_copy", {Nums({1}), Num(0), Nums({2}), Num(0)});
    EXPECT_EQ(Messages(capture), "array_copy :: takes 5 arguments");
}

// Joining goes one level deep: the inner [2] stays an array in the result, and an empty argument
// adds nothing.
TEST_F(ArrayBuiltinsTest, ConcatJoinsInArgumentOrder)
{
    EXPECT_EQ(CallText("array_concat", {Nums({1}), Nums({}), Arr({Nums({2}), Str("s")})}), "[1,[2],\"s\"]");
    EXPECT_EQ(CallText("array_concat", {Nums({}), Nums({})}), "[]");
    ScriptErrorCapture capture;
    // The two failures return different things: too few arguments give undefined, while an
    // argument that is not an array gives an empty array.
    EXPECT_EQ(CallText("array_concat", {Nums({1})}), "undefined");
    EXPECT_EQ(CallText("array_concat", {Nums({1}), Num(2)}), "[]");
    EXPECT_EQ(Messages(capture),
              "array_concat :: needs at least 2 arguments to operate on | array_concat :: argument 1 is not an array");
}

TEST_F(ArrayBuiltinsTest, EqualsComparesDeeplyWithTheEpsilonAndEndsOnSelfContainingArrays)
{
    struct Case {
        RValue (*a)();
        RValue (*b)();
        bool equal;
    };
    // Numbers match within a tolerance, so 1 equals 1.000001 but not 1.1, and the string "2"
    // equals the number 2. Nesting counts, so [[1]] is not [1], and arrays of different length are
    // never equal.
    const Case cases[] = {
        {[] { return Arr({Num(1), Arr({Num(2), Str("x")})}); }, [] { return Arr({Num(1), Arr({Num(2), Str("x")})}); }, true},
        {[] { return Nums({1}); }, [] { return Nums({1.000001}); }, true},
        {[] { return Nums({1}); }, [] { return Nums({1.1}); }, false},
        {[] { return Arr({Nums({1})}); }, [] { return Nums({1}); }, false},
        {[] { return Nums({1}); }, [] { return Nums({1, 2}); }, false},
        {[] { return Arr({Str("2")}); }, [] { return Nums({2}); }, true},
        {[] { return Nums({}); }, [] { return Nums({}); }, true},
    };
    for (const Case& c : cases) {
        RValue a = c.a();
        RValue b = c.b();
        // The call takes over a and b, so their text has to be taken first.
        const std::string what = Text(a) + " vs " + Text(b);
        EXPECT_EQ(CallText("array_equals", {a, b}), c.equal ? "true" : "false") << what;
    }
    // a = [1, a] and b = [1, b] are equal; c = [2, c] differs from a.
    RValue a = Nums({1});
    RValue b = Nums({1});
    RValue c = Nums({2});
    for (RValue* v : {&a, &b, &c}) {
        // Stores each value in its own array at index 1, which makes the array contain itself.
        RefArray_EnsureIndex(v->arr, v, nullptr, 1);
    }
    // Comparing element 1 of both leads back to the same pair, a with b, so a comparison that did
    // not remember pairs under way would never end. The last case differs at element 0, 1 against
    // 2.
    EXPECT_EQ(CallText("array_equals", {Share(a), Share(b)}), "true");
    EXPECT_EQ(CallText("array_equals", {Share(a), Share(a)}), "true");
    EXPECT_EQ(CallText("array_equals", {Share(a), Share(c)}), "false");
    // Nesting deeper than any native stack allows recursion for.
    constexpr int kDepth = 200000;
    RValue deepA = Nums({});
    RValue deepB = Nums({});
    for (int i = 0; i < kDepth; ++i) {
        // The new outer array takes over the old value, so the variable holds one chain and needs
        // a single free at the end.
        deepA = Arr({deepA});
        deepB = Arr({deepB});
    }
    EXPECT_EQ(CallText("array_equals", {Share(deepA), Share(deepB)}), "true");
    ScriptErrorCapture capture;
    // A wrong argument count gives undefined, but a second argument that is not an array gives a
    // plain false; both raise.
    EXPECT_EQ(CallText("array_equals", {Share(a)}), "undefined");
    EXPECT_EQ(CallText("array_equals", {Share(a), Num(1)}), "false");
    EXPECT_EQ(Messages(capture), "array_equals :: takes 2 arguments | array_equals :: argument 1 is not an array");
    for (RValue* v : {&a, &b, &c, &deepA, &deepB}) {
        RValue_Free(v);
    }
}

TEST_F(ArrayBuiltinsTest, GetIndexSearchesTheRangeInItsOrder)
{
    struct Case {
        std::vector<double> offsetLength;
        const char* expected;
        bool warns;
    };
    // The search is for 2 in [1,2,3,2]. Without a range the first match is index 1. Walking back
    // from -1 meets index 3 first, so the order of the range decides the answer. An offset alone
    // runs to the end. Both an empty run and a refused one return -1, and only the refused one
    // warns.
    const Case cases[] = {
        {{}, "1", false}, {{-1, -4}, "3", false}, {{0, 0}, "-1", false}, {{4}, "-1", true}, {{2}, "3", false},
    };
    for (const Case& c : cases) {
        ScriptErrorCapture capture;
        std::vector<RValue> args{Nums({1, 2, 3, 2}), Num(2)};
        for (double d : c.offsetLength) {
            args.push_back(Num(d));
        }
        EXPECT_EQ(CallText("array_get_index", std::move(args)), c.expected);
        EXPECT_EQ(Messages(capture), c.warns ? "array_get_index :: index is not within the array bounds.\n" : "");
    }
}

TEST_F(ArrayBuiltinsTest, NewArraysCarryTheCurrentOwnerAndPushNeverCopies)
{
    // The owner is a global, so it is saved here and put back below to keep the value from leaking
    // into later tests. The checks in between are EXPECT ones, which do not leave the function
    // early.
    const uint64_t saved = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 77;
    RValue made = Call("array_create", {Num(2)});
    RValue joined = Call("array_concat", {Nums({1}), Nums({2})});
    EXPECT_EQ(made.arr->owner, 77u);
    EXPECT_EQ(joined.arr->owner, 77u);
    // An array owned elsewhere and held twice: a plain element write would copy it first.
    RValue shared = Nums({1});
    // Owner 5 differs from the current 77 and the array has two holders, the conditions under
    // which a write would copy. Both built-ins must still change the one record: pushing 2 gives
    // [1,2], and inserting 0 at the front gives [0,1,2], seen through the other holder.
    shared.arr->owner = 5;
    RValue other = Share(shared);
    CallText("array_push", {Share(shared), Num(2)});
    CallText("array_insert", {Share(shared), Num(0), Num(0)});
    EXPECT_EQ(Text(other), "[0,1,2]");
    EXPECT_EQ(other.arr, shared.arr);
    EXPECT_EQ(g_CurrentArrayOwner, 77u);  // the borrowed owner is put back
    CallText("@@array_set_owner@@", {Num(12)});
    EXPECT_EQ(g_CurrentArrayOwner, 12u);
    g_CurrentArrayOwner = saved;
    for (RValue* v : {&made, &joined, &shared, &other}) {
        RValue_Free(v);
    }
}

TEST_F(ArrayBuiltinsTest, HelpersForOtherFamilies)
{
    RValue reals = RValue_MakeUndefined();
    // The count comes first and must match the number of values after it. The array is made with
    // owner 0 and room for exactly three elements, which the resize to 5 below relies on to go
    // past its capacity.
    Array_CreateReals(&reals, 3, 1.5, 2.0, -3.0);
    EXPECT_EQ(Text(reals), "[1.5,2,-3]");
    EXPECT_EQ(reals.arr->owner, 0u);
    EXPECT_EQ(reals.arr->capacity, 3);
    // Appends grow geometrically: a thousand appends reallocate only a few dozen times.
    RValue grown = Nums({});
    int reallocations = 0;
    const RValue* block = grown.arr->elements;
    for (int i = 0; i < 1000; ++i) {
        RValue text = Str("t");
        Array_AppendRValue(&grown, &text);
        // The string is freed right after the append, so the array must have taken its own hold on
        // it; the resize to one element later still reads "t".
        RValue_Free(&text);
        // A changed block address counts as one reallocation. Growing by one element at a time
        // could move the block up to a thousand times, far over the bound of 40.
        reallocations += grown.arr->elements != block ? 1 : 0;
        block = grown.arr->elements;
    }
    EXPECT_EQ(grown.arr->length, 1000);
    EXPECT_LT(reallocations, 40);
    EXPECT_EQ(CallText("array_length", {Share(grown)}), "1000");
    // A missing item, a missing array and a target that is not an array are ignored. The later
    // resize of reals shows that the first call added nothing, since slot 3 comes out as a fresh
    // 0.
    Array_AppendRValue(&reals, nullptr);
    Array_AppendRValue(nullptr, &reals);
    RValue number = Num(1);
    Array_AppendRValue(&number, &reals);
    EXPECT_EQ(Text(number), "1");
    // An element of the array itself, appended while the block must grow.
    RValue own = Arr({Str("first")});
    for (int i = 0; i < 40; ++i) {
        // The item lives in the block that the append may replace, so its value has to be secured
        // before the old block goes away. Starting from one element, forty appends make index 40
        // the last one and force growth on the way.
        Array_AppendRValue(&own, &own.arr->elements[0]);
    }
    EXPECT_EQ(Text(own.arr->elements[40]), "\"first\"");
    RValue_Free(&own);
    // Resize: shrinking releases, growing past the capacity gives zeros.
    EXPECT_TRUE(Array_Resize(grown.arr, 1));
    EXPECT_EQ(Text(grown), "[\"t\"]");
    EXPECT_TRUE(Array_Resize(reals.arr, 5));
    EXPECT_EQ(Text(reals), "[1.5,2,-3,0,0]");
    RValue_Free(&reals);
    RValue_Free(&grown);
}

}  // namespace
