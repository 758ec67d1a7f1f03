// The buffer object: alignment, growth, wrapping, typed writes and reads, seeking, peeking and half floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Buffer/HalfFloat.h"
#include "Files/Code/Value/RefString.h"
#include "Platform/MemoryManager.h"

namespace {

RValue Number(double d)
{
    return RValue_MakeReal(d);
}

// Wraps the number as a real, so each typed write below starts from a double and does its own
// conversion. Returns the status of the write.
int WriteNumber(IBuffer& buffer, int type, double d)
{
    RValue v = Number(d);
    return buffer.Write(type, &v);
}

TEST(BufferAlignment, RequestsKeepNineBitsRoundedUpToAPowerOfTwo)
{
    // The request is cut to its low nine bits and then rounded up. 600 leaves 88 and gives 128,
    // while 512 and 1024 leave 0 and give 1. 300 and 511 round up to 512, the largest result there
    // is.
    const int requests[] = {0, 1, 2, 3, 4, 300, 511, 512, 600, 1024};
    const uint32_t alignments[] = {1, 1, 2, 4, 4, 512, 512, 1, 128, 1};
    for (size_t i = 0; i < std::size(requests); ++i) {
        EXPECT_EQ(Buffer_Alignment(requests[i]), alignments[i]) << requests[i];
        Buffer_Standard buffer(8, buffer_fixed, requests[i]);
        EXPECT_EQ(buffer.alignment, alignments[i]);
        // The alignment holds for the address of the memory itself, not just for offsets within
        // it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data) % alignments[i], 0u);
    }
}

TEST(BufferWrite, AnEmptyGrowBufferTakesFourBytesThenDoubles)
{
    // Doubling a size of 0 would never get anywhere, so the first growth goes to 4. Four bytes
    // fill that, the fifth doubles it to 8, and the bytes not yet written are zero.
    Buffer_Standard buffer(0, buffer_grow, 1);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U8, 1), BUFFER_OK);
    EXPECT_EQ(buffer.size, 4u);
    for (int i = 0; i < 3; ++i) {
        WriteNumber(buffer, BUFFER_TYPE_U8, 2 + i);
    }
    EXPECT_EQ(buffer.size, 4u);
    WriteNumber(buffer, BUFFER_TYPE_U8, 5);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.usedSize, 5u);
    const uint8_t expected[] = {1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buffer.data, expected, sizeof(expected)), 0);
}

TEST(BufferWrite, ValuesAreAlignedInAFixedBufferAndItsEndIsReported)
{
    Buffer_Standard buffer(16, buffer_fixed, 4);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U8, 0xAB), BUFFER_OK);
    // The byte leaves the position at 1, and the alignment of 4 moves the next value to 4. Bytes 1
    // to 3 stay zero but count as used, and the value is stored low byte first.
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U32, 0x01020304), BUFFER_OK);
    EXPECT_EQ(buffer.position, 8u);
    EXPECT_EQ(buffer.usedSize, 8u);
    const uint8_t expected[] = {0xAB, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(buffer.data, expected, sizeof(expected)), 0);
    // This fills bytes 8 to 15. From then on the position is 16, the end, and even type 14 is
    // answered with the lack of room.
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_F64, 1), BUFFER_OK);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U8, 1), BUFFER_NO_ROOM);
    EXPECT_EQ(WriteNumber(buffer, 14, 1), BUFFER_NO_ROOM);
    // An 8-byte value at 12 would end at 20, so nothing is written. Type 0 is then an error of its
    // own kind, as there is still room at 12.
    buffer.Seek(BUFFER_SEEK_START, 12);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_F64, 1), BUFFER_NO_ROOM);
    EXPECT_EQ(WriteNumber(buffer, 0, 1), BUFFER_ERROR);
    EXPECT_EQ(buffer.usedSize, 16u);
}

TEST(BufferWrite, AWrapBufferSplitsValuesOverItsEndAndKeepsThePhase)
{
    // The third value starts at 8 and has room for two bytes there; the other two go to 0 and 1.
    Buffer_Standard buffer(10, buffer_wrap, 4);
    for (double value : {0x11111111, 0x22222222, 0x44434241}) {
        EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U32, value), BUFFER_OK);
    }
    EXPECT_EQ(buffer.data[8], 0x41);
    EXPECT_EQ(buffer.data[9], 0x42);
    EXPECT_EQ(buffer.data[0], 0x43);
    EXPECT_EQ(buffer.data[1], 0x44);
    EXPECT_EQ(buffer.position, 2u);
    // The phase carries the alignment over the end. After 12 bytes the position is 2, and 2 plus
    // the phase 2 is 4, a multiple of the alignment, so the next value starts at 2 without a gap.
    // Aligning the bare position would skip to 4.
    EXPECT_EQ(buffer.wrapPhase, 2u);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U32, 0x55555555), BUFFER_OK);
    EXPECT_EQ(buffer.data[2], 0x55);
    EXPECT_EQ(buffer.position, 6u);
    EXPECT_EQ(buffer.usedSize, 10u);
}

TEST(BufferWrite, GrowthBeyondTheLargestSizeIsRefusedWithoutWriting)
{
    Buffer_Standard buffer(4, buffer_grow, 1);
    // Seeking far past the end is allowed and allocates nothing. The one byte would then need a
    // size of 0x80000000, which is refused with BUFFER_ERROR, not BUFFER_NO_ROOM, and leaves the
    // buffer as it was.
    buffer.Seek(BUFFER_SEEK_START, 0x7FFFFFFF);
    EXPECT_EQ(WriteNumber(buffer, BUFFER_TYPE_U8, 1), BUFFER_ERROR);
    EXPECT_EQ(buffer.size, 4u);
    uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(buffer.WriteArray(BUFFER_TYPE_U8, bytes, 2), BUFFER_ERROR);
    EXPECT_EQ(buffer.size, 4u);
}

// Each type written and read back: what the reader gives for what was written.
struct TypeCase {
    const char* name;
    int type;
    double written;
    // The kind of value that the reader makes, which depends on the type and not on the number
    // written.
    uint32_t kind;
    double read;
};

// Integers keep their low bits: 300 - 256 = 44 and 70000 - 65536 = 4464. U32 comes back as an
// int64 because 4294967295 doesn't fit an int32. Fractions are cut towards zero, so -7.9 gives -7,
// and any nonzero bool is stored as 1.
const TypeCase kTypeCases[] = {
    {"U8LowBits", BUFFER_TYPE_U8, 300, KIND_INT32, 44},
    {"S8", BUFFER_TYPE_S8, -1, KIND_INT32, -1},
    {"U16LowBits", BUFFER_TYPE_U16, 70000, KIND_INT32, 4464},
    {"S16", BUFFER_TYPE_S16, -2, KIND_INT32, -2},
    {"U32FromNegative", BUFFER_TYPE_U32, -1, KIND_INT64, 4294967295.0},
    {"S32Truncates", BUFFER_TYPE_S32, -7.9, KIND_INT32, -7},
    {"F16", BUFFER_TYPE_F16, 1.5, KIND_NUMBER, 1.5},
    {"F32Rounds", BUFFER_TYPE_F32, 0.1, KIND_NUMBER, static_cast<double>(0.1f)},
    {"F64", BUFFER_TYPE_F64, 0.1, KIND_NUMBER, 0.1},
    {"Bool", BUFFER_TYPE_BOOL, 2, KIND_INT32, 1},
    {"U64", BUFFER_TYPE_U64, 1099511627776.0, KIND_INT64, 1099511627776.0},
};

class BufferTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(BufferTypeTest, ReadsBackAsTheTypesValueKind)
{
    const TypeCase& c = GetParam();
    Buffer_Standard buffer(16, buffer_fixed, 1);
    ASSERT_EQ(WriteNumber(buffer, c.type, c.written), BUFFER_OK);
    // With alignment 1 and a start at 0, the position after the write is just the size of the
    // type.
    EXPECT_EQ(buffer.position, static_cast<uint32_t>(Buffer_SizeOfType(c.type)));
    buffer.Seek(BUFFER_SEEK_START, 0);
    RValue result = RValue_MakeUndefined();
    ASSERT_EQ(buffer.Read(c.type, &result), BUFFER_OK);
    ASSERT_EQ(result.Kind(), c.kind);
    // The number has to be taken from the field that the kind names; the other fields would show
    // the same bits as something else.
    double value = c.kind == KIND_NUMBER ? result.real : (c.kind == KIND_INT64 ? result.i64 : result.i32);
    EXPECT_EQ(value, c.read);
    RValue peeked = RValue_MakeUndefined();
    buffer.Peek(0, c.type, &peeked);
    EXPECT_EQ(peeked.kind, result.kind);
    // Compares the bits of the payload, for reals too, so peek and read must agree exactly.
    EXPECT_EQ(peeked.i64, result.i64);
}

// The name field becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryFixedType, BufferTypeTest, testing::ValuesIn(kTypeCases),
                         [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST(BufferRead, ReadingPastTheEndFailsWithMinusThreeAndKeepsTheAlignedPosition)
{
    Buffer_Standard buffer(10, buffer_fixed, 2);
    buffer.Seek(BUFFER_SEEK_START, 8);
    RValue result = RValue_MakeUndefined();
    // Four bytes from 8 would end at 12 in a buffer of 10. The result is then the number -3, and
    // the position doesn't move on. An unknown type is an error as well, but its result is 0.
    EXPECT_EQ(buffer.Read(BUFFER_TYPE_U32, &result), BUFFER_ERROR);
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, -3.0);
    EXPECT_EQ(buffer.position, 8u);
    EXPECT_EQ(buffer.Read(99, &result), BUFFER_ERROR);
    EXPECT_EQ(result.real, 0.0);
}

TEST(BufferRead, TextsStopAtTheFirstZeroOrTheEnd)
{
    Buffer_Standard buffer(8, buffer_fixed, 1);
    // Copies eight bytes without the literal's own terminator, so the second text ends at the end
    // of the buffer and not at a zero.
    std::memcpy(buffer.data, "ab\0cdefg", 8);
    RValue result = RValue_MakeUndefined();
    ASSERT_EQ(buffer.Read(BUFFER_TYPE_STRING, &result), BUFFER_OK);
    EXPECT_STREQ(RValue_StringText(&result), "ab");
    EXPECT_EQ(buffer.position, 3u);
    ASSERT_EQ(buffer.Read(BUFFER_TYPE_TEXT, &result), BUFFER_OK);
    EXPECT_STREQ(RValue_StringText(&result), "cdefg");
    // The position moves by the length plus one even when no zero was there: 3 + 5 + 1 = 9, one
    // past the size. The next read must cope with such a position and fail.
    EXPECT_EQ(buffer.position, 9u);
    EXPECT_EQ(buffer.Read(BUFFER_TYPE_U8, &result), BUFFER_ERROR);
    RValue_FreeIfOwning(&result);
}

TEST(BufferStrings, WriteStringAndReadStringGoThroughTheScratchValue)
{
    Buffer_Standard buffer(0, buffer_grow, 1);
    EXPECT_EQ(buffer.WriteString("hey"), BUFFER_OK);
    // A null text is accepted and leaves the two bytes 4 and 0, which read back as a text of one
    // character.
    EXPECT_EQ(buffer.WriteString(nullptr), BUFFER_OK);
    const uint8_t expected[] = {'h', 'e', 'y', 0, 4, 0};
    ASSERT_EQ(buffer.usedSize, sizeof(expected));
    EXPECT_EQ(std::memcmp(buffer.data, expected, sizeof(expected)), 0);
    // The scratch value is given up after each write and holds no text between calls.
    EXPECT_EQ(buffer.scratch.Kind(), KIND_UNDEFINED);
    buffer.Seek(BUFFER_SEEK_START, 0);
    // The text belongs to the caller, who frees it with MEMORY_FREE. At the end of the buffer
    // there is no text, and null comes back.
    char* text = buffer.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hey");
    MEMORY_FREE(text);
    text = buffer.ReadString();
    EXPECT_STREQ(text, "\x04");
    MEMORY_FREE(text);
    buffer.Seek(BUFFER_SEEK_END, 0);
    EXPECT_EQ(buffer.ReadString(), nullptr);
}

TEST(BufferSeek, BasesAndWrapping)
{
    Buffer_Standard wrap(10, buffer_wrap, 1);
    wrap.Seek(BUFFER_SEEK_START, 1);
    // A wrap buffer takes the position round the ring in both directions: 1 - 3 = -2 gives 8, 8 +
    // 25 = 33 gives 3, and a huge negative step still ends within 0 to 9.
    EXPECT_EQ(wrap.Seek(BUFFER_SEEK_RELATIVE, -3), 8);
    EXPECT_EQ(wrap.Seek(BUFFER_SEEK_RELATIVE, 25), 3);
    EXPECT_EQ(wrap.Seek(BUFFER_SEEK_RELATIVE, -2000000000), 3);
    Buffer_Standard fixed(10, buffer_fixed, 1);
    // The offset from the end counts backwards, so 3 means 10 - 3 = 7. Positions below 0 become 0,
    // but there is no upper limit: 50 stays 50 in a buffer of 10. An unknown base leaves the
    // position alone.
    EXPECT_EQ(fixed.Seek(BUFFER_SEEK_END, 3), 7);
    EXPECT_EQ(fixed.Seek(BUFFER_SEEK_END, 30), 0);
    EXPECT_EQ(fixed.Seek(BUFFER_SEEK_RELATIVE, -5), 0);
    EXPECT_EQ(fixed.Seek(BUFFER_SEEK_START, -5), 0);
    EXPECT_EQ(fixed.Seek(BUFFER_SEEK_RELATIVE, 50), 50);
    EXPECT_EQ(fixed.Seek(7, 1), 50);
}

TEST(BufferPeekPoke, WorkAtOffsetsWithoutMovingThePosition)
{
    Buffer_Standard buffer(8, buffer_fixed, 4);
    RValue value = Number(0x0102);
    // Offset 1 is used as given, although the alignment is 4. The used size rises to the end of
    // the value, 1 + 2 = 3.
    buffer.Poke(1, BUFFER_TYPE_U16, &value);
    EXPECT_EQ(buffer.data[1], 0x02);
    EXPECT_EQ(buffer.data[2], 0x01);
    EXPECT_EQ(buffer.usedSize, 3u);
    buffer.Poke(7, BUFFER_TYPE_U16, &value);  // would pass the end
    EXPECT_EQ(buffer.data[7], 0);
    EXPECT_EQ(buffer.position, 0u);

    // 77 is a mark: a peek outside the buffer must leave the result untouched. A string at the
    // very end is different and gives an empty text, and an unknown type gives 0.
    RValue result = Number(77);
    buffer.Peek(-1, BUFFER_TYPE_U8, &result);
    EXPECT_EQ(result.real, 77.0);
    buffer.Peek(7, BUFFER_TYPE_U16, &result);
    EXPECT_EQ(result.real, 77.0);
    buffer.Peek(1, BUFFER_TYPE_U16, &result);
    EXPECT_EQ(result.i32, 0x0102);
    buffer.Peek(8, BUFFER_TYPE_STRING, &result);
    EXPECT_STREQ(RValue_StringText(&result), "");
    buffer.Peek(0, 50, &result);
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, 0.0);

    Buffer_Standard wrap(4, buffer_wrap, 1);
    RValue word = Number(0x44332211);
    // The bytes 11 and 22 go to 2 and 3, and 33 and 44 go on at 0 and 1.
    wrap.Poke(6, BUFFER_TYPE_U32, &word);  // offset 6 is 2 in a 4-byte ring
    const uint8_t ring[] = {0x33, 0x44, 0x11, 0x22};
    EXPECT_EQ(std::memcmp(wrap.data, ring, 4), 0);
    wrap.Peek(2, BUFFER_TYPE_U32, &result);
    EXPECT_EQ(result.i64, 0x44332211);
}

// The buffer as the script core's value stream: a peek sees what the next read gets, wherever the
// alignment or the ring puts it, and leaves the position alone.
TEST(BufferValueStream, PeekWordSeesTheNextReadWithoutMoving)
{
    struct Case {
        const char* name;
        int kind;
        int alignment;
        uint32_t position;
        bool found;
    };
    const Case cases[] = {
        {"aligned past the position", buffer_fixed, 4, 1, true},
        {"split over the ring's end", buffer_wrap, 1, 8, true},
        {"too few bytes left", buffer_fixed, 1, 7, false},
    };
    for (const Case& c : cases) {
        Buffer_Standard buffer(10, c.kind, c.alignment);
        for (uint32_t i = 0; i < buffer.size; ++i) {
            // Each byte tells its own offset. The aligned case reads offsets 4 to 7, the word
            // 0x17161514, and the ring case 8, 9, 0 and 1, the word 0x11101918.
            buffer.data[i] = static_cast<uint8_t>(0x10 + i);
        }
        buffer.position = c.position;
        ValueStream& stream = buffer;
        uint32_t word = 0;
        ASSERT_EQ(stream.PeekWord(&word), c.found) << c.name;
        // The read below starts from the same position, so the two words can be compared only if
        // the peek didn't move it.
        EXPECT_EQ(buffer.position, c.position) << c.name;
        RValue read = RValue_MakeUndefined();
        ASSERT_EQ(stream.ReadField(BUFFER_TYPE_U32, &read), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(static_cast<uint32_t>(read.i64), word) << c.name;
        }
    }
}

TEST(BufferValueStream, AStringFieldWithoutItsTerminatorIsNotWhole)
{
    Buffer_Standard buffer(4, buffer_fixed, 1);
    std::memcpy(buffer.data, "ab\0c", 4);
    ValueStream& stream = buffer;
    RValue text = RValue_MakeUndefined();
    ASSERT_TRUE(stream.ReadField(BUFFER_TYPE_STRING, &text));
    EXPECT_STREQ(RValue_StringText(&text), "ab");
    // The buffer reads the rest as the text; the stream refuses it, and the text is still the caller's.
    EXPECT_FALSE(stream.ReadField(BUFFER_TYPE_STRING, &text));
    EXPECT_STREQ(RValue_StringText(&text), "c");
    // Freed after the refused read too, since that one also left a text in the value.
    RValue_FreeIfOwning(&text);
}

TEST(BufferWriteArray, OnlyBytesAndGrowthToAtLeastDouble)
{
    Buffer_Standard buffer(4, buffer_grow, 8);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Refused by type before anything is written or moved; the 9 written next still lands at 0.
    EXPECT_EQ(buffer.WriteArray(BUFFER_TYPE_U32, bytes, 6), BUFFER_TYPE_REFUSED);
    WriteNumber(buffer, BUFFER_TYPE_U8, 9);
    // The bytes start at 1 in spite of the alignment of 8. They need 1 + 6 = 7, and twice the old
    // size is 8, so the size becomes 8.
    EXPECT_EQ(buffer.WriteArray(BUFFER_TYPE_U8, bytes, 6), BUFFER_OK);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.position, 7u);
    EXPECT_EQ(buffer.data[1], 1);
    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(fixed.WriteArray(BUFFER_TYPE_U8, bytes, 6), BUFFER_NO_ROOM);
}

TEST(BufferResize, KeepsBytesZeroesTheRestAndPullsThePositionIn)
{
    Buffer_Standard buffer(8, buffer_fixed, 1);
    std::memset(buffer.data, 0xCC, 8);
    buffer.Seek(BUFFER_SEEK_START, 6);
    WriteNumber(buffer, BUFFER_TYPE_U8, 1);
    buffer.Resize(12);
    // Growing keeps all eight old bytes, even the one past the used size of 7.
    EXPECT_EQ(buffer.data[7], 0xCC);
    EXPECT_EQ(buffer.data[8], 0);
    EXPECT_EQ(buffer.position, 7u);
    buffer.Resize(4);
    EXPECT_EQ(buffer.size, 4u);
    // A position past the new size goes back to 0 and not to the new end, while the used size is
    // cut to 4. A size of 0x80000000 is ignored.
    EXPECT_EQ(buffer.position, 0u);
    EXPECT_EQ(buffer.usedSize, 4u);
    buffer.Resize(0x80000000u);
    EXPECT_EQ(buffer.size, 4u);
}

TEST(BufferMemory, ABufferOverForeignMemoryLeavesItAlone)
{
    uint8_t memory[8] = {};
    {
        // The last argument, false, leaves the memory with its owner. The inner block ends the
        // buffer before the array is looked at again.
        Buffer_Standard buffer(memory, 8, buffer_fixed, 1, false);
        EXPECT_EQ(buffer.data, memory);
        WriteNumber(buffer, BUFFER_TYPE_U16, 0x0201);
        // Growing such a buffer moves it into a block of its own.
        buffer.Resize(16);
        EXPECT_NE(buffer.data, memory);
        EXPECT_EQ(buffer.data[0], 1);
    }
    // What was written before the move is in the array, and the array outlives the buffer.
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[1], 2);

    // A buffer made without arguments has no memory yet but is of the grow kind, so the first
    // write gives it its 4 bytes.
    IBuffer empty;
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.kind, static_cast<uint32_t>(buffer_grow));
    EXPECT_EQ(WriteNumber(empty, BUFFER_TYPE_U16, 7), BUFFER_OK);
    EXPECT_EQ(empty.size, 4u);
}

TEST(HalfFloat, ConversionsOfTheBoundaryValues)
{
    // 65504 is the largest finite half, and 65520, halfway to the next step, becomes infinity. 1 +
    // 2^-11 lies halfway between 0x3C00 and 0x3C01 and goes up, so ties are not rounded to even.
    // 2^-24 is the smallest value above zero and 2^-14 the smallest normal one.
    struct {
        double value;
        uint16_t half;
    } cases[] = {
        {1.0, 0x3C00},
        {65504, 0x7BFF},
        {65520, 0x7C00},
        {1.0 + std::ldexp(1.0, -11), 0x3C01},
        {-0.0, 0x8000},
        {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
        {std::ldexp(1.0, -46), 0x0000},
        {std::ldexp(1.0, -24), 0x0001},
        {std::ldexp(1.0, -14), 0x0400},
        {-std::numeric_limits<double>::infinity(), 0xFC00},
        {1e10, 0x7C00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Float_ToHalf(c.value), c.half) << c.value;
    }
    EXPECT_EQ(Half_ToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(Half_ToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(Half_ToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(Half_ToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Half_ToFloat(0x7E00)));
    EXPECT_EQ(std::signbit(Half_ToFloat(0x8000)), true);
    // Every finite half from zero up must survive the way to float and back unchanged. The loop
    // stops before 0x7C00, which is infinity.
    for (uint32_t h = 0; h < 0x7C00; ++h) {
        ASSERT_EQ(Float_ToHalf(Half_ToFloat(static_cast<uint16_t>(h))), h) << h;
    }
}

}  // namespace
