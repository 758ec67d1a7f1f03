// The text form: goldens, legacy forms, round trips per kind, and hostile texts that must end cleanly.
#include "DsTestSupport.h"

#include <array>
#include <cstdio>
#include <string>

#include "Files/DS/DsValue.h"
#include "Files/Support/Support_Stream.h"

namespace {

// The hex text of a little-endian record made of int32 and double fields.
class Record {
public:
    // Each append returns the record itself, so one expression can build a whole text, even on a
    // temporary: Record().I(303).I(0).Hex() is fine because Hex returns a string by value before
    // the temporary dies.
    Record& I(int32_t v)
    {
        m_stream.WriteInt32(v);
        return *this;
    }
    Record& D(double v)
    {
        m_stream.WriteDouble(v);
        return *this;
    }
    Record& S(const char* text)
    {
        m_stream.WriteString(text);
        return *this;
    }
    // ToHex hands back a heap text through its argument. It is copied into the string and then
    // released with MEMORY_FREE, and a null result becomes an empty string. The nesting test calls
    // Hex twice on one record and compares lengths, so the conversion has to leave the stream's
    // contents in place.
    std::string Hex()
    {
        char* text = nullptr;
        m_stream.ToHex(&text);
        std::string hex = text != nullptr ? text : "";
        if (text != nullptr) {
            MEMORY_FREE(text);
        }
        return hex;
    }

private:
    CStream m_stream;
};

}  // namespace

using DsTextTest = DsTest;

TEST_F(DsTextTest, WritersProduceTheKnownTexts)
{
    // An empty list is a little-endian version word and a count: 2F010000 is 0x12F, or 303,
    // followed by zero.
    const int32_t list = Create("ds_list_create");
    EXPECT_EQ(Text("ds_list_write", {Num(list)}), "2F01000000000000");
    // After version 303 and count 2 come the entries. Kind 0 carries an 8-byte double, where
    // 000000000000F03F is 1.0. Kind 1 carries a byte length and the bytes without a terminator:
    // length 2, then 61 62 for "ab".
    Call("ds_list_add", {Num(list), Num(1), Str("ab")});
    EXPECT_EQ(Text("ds_list_write", {Num(list)}), "2F0100000200000000000000000000000000F03F01000000020000006162");
    const int32_t map = Create("ds_map_create");
    // A map starts with 93010000, which is 403, and its count, then the key before the value, both
    // in the same kind-plus-payload form as list entries.
    Call("ds_map_add", {Num(map), Str("k"), Num(1)});
    EXPECT_EQ(Text("ds_map_write", {Num(map)}), "930100000100000001000000010000006B00000000000000000000F03F");
    // A grid starts with 5B020000, which is 603, then its two dimensions and the cells. The cell
    // was never set, so the golden also fixes that a new cell is written as the real number 0.
    const int32_t grid = Create("ds_grid_create", {Num(1), Num(1)});
    EXPECT_EQ(Text("ds_grid_write", {Num(grid)}), "5B0200000100000001000000000000000000000000000000");
}

TEST_F(DsTextTest, ReadersAcceptLowercaseLegacyMapsAndEachArrayVersion)
{
    const int32_t list = Create("ds_list_create");
    // The 7 is there so that a size of 0 afterwards must come from the read and not from a list
    // that was empty all along.
    Call("ds_list_add", {Num(list), Num(7)});
    Call("ds_list_read", {Num(list), Str("2f01000000000000")});
    EXPECT_EQ(Real("ds_list_size", {Num(list)}), 0.0);

    const int32_t map = Create("ds_map_create");
    // The legacy form is flags:key:value. Flags 3 makes both sides hex-coded strings, so 6B is "k"
    // and 6162 is "ab". Flags 0 makes both sides doubles with the high byte first:
    // 3FF0000000000000 is 1.0 and 4000000000000000 is 2.0. The size of 1 after the second read
    // shows that "k" was replaced, not added to.
    Call("ds_map_read", {Num(map), Str("3:6B:6162")});
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("k")}), "ab");
    Call("ds_map_read", {Num(map), Str("0:3FF0000000000000:4000000000000000")});
    EXPECT_EQ(Real("ds_map_size", {Num(map)}), 1.0);
    EXPECT_EQ(Real("ds_map_find_value", {Num(map), Num(1)}), 2.0);
    Call("ds_map_read", {Num(map), Str("x")});
    EXPECT_EQ(Real("ds_map_size", {Num(map)}), 0.0) << "a one-character text empties the map";

    // Both versions get the same array bytes: one row of two elements, 1 and 2. Version 301 reads
    // them back as an array holding a row array, while 302 yields the two elements directly. The
    // outer pointer is borrowed from value, so value has to stay alive during the checks.
    for (int32_t version : {301, 302}) {
        const std::string text = Record().I(version).I(1).I(KIND_ARRAY).I(1).I(2).I(0).D(1).I(0).D(2).Hex();
        Call("ds_list_read", {Num(list), Str(text.c_str())});
        Owned value = Call("ds_list_find_value", {Num(list), Num(0)});
        ASSERT_EQ(value.value.Kind(), static_cast<uint32_t>(KIND_ARRAY)) << version;
        RefArray* outer = value.value.arr;
        if (version == 301) {
            ASSERT_EQ(outer->length, 1);
            ASSERT_EQ(outer->elements[0].Kind(), static_cast<uint32_t>(KIND_ARRAY));
            EXPECT_EQ(outer->elements[0].arr->length, 2);
            EXPECT_EQ(outer->elements[0].arr->elements[1].real, 2.0);
        } else {
            ASSERT_EQ(outer->length, 2);
            EXPECT_EQ(outer->elements[1].real, 2.0);
        }
    }
}

TEST_F(DsTextTest, LegacyValuesAreStringsAndMarksAndPointersDoNotTravel)
{
    const int32_t list = Create("ds_list_create");
    // The extra argument 1 asks for the legacy value layout, in which an entry carries a number
    // and a string together. The entry here has kind 0 and the number 5, yet it is the string
    // "five" that comes back.
    Call("ds_list_read", {Num(list), Str(Record().I(301).I(1).I(0).D(5).S("five").Hex().c_str()), Num(1)});
    EXPECT_EQ(Text("ds_list_find_value", {Num(list), Num(0)}), "five");

    const int32_t nested = Create("ds_map_create");
    Call("ds_list_clear", {Num(list)});
    Call("ds_list_add", {Num(list), Num(nested)});
    // The mark belongs to the live list entry and is not part of the text. After the round trip
    // the copy holds the nested map's id as a plain number, so ds_list_is_map answers 0 while the
    // value itself still matches.
    Call("ds_list_mark_as_map", {Num(list), Num(0)});
    const std::string text = Text("ds_list_write", {Num(list)});
    const int32_t copy = Create("ds_list_create");
    Call("ds_list_read", {Num(copy), Str(text.c_str())});
    Owned isMap = Call("ds_list_is_map", {Num(copy), Num(0)});
    EXPECT_EQ(isMap.value.real, 0.0);
    EXPECT_EQ(Real("ds_list_find_value", {Num(copy), Num(0)}), nested);

    // A pointer, and in version 1 an object kind, read back as undefined.
    const struct {
        std::string text;
    } hostile[] = {{Record().I(303).I(1).I(KIND_PTR).I(0x1234).I(0).Hex()},
                   {Record().I(301).I(1).I(KIND_OBJECT).Hex()}};
    for (const auto& h : hostile) {
        Call("ds_list_read", {Num(copy), Str(h.text.c_str())});
        Owned v = Call("ds_list_find_value", {Num(copy), Num(0)});
        EXPECT_EQ(v.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED)) << h.text;
    }
}

TEST_F(DsTextTest, EveryKindRoundTripsThroughItsText)
{
    Owned array = Call("ds_list_create", {});
    RValue nestedArray = RValue_MakeUndefined();
    Script_ReturnNewArray(nestedArray, 0);
    // The nested array mixes integer widths. 1 << 40 does not fit in 32 bits, so a writer or
    // reader that narrowed it would change the text.
    Script_ArrayPush(nestedArray, RValue_MakeInt32(3));
    Script_ArrayPush(nestedArray, RValue_MakeInt64(1ll << 40));
    const RValue values[] = {Num(1.5), Str("text"), RValue_MakeBool(true), RValue_MakeRef(DS_TAG_GRID, 4),
                             Undef(), nestedArray};
    struct KindCase {
        const char* create;
        const char* add;
        const char* write;
        const char* read;
    } kinds[] = {
        {"ds_list_create", "ds_list_add", "ds_list_write", "ds_list_read"},
        {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read"},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read"},
    };
    for (const KindCase& k : kinds) {
        const int32_t a = Create(k.create);
        // The same values serve three structure kinds, so each add is given a copy made with
        // RValue_CopyInit and the originals remain usable for the next round.
        for (const RValue& v : values) {
            RValue copy = RValue_MakeUndefined();
            RValue_CopyInit(&copy, &v);
            Call(k.add, {Num(a), copy});
        }
        // Equality is checked on the texts: write a, read that into a fresh b, write b and
        // compare. This covers kinds, payloads and order in one step. Bytes that the reader and
        // writer misread in the same way would go unnoticed, which is why the goldens above exist
        // as well.
        const std::string text = Text(k.write, {Num(a)});
        const int32_t b = Create(k.create);
        Call(k.read, {Num(b), Str(text.c_str())});
        EXPECT_EQ(Text(k.write, {Num(b)}), text) << k.create;
    }
    const int32_t priority = Create("ds_priority_create");
    Call("ds_priority_add", {Num(priority), Str("a"), Num(2)});
    // Strings are tried on both sides, once as the value and once as the priority, because both
    // are stored as full values.
    Call("ds_priority_add", {Num(priority), Num(9), Str("p")});
    const int32_t map = Create("ds_map_create");
    Call("ds_map_add", {Num(map), Num(3), Str("three")});
    Call("ds_map_add", {Num(map), Str("x"), RValue_MakeInt64(-5)});
    const int32_t grid = Create("ds_grid_create", {Num(3), Num(2)});
    Call("ds_grid_set", {Num(grid), Num(2), Num(1), Str("corner")});
    const struct {
        const char* write;
        const char* read;
        const char* create;
        std::vector<RValue> createArgs;
        int32_t source;
    } others[] = {{"ds_priority_write", "ds_priority_read", "ds_priority_create", {}, priority},
                  {"ds_map_write", "ds_map_read", "ds_map_create", {}, map},
                  {"ds_grid_write", "ds_grid_read", "ds_grid_create", {Num(1), Num(1)}, grid}};
    // The target grid is created 1 by 1 while the source is 3 by 2 with its far corner set, so the
    // texts can match only if the read takes over the dimensions from the text.
    for (const auto& o : others) {
        const std::string text = Text(o.write, {Num(o.source)});
        const int32_t b = Create(o.create, o.createArgs);
        Call(o.read, {Num(b), Str(text.c_str())});
        EXPECT_EQ(Text(o.write, {Num(b)}), text) << o.write;
    }
    RValue_Free(&nestedArray);
}

TEST_F(DsTextTest, QueueTextsKeepTheirConsumedSlotsAndRefuseBadHeadsAndTails)
{
    const int32_t queue = Create("ds_queue_create");
    // One of three entries is taken out before writing, so the head is no longer at slot 0. The
    // copy has to report size 2 and head value 2; the consumed 1 must not come back.
    Call("ds_queue_enqueue", {Num(queue), Num(1), Num(2), Num(3)});
    Call("ds_queue_dequeue", {Num(queue)});
    const std::string text = Text("ds_queue_write", {Num(queue)});
    const int32_t copy = Create("ds_queue_create");
    Call("ds_queue_read", {Num(copy), Str(text.c_str())});
    EXPECT_EQ(Real("ds_queue_size", {Num(copy)}), 2.0);
    EXPECT_EQ(Real("ds_queue_head", {Num(copy)}), 2.0);
    // The header numbers after 203 act as tail, head and slot count. In 1, 2, 4 the tail lies
    // before the head, in 5, 0, 4 it lies beyond the four slots, and in 1, -1, 4 the head is
    // negative. Four complete entries follow in each case, so the header is the one reason to
    // refuse the text.
    for (const auto& header : {std::array<int32_t, 3>{1, 2, 4}, std::array<int32_t, 3>{5, 0, 4},
                               std::array<int32_t, 3>{1, -1, 4}}) {
        Record r;
        r.I(203).I(header[0]).I(header[1]).I(header[2]);
        for (int i = 0; i < 4; ++i) {
            r.I(0).D(i);
        }
        Call("ds_queue_read", {Num(copy), Str(r.Hex().c_str())});
        EXPECT_EQ(Real("ds_queue_size", {Num(copy)}), 0.0) << "refused after the clear";
    }
}

TEST_F(DsTextTest, SelfContainingArraysAreWrittenAsUndefined)
{
    RValue array = RValue_MakeUndefined();
    Script_ReturnNewArray(array, 0);
    Script_ArrayPush(array, RValue_MakeReal(1));
    // The array becomes its own second element. A writer that followed it would never finish, so
    // the expected text has length 2, the real 1, and then a bare undefined kind with no payload
    // where the inner reference stood.
    Script_ArrayPush(array, array);
    const int32_t list = Create("ds_list_create");
    RValue copy = RValue_MakeUndefined();
    RValue_CopyInit(&copy, &array);
    Call("ds_list_add", {Num(list), copy});
    const std::string text = Text("ds_list_write", {Num(list)});
    EXPECT_EQ(text, Record().I(303).I(1).I(KIND_ARRAY).I(2).I(0).D(1).I(KIND_UNDEFINED).Hex());
    RValue_Free(&array);
}

TEST_F(DsTextTest, MutatedTextsNeverReadPastTheirBytesOrAllocateWhatTheyCannotHold)
{
    const int32_t source = Create("ds_list_create");
    RValue nested = RValue_MakeUndefined();
    Script_ReturnNewArray(nested, 0);
    Script_ArrayPush(nested, Str("deep"));
    Call("ds_list_add", {Num(source), Num(1), Str("two"), nested, RValue_MakeInt64(4)});
    const std::string list = Text("ds_list_write", {Num(source)});
    const int32_t grid = Create("ds_grid_create", {Num(2), Num(2)});
    const std::string gridText = Text("ds_grid_write", {Num(grid)});
    const int32_t target = Create("ds_list_create");
    const int32_t gridTarget = Create("ds_grid_create", {Num(1), Num(1)});
    // Every truncation, and every 4-byte word replaced by hostile counts.
    for (const std::string* text : {&list, &gridText}) {
        const bool isGrid = text == &gridText;
        // The cut runs up to and including the full size, so the last pass reads the intact text,
        // and odd cuts leave half a byte at the end. Nothing is asserted inside these loops; the
        // test passes when the calls return.
        for (size_t cut = 0; cut <= text->size(); ++cut) {
            Call(isGrid ? "ds_grid_read" : "ds_list_read",
                 {Num(isGrid ? gridTarget : target), Str(text->substr(0, cut).c_str())});
        }
        // Starting at digit 8 keeps the version word, so the reader gets past it. The step of 2
        // digits is one byte, which also hits unaligned positions. In little-endian order the
        // replacements are 2147483647, -1, -2147483648 and 4096, and since they are 8 digits long
        // the text keeps its length.
        for (size_t word = 8; word + 8 <= text->size(); word += 2) {
            for (const char* hostile : {"FFFFFF7F", "FFFFFFFF", "00000080", "00100000"}) {
                std::string mutated = *text;
                mutated.replace(word, 8, hostile);
                Call(isGrid ? "ds_grid_read" : "ds_list_read", {Num(isGrid ? gridTarget : target), Str(mutated.c_str())});
            }
        }
    }
    // Deep nesting is read and written without native recursion.
    Record deep;
    deep.I(303).I(1);
    const int kDepth = 20000;
    for (int i = 0; i < kDepth; ++i) {
        deep.I(KIND_ARRAY).I(1);
    }
    // The innermost value sits under 20000 one-element arrays. Size 1 shows that the read was
    // accepted, and equal text lengths show that no level was lost on the way back out.
    deep.I(0).D(42);
    Call("ds_list_read", {Num(target), Str(deep.Hex().c_str())});
    EXPECT_EQ(Real("ds_list_size", {Num(target)}), 1.0);
    EXPECT_EQ(Text("ds_list_write", {Num(target)}).size(), deep.Hex().size());
    // Counts larger than the bytes left fail the read instead of allocating.
    Call("ds_list_read", {Num(target), Str(Record().I(303).I(0x7FFFFFF).Hex().c_str())});
    EXPECT_EQ(Real("ds_list_size", {Num(target)}), 0.0);
    // The mutated texts may have resized this grid, so its width is measured here instead of
    // assumed to be 1. The refused header asks for 65536 by 65536 cells, which is 2^32 and would
    // wrap to 0 in 32-bit arithmetic. Unlike a refused list text, which leaves the list empty, it
    // must leave the grid as it was.
    const double widthBefore = Real("ds_grid_width", {Num(gridTarget)});
    Call("ds_grid_read", {Num(gridTarget), Str(Record().I(603).I(65536).I(65536).Hex().c_str())});
    EXPECT_EQ(Real("ds_grid_width", {Num(gridTarget)}), widthBefore) << "a refused grid text changes nothing";
}

TEST_F(DsTextTest, LegacyMapFieldsStayInsideTheirDigits)
{
    const int32_t map = Create("ds_map_create");
    const struct {
        const char* text;
        double key;
        double value;
    } numbers[] = {
        {"0:3FF00:4000000000000000", 1.0, 2.0},                      // an odd digit is dropped
        {"0:3FF00000000000000000000000:4000000000000000", 1.0, 2.0},  // digits past 8 bytes are ignored
        {"0:3FF0000000000000:40", 1.0, 2.0},                          // short fields fill the high bytes
    };
    // Digits pair up into bytes from the high end and missing bytes are zero. 3FF00 gives 3F and
    // F0 with the last 0 dropped, which is 1.0, and a lone 40 gives 4000000000000000, which is
    // 2.0.
    for (const auto& n : numbers) {
        Call("ds_map_read", {Num(map), Str(n.text)});
        EXPECT_EQ(Real("ds_map_find_value", {Num(map), Num(n.key)}), n.value) << n.text;
    }
    // Entries follow one another; a trailing separator, a cut entry and stray flags end cleanly.
    Call("ds_map_read", {Num(map), Str("1:61:3FF0000000000000,3:62:6364,")});
    // Flags 1 marks just the key as a string, so 61 is "a" and its value is the double 1.0. The
    // second entry has flags 3 and gives "b" and "cd".
    EXPECT_EQ(Real("ds_map_find_value", {Num(map), Str("a")}), 1.0);
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("b")}), "cd");
    // These cover missing fields, digits that are not hex, surplus fields and empty ones. No
    // result is fixed for them; the calls only have to return.
    for (const char* ragged : {"3:", "3:6", "3:61", "3:61:", "9:ZZ:ZZ", "3:61:62:63:64", ":::::"}) {
        Call("ds_map_read", {Num(map), Str(ragged)});
    }
}
