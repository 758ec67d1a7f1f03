// Support services: clock and sleeps, environment, file-name directories, powers of two, CSV scanning.
#include "Files/Support/Support_Csv.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/Support_Various.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A text from the memory manager, freed at the end of the scope.
struct HeapText {
    // Takes ownership of the text, which may be null.
    explicit HeapText(char* text) : text(text) {}
    ~HeapText()
    {
        if (text != nullptr) {
            MemoryManager::Free(text);
        }
    }
    // A copy would hold the same pointer, and both destructors would free it.
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    char* text;
};

// The rows and fields of CSV data, the way the grid loader reads them.
std::vector<std::vector<std::string>> ReadCsv(std::string data)
{
    // The data parameter is a copy, so the splitter gets a writable buffer and the caller's text
    // stays as it was.
    std::vector<std::vector<std::string>> grid;
    const int length = static_cast<int>(data.size());
    // The count comes first because the splitter needs it; both calls must get the same length.
    const int rowCount = Csv_CountRows(data.data(), length);
    char** rows = Csv_SplitRows(data.data(), rowCount, length);
    if (rows == nullptr) {
        // Data without rows, such as "" or "\n\r\n", ends here with an empty grid.
        return grid;
    }
    for (int y = 0; y < rowCount; ++y) {
        std::vector<std::string> fields;
        // Unquoting only shortens a field, so the row's length plus a terminator is enough room
        // for any field in it.
        std::string scratch(std::strlen(rows[y]) + 1, '\0');
        const char* position = rows[y];
        // The body runs before the test because even an empty text holds one field. A null
        // position means the field just read was the last, so "," gives two empty fields.
        do {
            position = Csv_ReadField(position, scratch.data());
            fields.emplace_back(scratch.c_str());
        } while (position != nullptr);
        grid.push_back(fields);
    }
    MemoryManager::Free(rows);
    return grid;
}

class SupportClock : public testing::Test {
protected:
    // Runs once before the first clock test, so that the start counter is set before any time is
    // read.
    static void SetUpTestSuite() { Time_Init(); }
};

}  // namespace

TEST(Support, NextPowerOfTwo)
{
    // Zero stays zero and a power of two maps to itself. Above 0x80000000 the next power would be
    // 2^32, which doesn't fit in 32 bits, so the result is 0.
    const struct {
        uint32_t value;
        uint32_t power;
    } cases[] = {{0, 0},           {1, 1},           {2, 2},          {3, 4},
                 {5, 8},           {8, 8},           {9, 16},         {1000, 1024},
                 {0x7FFFFFFFu, 0x80000000u},          {0x80000000u, 0x80000000u},
                 {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Support_NextPowerOfTwo(c.value), c.power) << c.value;
    }
}

TEST(Support, FilenameDirectory)
{
    // The cut is at the last separator of either kind, and the flag decides whether that separator
    // stays. For "/file" this is the only difference between "" and "/". A name without a
    // separator, an empty name and a null name all give an allocated empty text, not null.
    const struct {
        const char* name;
        bool keep;
        const char* directory;
    } cases[] = {
        {"C:\\dir/file.txt", false, "C:\\dir"}, {"C:\\dir/file.txt", true, "C:\\dir/"},
        {"file.txt", false, ""},                {"file.txt", true, ""},
        {"/file", false, ""},                   {"/file", true, "/"},
        {"a\\b\\c\\", false, "a\\b\\c"},        {"d\xc3\xa9j\xc3\xa0/x", false, "d\xc3\xa9j\xc3\xa0"},
        {"", true, ""},                         {nullptr, true, ""},
    };
    for (const auto& c : cases) {
        HeapText directory(Filename_GetDirectory(c.name, c.keep));
        ASSERT_NE(directory.text, nullptr);
        EXPECT_STREQ(directory.text, c.directory) << (c.name ? c.name : "(null)") << " keep " << c.keep;
    }
}

TEST(Support, EnvironmentVariables)
{
    // Setting the variable as wide text keeps the two non-ASCII characters independent of the
    // process's code page.
    ASSERT_EQ(_wputenv(L"TANDREL_SUPPORT_TEST=caf\u00e9 \u20ac"), 0);
    HeapText value(Support_GetEnv("TANDREL_SUPPORT_TEST"));
    ASSERT_NE(value.text, nullptr);
    EXPECT_STREQ(value.text, "caf\xc3\xa9 \xe2\x82\xac");  // converted back to UTF-8

    // A variable that isn't set gives null, not an empty text.
    HeapText missing(Support_GetEnv("TANDREL_SUPPORT_TEST_NOT_SET"));
    EXPECT_EQ(missing.text, nullptr);
    EXPECT_EQ(Support_GetEnv(nullptr), nullptr);
}

TEST(Support, VertexDataIsNeverConverted)
{
    EXPECT_FALSE(VertexFormat_NeedsConversion());
}

TEST_F(SupportClock, ClockNeverGoesBackwards)
{
    int64_t previous = Time_GetMicroseconds();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = Time_GetMicroseconds();
        // Two reads may fall in the same microsecond, so equal values are allowed. ASSERT stops at
        // the first step back instead of reporting up to 100000 of them.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_NE(Time_GetStartCounter(), 0);
}

TEST_F(SupportClock, SleepsLastAtLeastTheirTime)
{
    const int64_t requests[] = {1, 700, 2500};
    for (int64_t request : requests) {
        int64_t start = Time_GetMicroseconds();
        Time_SleepMicroseconds(request, true);
        // Only a lower bound is checked, since the scheduler may resume the thread late.
        EXPECT_GE(Time_GetMicroseconds() - start, request) << "precise " << request;

        start = Time_GetMicroseconds();
        Time_Sleep(request, false);  // returns; the system timer decides how exactly
        EXPECT_GE(Time_GetMicroseconds(), start);
    }
    const int64_t start = Time_GetMicroseconds();
    Time_SleepMicroseconds(0, true);
    // If the sign were dropped, this would sleep for seconds and break the one-second bound below.
    Time_SleepMicroseconds(-5000000, false);
    Time_SleepMicroseconds(-1, true);
    EXPECT_LT(Time_GetMicroseconds() - start, 1000000);  // nothing to wait for: back at once
}

TEST_F(SupportClock, LongSleepsAreCappedAtThreeSeconds)
{
    const int64_t start = Time_GetMicroseconds();
    // An uncapped sleep would last at least the 5 seconds requested, so ending before that shows
    // that the cap applied. The test takes about three seconds of real time.
    Time_SleepMicroseconds(5000000, true);
    const int64_t slept = Time_GetMicroseconds() - start;
    EXPECT_GE(slept, 3000000);
    EXPECT_LT(slept, 5000000);
}

TEST(Support, PreciseSleepSplit)
{
    // The system timer gets the whole milliseconds less the margin, but never less than 0. 16667
    // with margin 10 gives 16 - 10 = 6, while 8000 would give -2 and becomes 0.
    const struct {
        int64_t microseconds;
        int32_t margin;
        int64_t timerMilliseconds;
    } cases[] = {{8000, 10, 0},  {25000, 10, 15}, {16667, 10, 6}, {10999, 10, 0},
                 {11000, 10, 1}, {16667, 0, 16},  {3000000, 10, 2990}, {500, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Time_PreciseSleepTimerMilliseconds(c.microseconds, c.margin), c.timerMilliseconds)
            << c.microseconds << " margin " << c.margin;
    }
}

TEST(SupportCsv, RowsAndFields)
{
    using Grid = std::vector<std::vector<std::string>>;
    // CR, LF and runs of them separate rows without creating empty ones, but a line break inside
    // quotes belongs to the field. Rows may differ in their number of fields.
    const struct {
        std::string data;
        Grid grid;
    } cases[] = {
        // A blank line is skipped; quoted fields keep commas and doubled quotes become one.
        {"a,b\n\n1,\"x,\"\"y\"\"\"", {{"a", "b"}, {"1", "x,\"y\""}}},
        {"\xef\xbb\xbf" "a", {{"\xef\xbb\xbf" "a"}}},  // the grid loader skips the mark, not the scanner
        {"a\r\nb\r\n", {{"a"}, {"b"}}},
        {"a\n\rb", {{"a"}, {"b"}}},
        {"a\rb", {{"a"}, {"b"}}},
        {"\r\n\r\na,,c\r\n\r\n", {{"a", "", "c"}}},
        {"\"line\nbreak\",x\ny", {{"line\nbreak", "x"}, {"y"}}},
        {"\"only\"\n\"quoted\"", {{"only"}, {"quoted"}}},
        {"a\n,\n", {{"a"}, {"", ""}}},
        {"1,2,3\n4,5,6,7", {{"1", "2", "3"}, {"4", "5", "6", "7"}}},
        {"", {}},
        {"\n\r\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadCsv(c.data), c.grid) << c.data;
    }
}

TEST(SupportCsv, CountsStopAtTheLengthOrAZeroByte)
{
    // The length of 3 covers only "a\nb", so the third row isn't counted.
    EXPECT_EQ(Csv_CountRows("a\nb\nc", 3), 2);
    // The explicit size of 7 keeps the zero byte and the text behind it in the string; the count
    // still stops at the zero, with 2 rows instead of 3.
    EXPECT_EQ(Csv_CountRows(std::string("a\nb\0c\nd", 7).c_str(), 7), 2);
    EXPECT_EQ(Csv_CountRows(nullptr, 5), 0);
    EXPECT_EQ(Csv_SplitRows(nullptr, 1, 5), nullptr);
    char data[] = "x";
    EXPECT_EQ(Csv_SplitRows(data, 0, 1), nullptr);
    EXPECT_EQ(Csv_CountFields("a,\"b,c\",d"), 3);
    // The doubled quote doesn't close the quoted field, so the comma after it is text and the
    // fields are a, b",c and d.
    EXPECT_EQ(Csv_CountFields("a,\"b\"\",c\",d"), 3);
    // An empty text has one empty field, although empty data has no rows.
    EXPECT_EQ(Csv_CountFields(""), 1);
}
