// The bounded data reader: reads at its edges, counts that overflow, names, and one report per failure.
#include "Files/Runner/DataReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"

namespace {

// Checks DataReader against a 64-byte image that SetUp fills and registers with GameData_SetImage.
// Readers created without a range of their own read that registered image; a reader given a
// pointer and a length reads only that range. A failed read turns Ok() false for good, so separate
// failures are tried on separate readers. Tests that need other contents write into m_image in
// place, which keeps the registered pointer valid.
class DataReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An image of 64 bytes: a list of two words at 4, a text at 20, and an unterminated tail.
        m_image.assign(64, 0xAB);
        DataFile_WriteU32(m_image, 4, 2);
        DataFile_WriteU32(m_image, 8, 0x11111111);
        DataFile_WriteU32(m_image, 12, 0x22222222);
        // Five bytes, so the terminating NUL lands at 24 and ends the text before the 0xAB fill.
        std::memcpy(m_image.data() + 20, "name", 5);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    }
    // The registered pointer leads into m_image, so it is taken back before the vector goes with
    // the fixture.
    void TearDown() override { GameData_SetImage(nullptr, 0); }

    std::vector<uint8_t> m_image;
};

TEST_F(DataReaderTest, ReadsThatFitSucceedAndReadsPastTheEdgeFail)
{
    struct Case {
        const char* what;
        uint64_t offset;
        uint64_t length;
        bool fits;
    };
    // The end offset 64 is accepted only with nothing to read, and 65 not even then. In the last
    // case 8 + (UINT64_MAX - 4) wraps to 3, which a check of the plain sum would let through.
    const Case cases[] = {
        {"the last word", 60, 4, true},
        {"nothing at the end", 64, 0, true},
        {"one byte over", 61, 4, false},
        {"past the end", 65, 0, false},
        {"a length that wraps", 8, UINT64_MAX - 4, false},
    };
    for (const Case& c : cases) {
        DataReader reader("TEST");
        EXPECT_EQ(reader.Bytes(c.offset, c.length, c.what) != nullptr, c.fits) << c.what;
        EXPECT_EQ(reader.Ok(), c.fits) << c.what;
    }
}

TEST_F(DataReaderTest, ListsAndRecordCountsAreCheckedWhole)
{
    DataReader reader("TEST");
    const DataWords list = reader.List(4, "a list");
    ASSERT_TRUE(reader.Ok());
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list[1], 0x22222222u);
    EXPECT_EQ(reader.OptionalList(0, "no list").count, 0u);
    // 8 + 7 * 8 = 64, so the last record ends exactly at the image's end.
    EXPECT_NE(reader.Records(8, 7, 8, "seven records"), nullptr);
    EXPECT_TRUE(reader.Ok());

    // A count whose entries run past the image, and one whose byte size needs more than 32 bits.
    DataFile_WriteU32(m_image, 4, 15);
    // 4 + 4 + 15 * 4 = 68, four bytes more than the image has.
    DataReader longList("TEST");
    EXPECT_EQ(longList.List(4, "a long list").count, 0u);
    EXPECT_FALSE(longList.Ok());
    DataReader huge("TEST");
    EXPECT_EQ(huge.Records(0, 0xFFFFFFFFu, 0x10, "a huge count"), nullptr);
    EXPECT_FALSE(huge.Ok());
}

TEST_F(DataReaderTest, WordsReadUnalignedThroughACopy)
{
    DataFile_WriteU32(m_image, 41, 0x01020304);
    DataReader reader("TEST");
    EXPECT_EQ(reader.U32(41, "an unaligned word"), 0x01020304u);
    EXPECT_EQ(reader.U16(41, "an unaligned half"), 0x0304u);
    EXPECT_TRUE(reader.Ok());
}

TEST_F(DataReaderTest, NamesAreNullForZeroAndMustEndInsideTheImage)
{
    DataReader reader("TEST");
    EXPECT_EQ(reader.Name(0, "no name"), nullptr);
    EXPECT_STREQ(reader.Name(20, "a name"), "name");
    EXPECT_TRUE(reader.Ok());
    DataReader tail("TEST");
    EXPECT_EQ(tail.Name(40, "a text without its end"), nullptr);
    EXPECT_FALSE(tail.Ok());
    DataReader outside("TEST");
    EXPECT_EQ(outside.Name(64, "a name past the end"), nullptr);
    EXPECT_FALSE(outside.Ok());
}

TEST_F(DataReaderTest, TheFirstFailureIsReportedOnceAndLaterReadsYieldNothing)
{
    ConsoleCapture errors(&ErrorConsole);
    DataReader reader("TEST");
    reader.SetRecord("room", 3);
    EXPECT_EQ(reader.U32(62, "the view list"), 0u);
    EXPECT_EQ(reader.U32(8, "a word that fits"), 0u) << "nothing is read after a failure";
    EXPECT_EQ(reader.List(4, "a list").count, 0u);
    EXPECT_EQ(reader.Name(20, "a name"), nullptr);
    EXPECT_FALSE(reader.Fail("a later damage"));
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{"TEST: room 3: the view list lies outside the game data\n"});

    DataReader payload("TEST", m_image.data() + 4, 8);
    // The count 2 asks for 4 + 2 * 4 = 12 bytes of a payload of 8.
    EXPECT_EQ(payload.List(0, "the slot list").count, 0u) << "the payload ends before the second word";
    EXPECT_TRUE(errors.Contains("TEST: the slot list lies outside the chunk\n")) << errors.Text();
    DataReader damaged("TEST");
    EXPECT_FALSE(damaged.Fail("a moment count"));
    EXPECT_FALSE(damaged.Ok());
    EXPECT_TRUE(errors.Contains("TEST: a moment count is damaged\n")) << errors.Text();
    // Zero bytes at 0 would fit a length of 8, so the null pointer alone makes this read fail.
    DataReader none("TEST", nullptr, 8);
    EXPECT_EQ(none.Bytes(0, 0, "an absent payload"), nullptr);
    EXPECT_FALSE(none.Ok());
}

}  // namespace
