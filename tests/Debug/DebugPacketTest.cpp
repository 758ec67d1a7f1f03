// Writing and reading debugger packet fields: numbers, texts, patched counts, pages and checked request reads.
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Harness/PacketDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stops at the write position, so allocated bytes that were not yet written stay out of the
// comparison.
std::vector<uint8_t> BytesOf(const IBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

}  // namespace

TEST(DebugPacketWrite, NumbersAreLittleEndianAndKeepAll64Bits)
{
    Buffer_Standard packet(4, buffer_grow, 1);
    Debug_WriteU32(&packet, 0x11223344);
    Debug_WriteS32(&packet, -2);
    // The highest and lowest bits are both set: a 32-bit cut would lose the first, and a detour
    // through a double, with its 53-bit mantissa, the second.
    Debug_WriteU64(&packet, 0x8000000000000001ull);
    // Both fractions are exact in binary, so they can be compared with == after the round trip.
    Debug_WriteF32(&packet, 1.5f);
    Debug_WriteF64(&packet, -0.25);
    const std::vector<uint8_t> bytes = BytesOf(packet);
    ASSERT_EQ(bytes.size(), 4u + 4 + 8 + 4 + 8);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), 0x11223344u);
    EXPECT_EQ(in.S32(), -2);
    EXPECT_EQ(in.U64(), 0x8000000000000001ull);
    EXPECT_EQ(in.F32(), 1.5f);
    EXPECT_EQ(in.F64(), -0.25);
}

TEST(DebugPacketWrite, TextsCountTheirTerminatingZeroAndNullIsWrittenAsNull)
{
    Buffer_Standard packet(4, buffer_grow, 1);
    Debug_WriteString(&packet, "abc");
    Debug_WriteString(&packet, "");
    Debug_WriteString(&packet, nullptr);
    // "abc" is counted as 4 and "" as 1, because the zero is included. Null becomes the six
    // letters of <null> plus the zero, so 7.
    const std::vector<uint8_t> expected = {4, 0, 0, 0, 'a', 'b', 'c', 0, 1, 0, 0, 0, 0,
                                           7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0};
    EXPECT_EQ(BytesOf(packet), expected);
}

TEST(DebugPacketWrite, PatchingACountLeavesThePositionAlone)
{
    Buffer_Standard packet(4, buffer_grow, 1);
    Debug_WriteU32(&packet, 9);
    // The position has to be noted before the placeholder is written: it is 4 here, the offset
    // that the patch overwrites later.
    const uint32_t countAt = Debug_Position(&packet);
    Debug_WriteU32(&packet, 0);
    Debug_WriteU32(&packet, 5);
    Debug_PatchU32(&packet, countAt, 77);
    // Three words make 12 bytes. Had the patch moved the position to 8, the next write would
    // overwrite the 5.
    EXPECT_EQ(packet.position, 12u);
    PacketDecoder in(&packet);
    EXPECT_EQ(in.U32(), 9u);
    EXPECT_EQ(in.U32(), 77u);
    EXPECT_EQ(in.U32(), 5u);
}

TEST(DebugPacketWrite, PagesOfLongLists)
{
    // A start of -1 asks for the whole list: 50 entries are shown from 0, while 120 give an empty
    // page. An explicit start gives what is left, so 120 from 100 gives 20, but at most
    // VM_DEBUG_PAGE_SIZE.
    const struct {
        int32_t total;
        int32_t start;
        int32_t page;
        int32_t startAfter;
    } cases[] = {
        {120, -1, 0, 0},  // too long to show whole
        {50, -1, 50, 0},
        {3, -1, 3, 0},
        {0, -1, 0, 0},
        {120, 100, 20, 100},
        {120, 10, VM_DEBUG_PAGE_SIZE, 10},
        {120, 120, 0, 120},
        {120, 5000, 0, 5000},  // a start from the peer past the end shows nothing
        {-4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " from " << c.start);
        Buffer_Standard packet(4, buffer_grow, 1);
        int32_t start = c.start;
        // The start is both input and output: -1 comes back as 0, while an explicit start comes
        // back unchanged, even past the end.
        EXPECT_EQ(VM_DebugWritePage(&packet, c.total, &start), c.page);
        EXPECT_EQ(start, c.startAfter);
        PacketDecoder in(&packet);
        // The page header is two words, the total and then the page's count. A negative total is
        // written as 0.
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.total < 0 ? 0 : c.total));
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.page));
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(DebugPacketWrite, InstructionDataSizes)
{
    // Indexed by type number. Should VMTYPE_COUNT grow past the 16 values listed, the language
    // fills the rest with 0, so a new type with data needs its size added here.
    const uint32_t expected[VMTYPE_COUNT] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < VMTYPE_COUNT; ++type) {
        EXPECT_EQ(VM_InstructionDataSize(type), expected[type]) << type;
    }
}

TEST(DebugPacketReading, FieldsAndTextsInsideTheRequest)
{
    Buffer_Standard request(4, buffer_grow, 1);
    Debug_WriteU32(&request, 3);
    Debug_WriteString(&request, "name");
    Debug_WriteU64(&request, 0x0102030405060708ull);
    // The length given is the write position, so the reader's end is the end of the written
    // fields: 4 + 9 + 8 = 21 bytes, all used up by the three reads.
    DebugPacketReader reader(request.data, request.position);
    uint32_t number = 0;
    const char* text = nullptr;
    uint64_t wide = 0;
    EXPECT_TRUE(reader.ReadU32(&number));
    EXPECT_TRUE(reader.ReadText(&text));
    EXPECT_TRUE(reader.ReadU64(&wide));
    EXPECT_EQ(number, 3u);
    EXPECT_STREQ(text, "name");
    EXPECT_EQ(wide, 0x0102030405060708ull);
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_FALSE(reader.Failed());
}

TEST(DebugPacketReading, AnythingPastTheEndFailsForGoodAndReadsAsAnExhaustedBuffer)
{
    // Only the first case fails on a plain number. The others hold a whole length word, so the
    // failure comes from checking that length against the bytes behind it. For 0xFFFFFFFF, adding
    // the 4 bytes already read would wrap to 3 in 32 bits, and it must still be refused.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a number cut short", {1, 2, 3}},
        {"a text longer than the request", {9, 0, 0, 0, 'a', 'b', 0}},
        {"a text of length 0", {0, 0, 0, 0}},
        {"a text without its terminator", {2, 0, 0, 0, 'a', 'b'}},
        {"a huge text length", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugPacketReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        const char* text = nullptr;
        uint32_t number = 0;
        if (c.bytes.size() < 4) {
            EXPECT_FALSE(reader.ReadU32(&number));
            // A failed number reads as -3 in its own type, which is 0xFFFFFFFD for an unsigned
            // 32-bit field.
            EXPECT_EQ(number, 0xFFFFFFFDu);
        } else {
            EXPECT_FALSE(reader.ReadText(&text));
            // A failed text is an empty string and not null, so it can be used as a text without a
            // check.
            EXPECT_STREQ(text, "");
        }
        EXPECT_TRUE(reader.Failed());
        EXPECT_TRUE(reader.Exhausted());
        int32_t signedNumber = 0;
        uint64_t wide = 0;
        double real = 0;
        // The count and the pointer start with values other than the expected ones, which shows
        // that a failing read overwrites them.
        uint32_t count = 7;
        const uint8_t* bytes = c.bytes.data();
        EXPECT_FALSE(reader.ReadS32(&signedNumber));
        EXPECT_FALSE(reader.ReadU64(&wide));
        EXPECT_FALSE(reader.ReadF64(&real));
        EXPECT_FALSE(reader.ReadCount(&count));
        // One byte would still fit in several cases, such as the three-byte one. It is refused
        // because an earlier read failed.
        EXPECT_FALSE(reader.ReadBytes(1, &bytes));
        EXPECT_EQ(signedNumber, -3);
        EXPECT_EQ(wide, 0xFFFFFFFFFFFFFFFDull);
        EXPECT_DOUBLE_EQ(real, -3.0);
        EXPECT_EQ(count, 0u) << "an exhausted count counts none";
        EXPECT_EQ(bytes, nullptr);
    }
    // At its end a request is exhausted before any read fails.
    const uint8_t word[4] = {1, 0, 0, 0};
    DebugPacketReader reader(word, sizeof word);
    uint32_t number = 0;
    EXPECT_FALSE(reader.Exhausted());
    EXPECT_TRUE(reader.ReadU32(&number));
    EXPECT_TRUE(reader.Exhausted());
    EXPECT_FALSE(reader.Failed());
}
