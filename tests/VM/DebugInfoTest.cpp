// Line tables and source texts: the entry of a code offset, the original line and file of a generated line, and the line's text.
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Code/VMBuffer.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DebugInfoTest : public testing::Test {
protected:
    void TearDown() override { DebugInfo_ForgetSourceTexts(); }

    // A line table buffer over the first words of (offset, line) pairs: its size counts the words.
    static VMBuffer Table(const std::vector<int32_t>& pairs, size_t words)
    {
        return VMBuffer(reinterpret_cast<const uint32_t*>(pairs.data()), static_cast<int32_t>(words * 4), 0, 0, false);
    }
    static VMBuffer Table(const std::vector<int32_t>& pairs) { return Table(pairs, pairs.size()); }

    static int32_t Map(int32_t line, const char* source, std::string* file = nullptr)
    {
        const DebugLineEntry entry{0, line};
        char* name = nullptr;
        const int32_t mapped = DebugInfo_MapSourceLine(&entry, source, file != nullptr ? &name : nullptr);
        if (file != nullptr) {
            *file = name != nullptr ? name : "";
            MEMORY_FREE(name);
        }
        return mapped;
    }
};

}  // namespace

TEST_F(DebugInfoTest, EntryOfACodeOffset)
{
    const std::vector<int32_t> pairs = {8, 3, 20, 4, 40, 9};
    VMBuffer table = Table(pairs);
    EXPECT_EQ(DebugInfo_FindLineEntry(&table, 4), nullptr);  // before the first entry
    EXPECT_EQ(DebugInfo_FindLineEntry(&table, 8)->line, 3);
    EXPECT_EQ(DebugInfo_FindLineEntry(&table, 39)->line, 4);
    EXPECT_EQ(DebugInfo_FindLineEntry(&table, 4000)->line, 9);
    const std::vector<int32_t> none;
    VMBuffer empty = Table(none);
    EXPECT_EQ(DebugInfo_FindLineEntry(&empty, 8), nullptr);
    EXPECT_EQ(DebugInfo_FindLineEntry(nullptr, 8), nullptr);
}

// In the debug-symbol file a table's words are followed by the next table (its word count, then
// its pairs): none of them is an entry of the first.
TEST_F(DebugInfoTest, EntriesEndWithTheTablesWords)
{
    const std::vector<int32_t> file = {8, 3, 20, 4, 40, 9, /* the next table */ 6, 0, 1, 16, 2, 44, 5, 0};
    VMBuffer table = Table(file, 6);
    for (int32_t offset : {20, 40, 44, 4000}) {
        SCOPED_TRACE(offset);
        ASSERT_NE(DebugInfo_FindLineEntry(&table, offset), nullptr);
        EXPECT_EQ(DebugInfo_FindLineEntry(&table, offset)->line, offset < 40 ? 4 : 9);
    }
    // A lone word after the last pair is no entry.
    VMBuffer odd = Table(file, 7);
    EXPECT_EQ(DebugInfo_FindLineEntry(&odd, 4000)->line, 9);
}

TEST_F(DebugInfoTest, TextOfALine)
{
    const char* const source = "first\nsecond line\r\nthird";
    const DebugLineEntry second{0, 1};
    const DebugLineEntry third{0, 2};
    const DebugLineEntry beyond{0, 3};
    EXPECT_STREQ(DebugInfo_SourceLineText(&second, source), "second line");
    EXPECT_STREQ(DebugInfo_SourceLineText(&third, source), "third");
    EXPECT_STREQ(DebugInfo_SourceLineText(&beyond, source), "<unknown source line>");
    EXPECT_STREQ(DebugInfo_SourceLineText(nullptr, source), "<unknown source line>");
    EXPECT_STREQ(DebugInfo_SourceLineText(&second, nullptr), "<unknown source line>");

    // An instruction before the first entry of the table has no line.
    const std::vector<int32_t> pairs = {8, 1};
    VMBuffer table = Table(pairs);
    EXPECT_STREQ(DebugInfo_SourceLineText(DebugInfo_FindLineEntry(&table, 0), source), "<unknown source line>");
}

TEST_F(DebugInfoTest, LongLinesAreCutToWholeCharacters)
{
    // 254 one-byte characters, then a two-byte one that would need bytes 255 and 256.
    const std::string line = std::string(254, 'a') + "\xC3\xA9" + "tail";
    const DebugLineEntry entry{0, 0};
    EXPECT_EQ(std::string(DebugInfo_SourceLineText(&entry, line.c_str())), std::string(254, 'a'));
    const std::string shorter = std::string(253, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(std::string(DebugInfo_SourceLineText(&entry, shorter.c_str())), std::string(253, 'a') + "\xC3\xA9");
    // A character cut off by the end of the text is left out.
    const std::string cut = "ab\xE2\x82";
    EXPECT_STREQ(DebugInfo_SourceLineText(&entry, cut.c_str()), "ab");
}

TEST_F(DebugInfoTest, LinesMapThroughLineDirectives)
{
    const char* const source =
        "plain 0\n"
        "plain 1\n"
        "#line scr_move 40\n"
        "moved 41\n"
        "moved 42\n"
        "#line \"obj player: Step\" 7\n"
        "step 8\n";
    std::string file;
    EXPECT_EQ(Map(0, source, &file), 0);  // before any directive: lines stand for themselves
    EXPECT_EQ(file, "");
    EXPECT_EQ(Map(1, source), 1);
    EXPECT_EQ(Map(2, source, &file), 40);
    EXPECT_EQ(file, "scr_move");
    EXPECT_EQ(Map(4, source, &file), 42);
    EXPECT_EQ(file, "scr_move");
    EXPECT_EQ(Map(6, source, &file), 8);
    EXPECT_EQ(file, "obj player: Step");
    EXPECT_EQ(Map(60, source), 62);
    EXPECT_EQ(Map(-1, source), -1);
    EXPECT_EQ(DebugInfo_MapSourceLine(nullptr, source, nullptr), -1);
    EXPECT_EQ(Map(3, nullptr), -1);
}

TEST_F(DebugInfoTest, MalformedDirectivesAreOrdinaryLines)
{
    const char* const source = "#line\n#line name\n#line 99999999999 name\n#linex a 5\nafter\n";
    EXPECT_EQ(Map(4, source), 4);
}
