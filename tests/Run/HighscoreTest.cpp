// The high-score table: insertion order, the "hiscore.dat" bytes, reloads and hostile files.
#include "Files/Run/Run_Score.h"
#include "Harness/FileAreaTest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Drives the high-score table through its public functions and checks both the places it reports
// and the bytes it saves. Word, Entry and File build the expected or deliberately broken file by
// hand, so the format is checked independently of the code that writes it. Numbers are four bytes,
// lowest first, so 5 becomes 05 00 00 00. The table lives outside the fixture, which is why it is
// initialised before each test, and a changed flag decides whether a save writes anything.
std::string Word(uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>(value >> shift);
    }
    return bytes;
}

// A file holding the given entries after the header, with the stored length given or the true one.
std::string File(const std::string& entries, int64_t storedLength = -1)
{
    // The stored length counts the 8 header bytes too: two entries of 12 bytes give 32.
    const auto total = static_cast<uint32_t>(8 + entries.size());
    return "HISC" + Word(storedLength < 0 ? total : static_cast<uint32_t>(storedLength)) + entries;
}

// The name is padded to a multiple of four, but its length word holds the unpadded size. The outer
// remainder turns a padding of 4 into 0, so "four" gets none and "hello" gets 3.
std::string Entry(const std::string& name, int32_t score)
{
    std::string padding((4 - name.size() % 4) % 4, '\xF0');
    return Word(static_cast<uint32_t>(name.size())) + name + padding + Word(static_cast<uint32_t>(score));
}

class HighscoreTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Highscore_Init();
        Highscore_Load();  // no file: clears the changed flag only
    }
    std::string Saved() const { return ScratchFolder::ReadFile(m_save / "hiscore.dat"); }
    static std::vector<int32_t> Scores()
    {
        std::vector<int32_t> scores;
        for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
            scores.push_back(Highscore_GetValue(place));
        }
        return scores;
    }
};

// A score takes the first place whose score is strictly lower, so 0 cannot enter a fresh table of
// zeros and an equal score lands under the earlier one.
TEST_F(HighscoreTest, AFreshTableAndInsertionWithTiesGoingBelow)
{
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
        EXPECT_STREQ(Highscore_GetName(place), "<nobody>");
    }
    Highscore_Add("zero", 0);  // not above any place
    EXPECT_FALSE(Highscore_Changed());
    Highscore_Add("a", 100);
    Highscore_Add("b", 50);
    Highscore_Add("c", 10);
    Highscore_Add("d", 50);  // equal to b: goes below it
    Highscore_Add("e", 100);
    EXPECT_EQ(Scores(), (std::vector<int32_t>{100, 100, 50, 50, 10, 0, 0, 0, 0, 0}));
    const char* order[] = {"a", "e", "b", "d", "c", "<nobody>"};
    for (int32_t place = 1; place <= 6; ++place) {
        EXPECT_STREQ(Highscore_GetName(place), order[place - 1]) << place;
    }
    // The last score added, e, stands at place 2, so this value counts from 0 while the name and
    // value lookups count from 1. Places outside 1 to 10 give a null name.
    EXPECT_EQ(Highscore_GetLastPlace(), 1);
    EXPECT_EQ(Highscore_GetName(0), nullptr);
    EXPECT_EQ(Highscore_GetName(11), nullptr);
}

TEST_F(HighscoreTest, TheFileBytesAndTheirReload)
{
    Highscore_Add("hello", 7);  // 5 bytes: 3 padding bytes
    Highscore_Add("four", 7);  // ties go below
    Highscore_Save();
    EXPECT_FALSE(Highscore_Changed());
    std::string entries = Entry("hello", 7) + Entry("four", 7);
    // All ten places are written, the unused ones included.
    for (int k = 0; k < 8; ++k) {
        entries += Entry("<nobody>", 0);
    }
    EXPECT_EQ(Saved(), File(entries));
    // One entry spans 4 + 8 + 4 = 16 bytes after the header.
    EXPECT_EQ(Saved().substr(8, 16), Word(5) + "hello\xF0\xF0\xF0" + Word(7));

    // Clearing first makes sure the names checked below come from the file and not from memory.
    Highscore_Clear();
    EXPECT_STREQ(Highscore_GetName(1), "<nobody>");
    Highscore_Load();
    EXPECT_STREQ(Highscore_GetName(1), "hello");
    EXPECT_STREQ(Highscore_GetName(2), "four");
    EXPECT_EQ(Highscore_GetValue(2), 7);
}

TEST_F(HighscoreTest, AnUnchangedTableIsNotWritten)
{
    // The marker text would be replaced by any write, so finding it intact proves that both saves
    // did nothing.
    ASSERT_TRUE(m_save.WriteFile("hiscore.dat", "keep me"));
    Highscore_Add("low", -5);  // under all ten
    Highscore_Save();
    Highscore_Clear();  // clearing is no change either
    Highscore_Save();
    EXPECT_EQ(Saved(), "keep me");
}

TEST_F(HighscoreTest, NamesOverTheLimitAreCutAtACharacterBoundary)
{
    // With room for 256 bytes, the cut would keep only the first byte of the character, so the
    // name stops at 255. The reload shows that the shortened name is also what was saved.
    std::string name(255, 'x');
    name += "\xC3\xA9\xC3\xA9";  // 259 bytes: the cut falls inside the first two-byte character
    Highscore_Add(name.c_str(), 5);
    EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(255, 'x'));
    Highscore_Save();
    Highscore_Clear();
    Highscore_Load();
    EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(255, 'x'));
}

TEST_F(HighscoreTest, AFailedSaveLeavesTheTableChanged)
{
    // The flag must survive a failed write, or the second save would skip the table and the score
    // would be lost.
    ASSERT_TRUE(CreateDirectoryA((m_save / "hiscore.dat").c_str(), nullptr));  // the name is taken by a folder
    Highscore_Add("p", 1);
    Highscore_Save();
    EXPECT_TRUE(Highscore_Changed());
    RemoveDirectoryA((m_save / "hiscore.dat").c_str());
    Highscore_Save();
    EXPECT_FALSE(Highscore_Changed());
    EXPECT_EQ(Saved().substr(0, 4), "HISC");
}

TEST_F(HighscoreTest, HostileFilesLeaveTheTableOrStopReading)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* first;   // place 1's name afterwards (null: none)
        const char* second;  // place 2's name afterwards
    };
    // Each entry takes 4 + 3 + 1 + 4 = 12 bytes, so a stored length of 8 + 12 covers just the
    // first.
    const std::string two = Entry("one", 9) + Entry("two", 8);
    // A bad header leaves the cleared table as it was. A bad entry ends the reading and leaves its
    // own place without a name, while the entries before it stay. An empty name also reads as
    // null, but reading goes on. The huge length would wrap around if added to a 32-bit offset: 24
    // + 0xFFFFFFFF becomes 23.
    const Case cases[] = {
        {"too short", "HISC", "<nobody>", "<nobody>"},
        {"wrong magic", "HISX" + Word(8), "<nobody>", "<nobody>"},
        {"stored length above the size", File(two, 1000), "<nobody>", "<nobody>"},
        {"a name over 256 bytes", File(Entry("one", 9) + Word(257) + std::string(260, 'n')), "one", nullptr},
        {"an entry cut short", File(Entry("one", 9) + Word(100) + "abc"), "one", nullptr},
        {"a huge length", File(Entry("one", 9) + Word(0xFFFFFFFFu)), "one", nullptr},
        {"an empty name", File(Entry("", 0) + Entry("two", 8)), nullptr, "two"},
        {"stored length short of the data", File(two, 8 + 12), "one", "<nobody>"},
    };
    for (const Case& c : cases) {
        // Each case needs a cleared table, since names loaded by the one before would otherwise
        // remain.
        Highscore_Clear();
        ASSERT_TRUE(m_save.WriteFile("hiscore.dat", c.bytes));
        Highscore_Load();
        EXPECT_FALSE(Highscore_Changed()) << c.what;
        const char* first = Highscore_GetName(1);
        const char* second = Highscore_GetName(2);
        EXPECT_EQ(first != nullptr ? std::string(first) : "<none>", c.first != nullptr ? c.first : "<none>") << c.what;
        EXPECT_EQ(second != nullptr ? std::string(second) : "<none>", c.second != nullptr ? c.second : "<none>")
            << c.what;
    }
}

}  // namespace
