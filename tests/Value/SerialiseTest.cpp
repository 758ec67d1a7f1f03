// Value serialisation: round trips of every kind, the byte layout, and refusal of truncated and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Value/ValueCompare.h"
#include "Files/Code/Value/ValueSerialise.h"
#include "Platform/MemoryManager.h"
#include "Harness/ScriptErrorCapture.h"
#include "ValueTestSupport.h"

using namespace value_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kDsMapTag = 0x02000002;

// A growing buffer with byte alignment, as the save code makes them.
struct SaveBuffer {
    Buffer_Standard buffer{0, buffer_grow, 1};

    // Only the bytes written so far are copied, because the block may be larger than usedSize.
    std::vector<uint8_t> Bytes() const { return {buffer.data, buffer.data + buffer.usedSize}; }
};

// A fixed buffer over a copy of some bytes, positioned at its start.
struct ReadBuffer {
    explicit ReadBuffer(const std::vector<uint8_t>& bytes, int alignment = 1)
        : buffer(static_cast<int>(bytes.size()), buffer_fixed, alignment)
    {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes. The truncation test passes an empty stream when its cut is 0.
        if (!bytes.empty()) {
            std::memcpy(buffer.data, bytes.data(), bytes.size());
        }
    }
    Buffer_Standard buffer;
};

// The stream is made with byte alignment, so it has no padding and can be compared with a literal
// list of bytes.
std::vector<uint8_t> Serialised(const RValue& v)
{
    SaveBuffer save;
    EXPECT_TRUE(RValue_Serialise(&save.buffer, &v));
    return save.Bytes();
}

// Deep equality of restored values: same kind word and payload meaning.
void ExpectSameValue(const RValue& expected, const RValue& actual, const std::string& where)
{
    // A wrong kind ends this call at once, since the switch below picks the payload member by the
    // expected kind.
    ASSERT_EQ(actual.kind, expected.kind) << where;
    switch (expected.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // NaN differs from itself, so this test detects it, and the restored value must then be
        // NaN too.
        if (expected.real != expected.real) {
            EXPECT_NE(actual.real, actual.real) << where;
        } else {
            EXPECT_EQ(actual.real, expected.real) << where;
        }
        break;
    case KIND_STRING:
        EXPECT_EQ(Text(actual), Text(expected)) << where;
        break;
    case KIND_ARRAY:
        ASSERT_NE(actual.arr, nullptr) << where;
        ASSERT_EQ(actual.arr->length, expected.arr->length) << where;
        for (int32_t i = 0; i < expected.arr->length; ++i) {
            // The path grows with each level, so a failure deep inside is reported with a suffix
            // such as [1][0].
            ExpectSameValue(expected.arr->elements[i], actual.arr->elements[i], where + "[" + std::to_string(i) + "]");
        }
        break;
    case KIND_INT32:
        // Only the 32-bit member counts for this kind; the rest of the payload is not compared.
        EXPECT_EQ(actual.i32, expected.i32) << where;
        break;
    default:
        // This covers int64 and reference values, and also undefined, null and unset, whose 64
        // payload bits have to match as well.
        EXPECT_EQ(actual.i64, expected.i64) << where;
        break;
    }
}

struct RoundTripCase {
    const char* name;
    // A function rather than a finished value, so the static table holds no strings or arrays and
    // each test makes and releases its own.
    RValue (*make)();
};

const RoundTripCase kRoundTrips[] = {
    {"Number", [] { return RValue_MakeReal(-1234.5678); }},
    {"NaN", [] { return RValue_MakeReal(kNaN); }},
    {"Bool", [] { return RValue_MakeBool(true); }},
    {"String", [] { return String("h\xC3\xA9llo"); }},
    {"EmptyString", [] { return String(""); }},
    {"Int32", [] { return RValue_MakeInt32(std::numeric_limits<int32_t>::min()); }},
    {"Int64", [] { return RValue_MakeInt64(std::numeric_limits<int64_t>::min() + 1); }},
    {"Ref", [] { return RValue_MakeRef(kDsMapTag, 77); }},
    {"Undefined", [] { return RValue_MakeUndefined(); }},
    {"Null", [] { return RValue_MakeNull(); }},
    {"Unset", [] { return RValue_MakeUnset(); }},
    {"EmptyArray", [] { return Array({}); }},
    {"ArrayOfTwoStrings",
     [] {
         RValue a = String("one");
         RValue b = String("two");
         RValue array = Array({a, b});
         // The array holds references of its own, so the two local ones have to go or the strings
         // would never be freed.
         Release(&a);
         Release(&b);
         return array;
     }},
    {"NestedArrays",
     [] {
         RValue leaf = Array({RValue_MakeInt32(3), RValue_MakeReal(0.25)});
         RValue middle = Array({leaf, RValue_MakeInt64(9), Array({})});
         // The leaf sits both here and inside middle. Sharing the same array twice is not a cycle,
         // so both places must come back in full.
         RValue top = Array({RValue_MakeBool(false), middle, leaf});
         Release(&leaf);
         Release(&middle);
         return top;
     }},
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ComesBackEqual)
{
    RValue original = GetParam().make();
    // Alignment may put padding between the fields. Writer and reader use the same buffer here, so
    // they have to agree on where the padding lies.
    for (int alignment : {1, 4, 8}) {
        Buffer_Standard buffer(0, buffer_grow, alignment);
        ASSERT_TRUE(RValue_Serialise(&buffer, &original));
        // Writing leaves the position at the end, so without this seek the reader would start
        // where the data stops.
        buffer.Seek(BUFFER_SEEK_START, 0);
        RValue restored = RValue_MakeUndefined();
        ASSERT_TRUE(RValue_Deserialise(&buffer, &restored)) << alignment;
        ExpectSameValue(original, restored, "alignment " + std::to_string(alignment));
        // The reader must end exactly where the writer stopped; bytes left over would mean that
        // the two disagree on the layout.
        EXPECT_EQ(buffer.position, buffer.usedSize);
        Release(&restored);
    }
    Release(&original);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EveryKind, RoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(SerialiseLayout, KindWordThenPayloadInTheBufferTypes)
{
    RValue text = String("ab");
    RValue array = Array({RValue_MakeInt32(-2), text});
    // Numbers are little-endian: -2 as a 32-bit integer is 0xFFFFFFFE and appears as FE FF FF FF.
    // Elements follow the length directly, each with its own kind word, and a string ends with a
    // zero byte.
    const std::vector<uint8_t> expected = {
        2, 0, 0, 0,                  // kind array (u32)
        2, 0, 0, 0,                  // length (s32)
        7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,  // int32 -2
        1, 0, 0, 0, 'a', 'b', 0,     // string "ab"
    };
    EXPECT_EQ(Serialised(array), expected);
    // Kind 0 takes four bytes and the double eight: 1.0 is 0x3FF0000000000000, stored with its
    // lowest byte first.
    const std::vector<uint8_t> number = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(Serialised(RValue_MakeReal(1.0)), number);
    Release(&text);
    Release(&array);
}

TEST(SerialiseLayout, AnArrayInsideItselfIsWrittenAsUndefinedSoTheStreamEnds)
{
    RValue array = Array({RValue_MakeReal(1)});
    // Element 1 now refers to the array that contains it, so a writer that simply followed
    // elements would never finish.
    RValue_SetIndexed(&array, &array, nullptr, 1);
    std::vector<uint8_t> bytes = Serialised(array);
    ReadBuffer read(bytes);
    RValue restored = RValue_MakeUndefined();
    ASSERT_TRUE(RValue_Deserialise(&read.buffer, &restored));
    ASSERT_EQ(restored.Kind(), KIND_ARRAY);
    // The outer array keeps both elements; only the inner occurrence is replaced.
    ASSERT_EQ(restored.arr->length, 2);
    EXPECT_EQ(restored.arr->elements[1].Kind(), KIND_UNDEFINED);
    Release(&restored);
    Release(&array);
}

// Values a file cannot be trusted with come back as undefined; an object is written without its
// target and comes back as the null object value.
TEST(SerialiseRestore, PointersAndUnknownKindsComeBackUndefinedObjectsAsNullObjects)
{
    int target = 0;
    RValue pointer = RValue_MakePtr(&target);
    RValue object = Struct();
    RValue array = Array({pointer, object, RValue_MakeReal(4)});
    std::vector<uint8_t> bytes = Serialised(array);
    ReadBuffer read(bytes);
    RValue restored = RValue_MakeUndefined();
    ASSERT_TRUE(RValue_Deserialise(&read.buffer, &restored));
    ASSERT_EQ(restored.arr->length, 3);
    EXPECT_EQ(restored.arr->elements[0].kind, static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(restored.arr->elements[1].kind, static_cast<uint32_t>(KIND_OBJECT));
    // The kind survives but the target does not, so code that uses restored values has to expect
    // an object value with a null pointer.
    EXPECT_EQ(restored.arr->elements[1].obj, nullptr);
    EXPECT_EQ(restored.arr->elements[2].real, 4.0);
    Release(&restored);
    Release(&array);

    // An accessor kind and a kind above 15 carry nothing and become undefined.
    for (uint32_t kind : {11u, 40u}) {
        // The stream ends right after the kind word, so the call can only succeed if it reads no
        // payload for these kinds.
        const std::vector<uint8_t> stream = {static_cast<uint8_t>(kind), 0, 0, 0};
        ReadBuffer hostile(stream);
        // Starting as a number shows that the undefined result was written by the call.
        RValue v = RValue_MakeReal(1);
        EXPECT_TRUE(RValue_Deserialise(&hostile.buffer, &v));
        EXPECT_EQ(v.kind, static_cast<uint32_t>(KIND_UNDEFINED)) << kind;
    }
}

TEST(SerialiseRestore, EveryTruncationFailsCleanly)
{
    RValue text = String("truncate me");
    RValue inner = Array({RValue_MakeInt64(5), text});
    RValue array = Array({RValue_MakeReal(1.5), inner, RValue_MakeRef(kDsMapTag, 2)});
    std::vector<uint8_t> bytes = Serialised(array);
    // The cuts run from 0 to one byte short of the full stream, so they fall inside kind words,
    // lengths, payloads and text alike.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        ReadBuffer read(part);
        // The target starts with a string, so a failed restore has to replace the old value with
        // undefined and not leave it or a half-built array behind.
        RValue restored = String("old");
        EXPECT_FALSE(RValue_Deserialise(&read.buffer, &restored)) << cut;
        EXPECT_EQ(restored.kind, static_cast<uint32_t>(KIND_UNDEFINED)) << cut;
    }
    Release(&text);
    Release(&inner);
    Release(&array);
}

TEST(SerialiseRestore, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating)
{
    uint64_t before = MemoryManager::GetStatistics().bytes;
    // Each stream starts with a kind word, 2 for an array or 1 for a string. An array's signed
    // count follows: HugeCount claims 2147483647 elements and NegativeCount claims -1. The count
    // has to be compared with the bytes left before memory is taken for it.
    struct {
        const char* name;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"HugeCount", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"NegativeCount", {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Two elements need at least eight more bytes; only seven follow.
        {"CountJustTooLarge", {2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0}},
        // The outer array promises 3 elements; the first one claims 2 more, 5 in all, but only 16 bytes follow.
        {"NestedPromisesTooMany",
         {2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0}},
        {"StringWithoutBytes", {1, 0, 0, 0}},
        {"StringWithoutTerminator", {1, 0, 0, 0, 'a', 'b'}},
    };
    for (auto& c : cases) {
        ReadBuffer read(c.stream);
        // A number goes in, so the undefined value expected after the failure must have been set
        // by the call.
        RValue restored = RValue_MakeReal(1);
        EXPECT_FALSE(RValue_Deserialise(&read.buffer, &restored)) << c.name;
        EXPECT_EQ(restored.kind, static_cast<uint32_t>(KIND_UNDEFINED)) << c.name;
    }
    // Nothing near the claimed sizes was ever taken from the memory manager.
    EXPECT_LT(MemoryManager::GetStatistics().bytes, before + (1u << 20));
}

TEST(SerialiseRestore, DeepNestingNeedsNoDeepRecursion)
{
    // Arrays nested 100000 deep: [[[ ... [] ... ]]].
    constexpr int kDepth = 100000;
    std::vector<uint8_t> stream;
    for (int i = 0; i < kDepth; ++i) {
        // One level is an array kind word and a length of 1, eight bytes in all; its single
        // element is the next level.
        const uint8_t level[] = {2, 0, 0, 0, 1, 0, 0, 0};
        stream.insert(stream.end(), level, level + sizeof(level));
    }
    // The innermost array has length 0, which ends the chain. The whole stream is 100001 * 8 =
    // 800008 bytes.
    const uint8_t last[] = {2, 0, 0, 0, 0, 0, 0, 0};
    stream.insert(stream.end(), last, last + sizeof(last));
    ReadBuffer read(stream);
    RValue restored = RValue_MakeUndefined();
    ASSERT_TRUE(RValue_Deserialise(&read.buffer, &restored));
    SaveBuffer save;
    EXPECT_TRUE(RValue_Serialise(&save.buffer, &restored));
    // Writing the restored value again must give the same bytes, which checks the depth of the
    // writer and the reader together.
    EXPECT_EQ(save.Bytes(), stream);
    Release(&restored);
}

TEST(SerialiseWrite, AFullFixedBufferIsReported)
{
    RValue text = String("does not fit");
    // The string needs 4 bytes for the kind word and 13 for the text with its terminator, 17 in
    // all, against a fixed size of 8.
    Buffer_Standard small(8, buffer_fixed, 1);
    EXPECT_FALSE(RValue_Serialise(&small, &text));
    Release(&text);
}

}  // namespace
