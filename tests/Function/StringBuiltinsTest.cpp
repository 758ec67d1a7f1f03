// The string built-ins through the registry: placeholders, positions, search, edits, case, trims, splits, joins and malformed text.
#include "BuiltinCall.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/MathFamily.h"
#include "Files/Builtins/StringBuiltins.h"
#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace builtin_test;

// Calls string built-ins by name through the registry and compares texts, numbers, bools, arrays
// and messages with tables of cases. The set-up empties the registry and registers the math
// family's functions, the only registration made here before the calls. Most tests loop over a
// table whose rows hold a name, arguments and the expected outcome, and report the row's index on
// failure. The foreach test lets a native method write its calls into a global list. The last test
// places texts directly before an unreadable page, so that a read past the terminator cannot go
// unnoticed.
class StringBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        Math_RegisterFunctions();
    }
    void TearDown() override
    {
        Nursery_Reset();
        Function_FreeAll();
    }
};

// The cut-character test reuses this type only for name and args; its expected texts stay empty
// and are not compared.
struct TextCase {
    const char* name;
    std::vector<Value> args;
    std::string expected;
};

// Placeholders without an argument stay as written: {2} with one argument, or {01}, whose digits
// are not a plain index. In a string call with arguments, {{0}} becomes {0} and no argument is put
// in. A doubled brace at the end shrinks to one in the string_ext case but stays doubled in the
// @@string@@ one, and string with the single argument {{ gives it back unchanged.
TEST_F(StringBuiltinsTest, TextResultsFollowTheRules)
{
    // Positions start at 1, and negative ones count from the end: deleting 1 at -1 from abcdef
    // drops the f. A negative count runs backwards, so 3 with -2 removes c and b and leaves adef.
    // Array offsets start at 0: offset 2 with -2 over a, b, c gives cb. Byte values keep their low
    // 8 bits: 321 is 0x141, so 0x41, the letter A, while 256 becomes 0 and ends the text. Some
    // literals are split in two because a hex escape would otherwise swallow a following letter
    // such as b or c.
    const std::vector<TextCase> cases = {
        // Placeholders and escapes.
        {"string", {Str("{0}-{1}"), Num(5), Str("x")}, "5-x"},
        {"string", {Str("{0}{{}}"), Num(1)}, "1{}"},
        {"@@string@@", {Str("{0}{{"), Num(1)}, "1{{"},
        {"string", {Str("{2}"), Num(1)}, "{2}"},
        {"string", {Str("{{0}}"), Num(3)}, "{0}"},
        {"string", {Str("{01}"), Num(1), Num(2)}, "{01}"},
        {"string", {Str("{0}{0}\xC3\xA9{1}"), Str("ab"), Str("c")}, "abab\xC3\xA9" "c"},
        {"string", {Str("{{"), }, "{{"},
        {"string", {Num(7), Str("x")}, "7"},
        {"string", {Num(1.5)}, "1.50"},
        {"string", {Num(2)}, "2"},
        {"string", {Num(1.0 / 3.0)}, "0.33"},
        {"string", {}, ""},
        {"@@string@@", {}, ""},
        {"string_ext", {Str("a{0}"), Array({})}, "a{0}"},
        {"string_ext", {Str("{1}{0}{{"), Array({Str("a"), Num(2)})}, "2a{"},
        // Fixed-point numbers.
        {"string_format", {Num(3.14159), Num(4), Num(2)}, "   3.14"},
        {"string_format", {Num(5), Num(0), Num(0)}, "5"},
        {"string_format", {Num(-2.5), Num(1), Num(1)}, "-2.5"},
        {"string_format", {Num(2.25), Num(-4), Num(-3)}, "2"},
        {"string_format", {Str("text"), Num(9), Num(2)}, "text"},
        // Characters and bytes.
        {"chr", {Num(8364)}, "\xE2\x82\xAC"},
        {"chr", {Num(0x1F600)}, "\xF0\x9F\x98\x80"},
        {"chr", {Num(0)}, ""},
        {"ansi_char", {Num(321)}, "A"},
        {"ansi_char", {Num(256)}, ""},
        {"string_char_at", {Str("h\xC3\xA9llo"), Num(2)}, "\xC3\xA9"},
        {"string_char_at", {Str("h\xC3\xA9llo"), Num(0)}, "h"},
        {"string_char_at", {Str("h\xC3\xA9llo"), Num(6)}, ""},
        {"string_set_byte_at", {Str("abc"), Num(2), Num(0)}, "a"},
        {"string_set_byte_at", {Str("abc"), Num(1), Num(0x141)}, "Abc"},
        // Copy, delete, insert.
        {"string_copy", {Str("abcdef"), Num(0), Num(2)}, "ab"},
        {"string_copy", {Str("abcdef"), Num(2), Num(-1)}, ""},
        {"string_copy", {Str("abc"), Num(5), Num(1)}, ""},
        {"string_copy", {Str("h\xC3\xA9llo"), Num(2), Num(3)}, "\xC3\xA9ll"},
        {"string_copy", {Str("abc"), Num(3), Num(10)}, "c"},
        {"string_delete", {Str("abcdef"), Num(-1), Num(1)}, "abcde"},
        {"string_delete", {Str("abcdef"), Num(3), Num(-2)}, "adef"},
        {"string_delete", {Str("abcdef"), Num(2), Num(100)}, "a"},
        {"string_delete", {Str("h\xC3\xA9llo"), Num(2), Num(1)}, "hllo"},
        {"string_insert", {Str("X"), Str("abc"), Num(10)}, "abcX"},
        {"string_insert", {Str("X"), Str("abc"), Num(0)}, "Xabc"},
        {"string_insert", {Str("X"), Str("h\xC3\xA9llo"), Num(3)}, "h\xC3\xA9Xllo"},
        // Replace and repeat.
        {"string_replace", {Str("abab"), Str("b"), Str("X")}, "aXab"},
        {"string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba"},
        {"string_replace_all", {Str("abc"), Str(""), Str("X")}, "abc"},
        {"string_replace_all", {Str("h\xC3\xA9h\xC3\xA9"), Str("\xC3\xA9"), Str("e")}, "hehe"},
        {"string_repeat", {Str("ab"), Num(3)}, "ababab"},
        {"string_repeat", {Str("ab"), Num(-1)}, ""},
        // Case mapping: through the Unicode tables up to U+FFFF, unchanged above.
        {"string_lower", {Str("\xC3\x80" "B")}, "\xC3\xA0" "b"},
        {"string_upper", {Str("\xC3\xA0" "b\xCE\xB1")}, "\xC3\x80" "B\xCE\x91"},
        {"string_upper", {Str("\xF0\x90\x90\xA8")}, "\xF0\x90\x90\xA8"},
        {"string_lower", {Str("\xF0\x90\x90\x80")}, "\xF0\x90\x90\x80"},
        // Filters.
        {"string_letters", {Str("a1\xC3\xA9")}, "a"},
        {"string_digits", {Str("a1\xC2\xB2")}, "1"},
        {"string_lettersdigits", {Str("a1\xC3\xA9-Z")}, "a1Z"},
        {"string_hash_to_newline", {Str("a#b\\#c")}, "a\r\nb#c"},
        {"string_hash_to_newline", {Str("\\\\#")}, "\\#"},
        // Trims by white space and by a set (empty texts in a set are skipped).
        {"string_trim", {Str("  ab \t")}, "ab"},
        {"string_trim", {Str(" \t\xE3\x80\x80")}, ""},
        {"string_trim_start", {Str("  a ")}, "a "},
        {"string_trim_end", {Str("  a ")}, "  a"},
        {"string_trim", {Str("xxabx"), Array({Str("x")})}, "ab"},
        {"string_trim_start", {Str("abab1"), Array({Str("ab")})}, "1"},
        {"string_trim_end", {Str("1abab"), Array({Str("ab")})}, "1"},
        {"string_trim", {Str("xax"), Array({Str(""), Str("x")})}, "a"},
        {"string_trim", {Str("ab"), Array({})}, "ab"},
        // Joins and concatenation.
        {"string_join", {Str("-"), Num(1), Str("a")}, "1-a"},
        {"string_join", {Str("-")}, ""},
        {"string_join_ext", {Str(","), Array({Str("a"), Str("b"), Str("c")})}, "a,b,c"},
        {"string_join_ext", {Str(","), Array({Str("a"), Str("b"), Str("c")}), Num(-1), Num(-2)}, "c,b"},
        {"string_concat", {Str("a"), Num(1), Str("b")}, "a1b"},
        {"string_concat_ext", {Array({Str("a"), Str("b"), Str("c")}), Num(2), Num(-2)}, "cb"},
        {"string_concat_ext", {Array({Str("a"), Str("b"), Str("c")})}, "abc"},
        {"string_concat_ext", {Array({}), Num(0)}, ""},
    };
    // One capture covers the entire table, so odd but accepted input, such as a copy that starts
    // past the end, must also pass without an error or a warning.
    ScriptErrorCapture errors;
    for (const TextCase& c : cases) {
        Value result = CallBuiltin(c.name, c.args);
        // c refers to the element in the table, so its address minus the table's start is the case
        // index; looping over copies would break this.
        EXPECT_EQ(result.Text(), c.expected) << c.name << " case " << (&c - cases.data());
    }
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
    EXPECT_TRUE(errors.Warnings().empty());
}

// Also serves the prefix and suffix test, where 1 and 0 stand for true and false.
struct NumberCase {
    const char* name;
    std::vector<Value> args;
    double expected;
};

// Positions and lengths count characters, not bytes: the five-character text with one two-byte
// letter has length 5 and byte length 6. string_byte_at clamps its position, so 10 in abc gives c,
// while string_ord_at gives 0 just past the end and -1 beyond that. string_count lets matches
// overlap, so aa occurs 3 times in aaaa, unlike string_replace_all, which turns aaa into ba. The
// long text finds xyz at 34: ten digits, then x as the 24th letter.
TEST_F(StringBuiltinsTest, PositionsCountsAndCodesFollowTheRules)
{
    const std::vector<NumberCase> cases = {
        {"ord", {Str("")}, 0},
        {"ord", {Str("\xC3\xA9")}, 233},
        {"string_length", {Str("h\xC3\xA9llo")}, 5},
        {"string_byte_length", {Str("h\xC3\xA9llo")}, 6},
        {"string_byte_at", {Str("abc"), Num(10)}, 'c'},
        {"string_byte_at", {Str("abc"), Num(0)}, 'a'},
        {"string_byte_at", {Str(""), Num(1)}, 0},
        {"string_ord_at", {Str("ab"), Num(3)}, 0},
        {"string_ord_at", {Str("ab"), Num(4)}, -1},
        {"string_ord_at", {Str("h\xC3\xA9llo"), Num(2)}, 233},
        {"string_ord_at", {Str("ab"), Num(0)}, 'a'},
        {"string_pos", {Str(""), Str("abc")}, 1},
        {"string_pos", {Str("b"), Str("abcb")}, 2},
        {"string_pos", {Str("z"), Str("abc")}, 0},
        {"string_pos", {Str("abcd"), Str("abc")}, 0},
        {"string_pos", {Str("l"), Str("h\xC3\xA9llo")}, 3},
        {"string_pos", {Str("xyz"), Str("0123456789abcdefghijklmnopqrstuvwxyz")}, 34},
        {"string_pos_ext", {Str("a"), Str("aba"), Num(2)}, 3},
        {"string_pos_ext", {Str("a"), Str("aba"), Num(0)}, 1},
        {"string_pos_ext", {Str("a"), Str("aba"), Num(-1)}, 0},
        {"string_pos_ext", {Str(""), Str("abc"), Num(10)}, 4},
        {"string_last_pos", {Str("b"), Str("abcb")}, 4},
        {"string_last_pos", {Str(""), Str("abc")}, 3},
        {"string_last_pos", {Str("a"), Str("")}, 0},
        {"string_last_pos", {Str("\xC3\xA9"), Str("\xC3\xA9" "a\xC3\xA9")}, 3},
        {"string_last_pos_ext", {Str("b"), Str("abcb"), Num(3)}, 2},
        {"string_last_pos_ext", {Str("c"), Str("abc"), Num(10)}, 3},
        {"string_last_pos_ext", {Str("b"), Str("abcb"), Num(0)}, 0},
        {"string_count", {Str("aa"), Str("aaaa")}, 3},
        {"string_count", {Str(""), Str("abc")}, 3},
        {"string_count", {Str("a"), Str("")}, 0},
        {"string_count", {Str("\xC3\xA9"), Str("h\xC3\xA9\xC3\xA9")}, 2},
    };
    for (const NumberCase& c : cases) {
        Value result = CallBuiltin(c.name, c.args);
        // Checked first because a bool is read through the same field and would compare equal to 1
        // or 0.
        ASSERT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << c.name;
        EXPECT_EQ(result.value.real, c.expected) << c.name << " case " << (&c - cases.data());
    }
}

// An empty prefix or suffix matches, and one longer than the text does not.
TEST_F(StringBuiltinsTest, PrefixAndSuffixTestsGiveBools)
{
    const std::vector<NumberCase> cases = {
        {"string_starts_with", {Str("abc"), Str("ab")}, 1},  {"string_starts_with", {Str("abc"), Str("")}, 1},
        {"string_starts_with", {Str("ab"), Str("abc")}, 0},  {"string_ends_with", {Str("abc"), Str("bc")}, 1},
        {"string_ends_with", {Str("abc"), Str("")}, 1},      {"string_ends_with", {Str("bc"), Str("abc")}, 0},
    };
    for (const NumberCase& c : cases) {
        Value result = CallBuiltin(c.name, c.args);
        // The kind is part of the result here: a plain number 1 would pass the value check below
        // but is not accepted as a bool.
        ASSERT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_BOOL)) << c.name;
        EXPECT_EQ(result.value.real, c.expected) << c.name << " case " << (&c - cases.data());
    }
}

// An empty parts list and a list of one empty text are different outcomes: splitting an empty text
// gives the second, or the first when empty parts are dropped.
struct SplitCase {
    const char* name;
    std::vector<Value> args;
    std::vector<std::string> parts;
};

// The third argument, when 1, drops empty parts, and the fourth limits the number of splits,
// leaving the rest uncut: a,b,c with one split gives a and b,c. A dropped part still uses up a
// split: the text ,a, with both arguments 1 is cut at its first comma, the empty part before it
// goes, and a, remains. Empty delimiters in an array are passed over.
TEST_F(StringBuiltinsTest, SplitsCollectTheirParts)
{
    const std::vector<SplitCase> cases = {
        {"string_split", {Str("a,,b"), Str(",")}, {"a", "", "b"}},
        {"string_split", {Str("a,,b"), Str(","), Num(1)}, {"a", "b"}},
        {"string_split", {Str("a,b,c"), Str(","), Num(0), Num(1)}, {"a", "b,c"}},
        {"string_split", {Str(",a,"), Str(","), Num(1), Num(1)}, {"a,"}},
        {"string_split", {Str("a,b"), Str(","), Num(0), Num(0)}, {"a,b"}},
        {"string_split", {Str(""), Str(",")}, {""}},
        {"string_split", {Str(""), Str(","), Num(1)}, {}},
        {"string_split", {Num(5), Str("")}, {"5"}},
        {"string_split", {Str("x\xC3\xA9y\xC3\xA9"), Str("\xC3\xA9")}, {"x", "y", ""}},
        {"string_split_ext", {Str("a-b+c"), Array({Str("+"), Str("-")})}, {"a", "b", "c"}},
        {"string_split_ext", {Str("a--b"), Array({Str(""), Str("--"), Str("-")}), Num(1)}, {"a", "b"}},
        {"string_split_ext", {Str("abc"), Array({})}, {"abc"}},
    };
    for (const SplitCase& c : cases) {
        Value result = CallBuiltin(c.name, c.args);
        // Ends the test before ArrayTexts and the element access below would read a value that is
        // not an array.
        ASSERT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_ARRAY)) << c.name;
        EXPECT_EQ(ArrayTexts(result), c.parts) << c.name << " case " << (&c - cases.data());
    }
    // Nothing to split: the first argument's value itself, not its text.
    Value five = CallBuiltin("string_split", {Num(5), Str("")});
    // The table above cannot show this, since ArrayTexts gives 5 for the number and for its text
    // alike.
    EXPECT_EQ(five.value.arr->elements[0].Kind(), static_cast<uint32_t>(KIND_NUMBER));
}

struct MessageCase {
    const char* name;
    std::vector<Value> args;
    VMMessageKind kind;
    const char* message;
    const char* result;  // the text result, or null for undefined
};

// Messages are compared to the letter, including the line break that ends the warnings and is
// absent from the errors. string_delete and string_set_byte_at hand back the text they were given,
// while the other refusals in the table leave undefined. One wrong element in a trim set refuses
// the call, even when a usable text stands before it.
TEST_F(StringBuiltinsTest, RefusalsReportTheirMessagesAndLeaveTheirResults)
{
    const std::vector<MessageCase> cases = {
        {"string_delete", {Str("abc"), Num(4), Num(1)}, VM_MESSAGE_WARNING,
         "string_delete :: index is not within the string bounds.\n", "abc"},
        {"string_delete", {Str(""), Num(1), Num(1)}, VM_MESSAGE_WARNING,
         "string_delete :: index is not within the string bounds.\n", ""},
        {"string_concat_ext", {Array({Str("a")}), Num(5)}, VM_MESSAGE_WARNING,
         "string_concat_ext :: index is not within the array bounds.\n", nullptr},
        {"string_join_ext", {Str(","), Array({Str("a")}), Num(-2)}, VM_MESSAGE_WARNING,
         "string_join_ext :: index is not within the array bounds.\n", nullptr},
        {"string_foreach", {Str(""), Num(0)}, VM_MESSAGE_WARNING,
         "string_foreach :: index is not within the string bounds.\n", nullptr},
        {"string_set_byte_at", {Str("abc"), Num(4), Num(65)}, VM_MESSAGE_ERROR,
         "string_set_byte_at : index beyond end of string", "abc"},
        {"string_concat", {}, VM_MESSAGE_ERROR, "string_concat :: needs at least 1 argument to operate on", nullptr},
        {"string_concat_ext", {Str("a")}, VM_MESSAGE_ERROR, "string_concat_ext :: argument 0 is not an array", nullptr},
        {"string_join_ext", {Str(","), Str("a")}, VM_MESSAGE_ERROR, "string_join_ext :: argument 1 is not an array",
         nullptr},
        {"string_ext", {Num(1), Array({})}, VM_MESSAGE_ERROR, "string_ext :: argument 0 is not a string", nullptr},
        {"string_ext", {Str("a"), Num(1)}, VM_MESSAGE_ERROR, "string_ext :: argument 1 is not an array", nullptr},
        {"string_trim_start", {}, VM_MESSAGE_ERROR, "string_trim_start:: function expects either 1 or 2 arguments",
         nullptr},
        {"string_trim", {Str("a"), Array({}), Num(1)}, VM_MESSAGE_ERROR,
         "string_trim :: function expects either 1 or 2 arguments", nullptr},
        {"string_trim_end", {Str("a"), Array({Num(1)})}, VM_MESSAGE_ERROR,
         "string_trim_end :: argument1 should be an array of strings", nullptr},
        {"string_trim", {Str("xa"), Array({Str("x"), Num(1)})}, VM_MESSAGE_ERROR,
         "string_trim :: argument1 should be an array of strings", nullptr},
    };
    for (const MessageCase& c : cases) {
        // A new capture for each case, so the count of exactly one message belongs to this call
        // alone.
        ScriptErrorCapture errors;
        Value result = CallBuiltin(c.name, c.args);
        const auto& seen = c.kind == VM_MESSAGE_ERROR ? errors.Errors() : errors.Warnings();
        // Must stop here on an empty list, because the next line reads its first entry.
        ASSERT_EQ(seen.size(), 1u) << c.name << " case " << (&c - cases.data());
        EXPECT_EQ(seen[0], c.message);
        if (c.result != nullptr) {
            EXPECT_EQ(result.Text(), c.result) << c.name;
        } else {
            EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << c.name;
        }
    }
    // A split by a non-array still gives the (empty) array.
    ScriptErrorCapture errors;
    Value split = CallBuiltin("string_split_ext", {Str("a"), Num(1)});
    EXPECT_EQ(errors.LastError(), "string_split_ext :: argument 1 is not an array");
    EXPECT_TRUE(ArrayTexts(split).empty());
    EXPECT_EQ(split.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
}

TEST_F(StringBuiltinsTest, AOneStringArgumentComesBackItselfAndWideFormatsAreNotCut)
{
    Value text = Str("shared");
    Value same = CallBuiltin("string", {text});
    // Compares pointers and not characters: an equal copy of the text would fail, since the result
    // must share the argument's string.
    EXPECT_EQ(same.value.str, text.value.str);
    Value concat = CallBuiltin("string_concat", {text});
    EXPECT_EQ(concat.value.str, text.value.str);

    Value wide = CallBuiltin("string_format", {Num(1.5), Num(400), Num(300)});
    // 400 places before the point, the point itself and 300 decimals make 701 characters.
    EXPECT_EQ(wide.Text().size(), 400u + 300u + 1u);
    // The integer part is padded to 400 places, so its only digit is the last of them, at index
    // 399, followed by the point and the decimals.
    EXPECT_EQ(wide.Text().substr(399, 4), "1.50");
}

// The 1001 arguments after the template have the indices 0 to 1000, so {1000} names the last one.
// {10000} has no argument and must stay whole, neither taken for {1000} nor for {100} with digits
// left over.
TEST_F(StringBuiltinsTest, PlaceholderThousandIsWholeAndNeverMatchesInsideALongerOne)
{
    std::vector<Value> args = {Str("{1000}|{10000}|{100}")};
    for (int i = 0; i <= 1000; ++i) {
        std::string text = std::to_string(i);
        // The leading letter marks a text that was put in: a1000 can only come from an argument,
        // while a bare 1000 could be left over from the template.
        text.insert(text.begin(), 'a');
        args.push_back(Str(text.c_str()));
    }
    Value result = CallBuiltin("string", args);
    EXPECT_EQ(result.Text(), "a1000|{10000}|a100");
}

// Records each call of the method: its arguments' text forms.
std::vector<std::string> g_Calls;

// A plain function pointer carries no state, so the calls are gathered in the global list. The
// arguments are joined by commas: the character a at position 1 is recorded as a,1.
void RecordCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string call;
    for (int i = 0; i < argc; ++i) {
        // A new builder for each argument keeps the text of the one before out of it.
        TextBuilder text;
        text.AppendValue(&args[i]);
        if (i > 0) {
            call.push_back(',');
        }
        call.append(text.Text());
    }
    g_Calls.push_back(call);
    Script_ReturnReal(result, 0.0);
}

TEST_F(StringBuiltinsTest, ForeachVisitsItsRangeInOrder)
{
    Value recorder = Obj(CScriptRef_CreateNative(&RecordCall, 2, false));
    struct ForeachCase {
        std::vector<Value> args;
        std::vector<std::string> calls;
    };
    // The method gets the character and its position, counted from 1 in characters, so the
    // two-byte letter at 2 is followed by l at 3. A negative length walks backwards and stops at
    // the first character: start 3 with -9 over abc visits c, b and a, then ends. Length 0 makes
    // no call.
    const std::vector<ForeachCase> cases = {
        {{Str("ab"), recorder}, {"a,1", "b,2"}},
        {{Str("ab"), recorder, Num(-1), Num(-2)}, {"b,2", "a,1"}},
        {{Str("h\xC3\xA9llo"), recorder, Num(2), Num(2)}, {"\xC3\xA9,2", "l,3"}},
        {{Str("abc"), recorder, Num(3), Num(-9)}, {"c,3", "b,2", "a,1"}},
        {{Str("abc"), recorder, Num(2), Num(0)}, {}},
    };
    for (const ForeachCase& c : cases) {
        // The list outlives each case, so without this the calls of the earlier ones would be
        // compared as well.
        g_Calls.clear();
        Value result = CallBuiltin("string_foreach", c.args);
        EXPECT_EQ(g_Calls, c.calls) << "case " << (&c - cases.data());
        EXPECT_EQ(result.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    }
}

// Texts whose last character is cut short: a lead byte promising more bytes stands just before the
// terminator, which is the last byte before a page nothing may read.
class GuardedText {
public:
    // Takes two pages and closes the second, then sets the text so that its terminator fills the
    // last byte of the first. With pages of 4096 bytes, a text of 3 bytes starts at 4092 and its
    // terminator is at 4095; reading offset 4096 faults. The text and its terminator must fit in
    // one page.
    explicit GuardedText(const char* text)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        // Protection applies to whole pages, so the boundary has to lie at a multiple of the
        // system's page size.
        m_page = info.dwPageSize;
        m_block = static_cast<char*>(VirtualAlloc(nullptr, m_page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without a place to store the old protection, even though the value
        // is not used here.
        DWORD old = 0;
        VirtualProtect(m_block + m_page, m_page, PAGE_NOACCESS, &old);
        const size_t length = std::strlen(text);
        m_text = m_block + m_page - length - 1;
        std::memcpy(m_text, text, length + 1);
    }
    // MEM_RELEASE needs size 0 and the address VirtualAlloc returned, which is why m_block is kept
    // beside m_text.
    ~GuardedText() { VirtualFree(m_block, 0, MEM_RELEASE); }
    // A copy would hold the same block, and the second destructor would release it again.
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    // A string value referring to the guarded text itself (no copy).
    Value AsValue() const
    {
        Value v;
        // Copied text would no longer end at the closed page, and a read past its end could go
        // unseen. The value must not be used after this object is gone.
        RValue_SetStringConst(&v.value, m_text);
        return v;
    }

private:
    size_t m_page = 0;
    char* m_block = nullptr;
    char* m_text = nullptr;
};

TEST_F(StringBuiltinsTest, EveryStepperStopsAtTheTerminatorOfACutCharacter)
{
    Value recorder = Obj(CScriptRef_CreateNative(&RecordCall, 2, false));
    // The lead bytes F0, E2 or E3, and C3 announce four, three and two bytes, and each text ends
    // before its last character is complete. The brace, the hash sign and the space put the cut
    // directly behind a character that the placeholder, newline and trim built-ins treat
    // specially.
    for (const char* cut : {"ab\xF0", "ab\xE2\x82", "\xC3", "a{\xF0", "#\xE2", " \xE3\x80"}) {
        // Declared before the values that point into it, so it is destroyed after them at the end
        // of each round.
        GuardedText guarded(cut);
        const Value text = guarded.AsValue();
        const std::vector<TextCase> calls = {
            {"string_length", {text}, ""},
            {"string_pos", {Str("z"), text}, ""},
            {"string_pos_ext", {Str("b"), text, Num(2)}, ""},
            {"string_last_pos", {Str("z"), text}, ""},
            {"string_last_pos_ext", {Str("z"), text, Num(99)}, ""},
            {"string_count", {Str("b"), text}, ""},
            {"string_count", {Str(""), text}, ""},
            {"string_replace_all", {text, Str("b"), Str("c")}, ""},
            {"string_split", {text, Str("b")}, ""},
            {"string_split_ext", {text, Array({Str("b"), Str("q")})}, ""},
            {"string_trim", {text}, ""},
            {"string_trim", {text, Array({Str("a")})}, ""},
            {"string_upper", {text}, ""},
            {"string_lower", {text}, ""},
            {"string_letters", {text}, ""},
            {"string_hash_to_newline", {text}, ""},
            {"string_char_at", {text, Num(99)}, ""},
            {"string_ord_at", {text, Num(99)}, ""},
            {"string_copy", {text, Num(1), Num(99)}, ""},
            {"string_delete", {text, Num(1), Num(99)}, ""},
            {"string_insert", {Str("x"), text, Num(99)}, ""},
            {"string", {text, Num(1)}, ""},
            {"string_ext", {text, Array({Num(1)})}, ""},
            {"string_foreach", {text, recorder}, ""},
            {"ord", {text}, ""},
        };
        for (const TextCase& c : calls) {
            // The result does not matter, only that the call returns: a step over the terminator
            // would touch the closed page and end the run with an access violation.
            Value result = CallBuiltin(c.name, c.args);
            (void)result;
        }
        // The cut character counts as one character and copies whole up to the terminator.
        Value copy = CallBuiltin("string_copy", {text, Num(1), Num(99)});
        EXPECT_EQ(copy.Text(), cut);
    }
}

}  // namespace
