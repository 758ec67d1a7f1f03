// The mapping database: line parsing, writing back, the sources and their order, and the GUID lookup.
#include "Files/IO/GamepadKnownControllers.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/GamepadMappingRows.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks how controller mapping lines become records and how a record is found for a device GUID.
// Most tests parse a line on its own through Parse, which owns the record; the others load lines
// into the shared list, where newer records stand ahead of older ones, and search it with
// GamepadMapping_Find. That order is what lets one source override another. The last tests check
// the generated tables: the built-in mapping rows and the known controllers.
const char* kConversionBox =
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b6,leftstick:b10,lefttrigger:b4,leftx:a0,lefty:a1,rightshoulder:b7,"
    "rightstick:b11,righttrigger:b5,rightx:a3,righty:a2,start:b8,x:b3,y:b0,platform:Windows";
// Has signed output names such as +rightx and -rightx, which the other sample lines lack.
const char* kN64 =
    "03000000c82d00000290000000000000,8BitDo N64,+rightx:b9,+righty:b3,-rightx:b4,-righty:b8,a:b0,b:b1,"
    "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b6,lefttrigger:b10,leftx:a0,lefty:a1,"
    "rightshoulder:b7,start:b11,platform:Windows";

using Parsed = std::unique_ptr<GamepadMapping>;

Parsed Parse(const char* line)
{
    // The record is a separate object that the caller owns, so it is deleted with the pointer and
    // needs no GamepadMapping_FreeAll.
    return Parsed(GamepadMapping_ParseLine(line));
}

// The same bytes, in the same order, as the hex digits that open kConversionBox: 03 00 00 00 30 0f
// and so on.
const uint8_t kBoxGuid[GAMEPAD_GUID_BYTES] = {0x03, 0, 0, 0, 0x30, 0x0f, 0, 0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0};

class GamepadMappingTest : public FileAreaTest {
protected:
    void TearDown() override
    {
        // The record list is global, so records left in it would be found by the next test.
        GamepadMapping_FreeAll();
        FileAreaTest::TearDown();
    }
};

TEST_F(GamepadMappingTest, ValuesParseIntoEntries)
{
    struct Row {
        const char* field;
        int32_t key;
        GamepadMappingEntry want;
    };
    // The key is the index of the output in entries, for example 19 for lefty and 25 for righty. A
    // sign before the input picks half an axis and a trailing ~ inverts it, so -a3~ carries both
    // flags. The value 4294967297 is 2^32 + 1, which would pass as button 1 if it wrapped to 32
    // bits.
    const Row rows[] = {
        {"lefty:a1~", 19, {GAMEPAD_MAP_AXIS, 1, -1, GAMEPAD_MAP_INVERTED}},
        {"lefty:a12~", 19, {GAMEPAD_MAP_AXIS, 12, -1, GAMEPAD_MAP_INVERTED}},
        {"dpup:h10.1", 12, {GAMEPAD_MAP_HAT, 10, 1, 0}},
        {"A:b3", 0, {GAMEPAD_MAP_BUTTON, 3, -1, 0}},
        {"righty:-a3~", 25, {GAMEPAD_MAP_AXIS, 3, -1, GAMEPAD_MAP_NEGATIVE | GAMEPAD_MAP_INVERTED}},
        {"+leftx:b9", 17, {GAMEPAD_MAP_BUTTON, 9, -1, 0}},
        {"dpright:+a0", 15, {GAMEPAD_MAP_AXIS, 0, -1, GAMEPAD_MAP_POSITIVE}},
        // No digits read as 0; a hat without "." has mask 0.
        {"b:b", 1, {GAMEPAD_MAP_BUTTON, 0, -1, 0}},
        {"dpup:h1", 12, {GAMEPAD_MAP_HAT, 1, 0, 0}},
        // A later value of the same key wins.
        {"x:b1,x:a4", 2, {GAMEPAD_MAP_AXIS, 4, -1, 0}},
        // Bad letters and numbers past four digits leave the entry unmapped, with one line each.
        {"y:q3", 3, {GAMEPAD_MAP_UNMAPPED, -1, -1, 0}},
        {"y:b99999", 3, {GAMEPAD_MAP_UNMAPPED, -1, -1, 0}},
        {"y:b4294967297", 3, {GAMEPAD_MAP_UNMAPPED, -1, -1, 0}},
        {"dpup:h0.123456", 12, {GAMEPAD_MAP_UNMAPPED, -1, -1, 0}},
        // Unknown keys and empty values are skipped.
        {"nothing:b1,a:", 0, {GAMEPAD_MAP_UNMAPPED, -1, -1, 0}},
    };
    for (const Row& row : rows) {
        // A new capture for each row, so a message can't be credited to a later row.
        ConsoleCapture release(&ReleaseConsole);
        const std::string line = std::string("0300,Pad,") + row.field;
        Parsed record = Parse(line.c_str());
        // Must be an ASSERT, as the record is read right below.
        ASSERT_NE(record, nullptr) << row.field;
        const GamepadMappingEntry& got = record->entries[row.key];
        EXPECT_EQ(got.kind, row.want.kind) << row.field;
        EXPECT_EQ(got.index, row.want.index) << row.field;
        EXPECT_EQ(got.hatMask, row.want.hatMask) << row.field;
        EXPECT_EQ(got.flags, row.want.flags) << row.field;
        const std::string field = row.field;
        // The rows expected to print a message are named here by their text, so a new malformed
        // row has to be added to this list as well.
        const bool bad = field == "y:q3" || field == "y:b99999" || field == "y:b4294967297" || field == "dpup:h0.123456";
        EXPECT_EQ(release.Contains("Unable to parse gamepad mapping value - "), bad) << row.field;
    }
}

TEST_F(GamepadMappingTest, LinesNeedTwoCommasAndStopAtAFieldWithoutColon)
{
    // One comma gives a GUID and a name but no field part, so there is no record.
    EXPECT_EQ(Parse("03000000,OnlyName"), nullptr);
    EXPECT_EQ(Parse(nullptr), nullptr);
    Parsed plain = Parse("03000000,Pad,nocolon,a:b1");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->guid, "03000000");
    EXPECT_EQ(plain->name, "Pad");
    // Reading stops at nocolon, so the well-formed a:b1 after it is not taken either.
    for (const GamepadMappingEntry& entry : plain->entries) EXPECT_EQ(entry.kind, GAMEPAD_MAP_UNMAPPED);
    EXPECT_EQ(plain->inDatabase, 0);
    // A line without a platform field counts as a Windows one.
    EXPECT_EQ(plain->platform, GAMEPAD_PLATFORM_WINDOWS);

    struct Row {
        const char* field;
        int32_t platform;
    };
    // Platform names match without regard to case, and an unknown name gives 0, the same value as
    // Windows.
    const Row platforms[] = {{"platform:LINUX", 6}, {"platform:Mac OS X", 1}, {"platform:android", 4},
                             {"platform:Elsewhere", 0}, {"platform:windows", 0}};
    for (const Row& row : platforms) {
        // The platform field stands between two entries, so the check on key 1 shows that parsing
        // goes on after it.
        const std::string line = std::string("0300,Pad,a:b0,") + row.field + ",b:b1";
        Parsed record = Parse(line.c_str());
        EXPECT_EQ(record->platform, row.platform) << row.field;
        EXPECT_EQ(record->entries[1].kind, GAMEPAD_MAP_BUTTON) << row.field;
    }
}

TEST_F(GamepadMappingTest, WrittenLinesParseBackToTheSameEntries)
{
    // Between them the lines cover plain and half axes, inversion, hats with a two-digit mask,
    // keys beyond the usual buttons and a platform other than Windows.
    const char* lines[] = {
        kConversionBox,
        kN64,
        "03000000260900008888000000000000,Cyber Gadget GameCube Controller,a:b0,b:b1,dpdown:h0.4,"
        "dpleft:h0.8,dpright:h0.2,dpup:h0.1,lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b6,righttrigger:a4,"
        "rightx:a2,righty:a3~,start:b7,x:b2,y:b3,platform:Windows",
        "0300,Halves,righty:-a3~,lefttrigger:+a2,misc6:b30,touchpad:h3.12,platform:linux",
    };
    for (const char* line : lines) {
        Parsed record = Parse(line);
        const std::string text = GamepadMapping_ToString(record.get());
        // The written text ends in a comma, so parsing it back also shows that an empty last field
        // does no harm.
        EXPECT_EQ(text.back(), ',') << line;
        Parsed again = Parse(text.c_str());
        ASSERT_NE(again, nullptr) << text;
        EXPECT_EQ(again->guid, record->guid);
        EXPECT_EQ(again->name, record->name);
        EXPECT_EQ(again->platform, record->platform) << text;
        // All the keys are compared, including the unmapped ones, so an entry that appears from
        // nowhere fails as well as one that is lost.
        for (int32_t k = 0; k < GAMEPAD_MAPPING_KEYS; ++k) {
            EXPECT_EQ(again->entries[k].kind, record->entries[k].kind) << text << " key " << k;
            EXPECT_EQ(again->entries[k].index, record->entries[k].index) << text << " key " << k;
            EXPECT_EQ(again->entries[k].hatMask, record->entries[k].hatMask) << text << " key " << k;
            EXPECT_EQ(again->entries[k].flags, record->entries[k].flags) << text << " key " << k;
        }
    }
    Parsed halves = Parse("0300,Halves,righty:-a3~");
    // Pins the exact layout: the platform comes before the entries, and both the half-axis sign
    // and the inversion mark are written back.
    EXPECT_EQ(GamepadMapping_ToString(halves.get()), "0300,Halves,platform:Windows,righty:-a3~,");
}

TEST_F(GamepadMappingTest, TextsSplitIntoLinesAndReportTheBadOnes)
{
    ConsoleCapture errors(&ErrorConsole);
    // Mixes both line endings, blank lines and a comment, and ends without a line break. Of the
    // three remaining lines two are mappings, and the last one must count even though nothing
    // closes it.
    const std::string text = std::string("# comment\r\n\r\n") + kConversionBox + "\r\n\n" + "broken,line\n" + kN64;
    EXPECT_EQ(GamepadMapping_ParseText(text.data(), static_cast<int32_t>(text.size())), 2);
    EXPECT_EQ(errors.Text(), "Unable to parse mapping string - broken,line\n");
    ASSERT_NE(GamepadMapping_Head(), nullptr);
    // The last line parsed is at the head, so new records go in front.
    EXPECT_EQ(GamepadMapping_Head()->name, "8BitDo N64");
    EXPECT_EQ(GamepadMapping_Head()->inDatabase, 1);
    // A null text gives 0 even with a size of 10, so the size is not trusted on its own.
    EXPECT_EQ(GamepadMapping_ParseText(nullptr, 10), 0);
    // A list ends at its null pointer. The bad line is left out of the count but does not stop the
    // loading.
    const char* list[] = {kN64, "bad", nullptr};
    EXPECT_EQ(GamepadMapping_AddList(list), 1);
}

TEST_F(GamepadMappingTest, FindTakesTheNewestRecordOfThisPlatform)
{
    // An empty list gives null, not a default record.
    EXPECT_EQ(GamepadMapping_Find(kBoxGuid), nullptr);
    const char* older[] = {kConversionBox, nullptr};
    GamepadMapping_AddList(older);
    GamepadMapping* first = GamepadMapping_Find(kBoxGuid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "3 In 1 Conversion Box");
    // A Linux row of the same GUID never matches here; a later Windows row (upper-case GUID) hides the first.
    const char* later[] = {"03000000300F00000A01000000000000,Later Box,a:b1,platform:Windows",
                           "03000000300f00000a01000000000000,Linux Box,a:b1,platform:Linux", nullptr};
    // The Linux row is added last, so Find has to pass over a newer record with the same GUID to
    // reach Later Box.
    GamepadMapping_AddList(later);
    EXPECT_EQ(GamepadMapping_Find(kBoxGuid)->name, "Later Box");
}

TEST_F(GamepadMappingTest, SourcesComeInOrderSoTheVariableWinsOverTheFile)
{
    const std::string file = std::string(kConversionBox) + "\n";
    // The file and the variable describe the same GUID, so the name found tells which source won.
    m_bundle.WriteFile("gamecontrollerdb.txt", file);
    _wputenv_s(L"SDL_GAMECONTROLLERCONFIG", L"03000000300f00000a01000000000000,From Variable,a:b5,platform:Windows");
    GamepadMapping_LoadSources();
    // Reset before the first assertion, because a failed ASSERT leaves the test at once and the
    // variable would stay set for later tests.
    _wputenv_s(L"SDL_GAMECONTROLLERCONFIG", L"");
    GamepadMapping* found = GamepadMapping_Find(kBoxGuid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "From Variable");
    ASSERT_NE(found->next, nullptr);
    // The file's record is still in the list right behind the variable's: it is hidden, not
    // replaced.
    EXPECT_EQ(found->next->name, "3 In 1 Conversion Box");

    // The save area's file comes before the bundle's.
    GamepadMapping_FreeAll();
    // Now both areas hold a file of this name, and the name at the head shows which one was read.
    // The list was emptied first so that the head can't be an older record.
    m_save.WriteFile("gamecontrollerdb.txt", std::string(kN64) + "\n");
    EXPECT_EQ(GamepadMapping_LoadFile("gamecontrollerdb.txt"), 1);
    EXPECT_EQ(GamepadMapping_Head()->name, "8BitDo N64");
    EXPECT_EQ(GamepadMapping_LoadFile("missing.txt"), 0);
}

TEST_F(GamepadMappingTest, MarkUsedSetsOnlyIndicesBelowTheSize)
{
    Parsed record = Parse(kConversionBox);
    uint8_t used[12];
    // Filled with 7, a value the marking never writes, so an element that was skipped would stand
    // out.
    std::fill(std::begin(used), std::end(used), 7);
    GamepadMapping_MarkUsedButtons(record.get(), used, 12);
    // The conversion box uses buttons 0 to 11 without a gap, so all twelve are marked.
    const uint8_t wantButtons[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(std::equal(std::begin(used), std::end(used), wantButtons));
    // The line also uses axis 3, which lies outside a size of 3 and must not be written.
    GamepadMapping_MarkUsedAxes(record.get(), used, 3);
    EXPECT_EQ(used[0], 1);
    EXPECT_EQ(used[1], 1);
    EXPECT_EQ(used[2], 1);
    Parsed sparse = Parse("0300,Pad,a:b9,leftx:a5");
    GamepadMapping_MarkUsedButtons(sparse.get(), used, 6);
    // The first six elements were all 1 before the call, so a count of 0 shows that marking clears
    // the array first. Button 9 is past the size and is dropped.
    EXPECT_EQ(std::count(used, used + 6, 1), 0);
    GamepadMapping_MarkUsedAxes(sparse.get(), used, 6);
    EXPECT_EQ(used[5], 1);
    // Axis 5 is the last index within the size of 6, and nothing else is marked.
    EXPECT_EQ(std::count(used, used + 6, 1), 1);
}

std::string LowerName(std::string_view row)
{
    // The name lies between the first and second comma, so the row must have both.
    const size_t start = row.find(',') + 1;
    std::string name(row.substr(start, row.find(',', start) - start));
    // The character goes in as unsigned char because tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// The Windows rows of the pinned mapping header (libsdl2 2.26.5): a generator that drops or repeats rows
// changes this number, and so does a new pin, whose rows then need a look.
constexpr size_t kPinnedRowCount = 318;

// The generated built-in rows: every one of this platform, in name order without case, and parsable.
TEST(GamepadBuiltinRowsTest, RowsAreThisPlatformsSortedByNameAndHoldTheKnownOnes)
{
    std::vector<std::string_view> rows;
    // The row table ends at a null pointer and carries no count.
    for (const char* const* row = GamepadMapping_BuiltinRows(); *row != nullptr; ++row) rows.emplace_back(*row);
    // An ASSERT, so front and back are not called on an empty list.
    ASSERT_EQ(rows.size(), kPinnedRowCount);
    EXPECT_EQ(LowerName(rows.front()), "3drudder");
    EXPECT_EQ(LowerName(rows.back()), "zeroplus p4 wired gamepad");
    for (size_t i = 0; i < rows.size(); ++i) {
        // Adds the row's text to any failure in this pass, as the checks below don't print it
        // themselves.
        SCOPED_TRACE(rows[i]);
        EXPECT_TRUE(rows[i].ends_with(",platform:Windows"));
        // Parse needs a zero-terminated string, which a string_view does not promise, so the row
        // is copied.
        EXPECT_NE(Parse(std::string(rows[i]).c_str()), nullptr);
        if (i > 0) {
            // Equal names are allowed, since several controllers can share one under different
            // GUIDs.
            EXPECT_LE(LowerName(rows[i - 1]), LowerName(rows[i]));
        }
    }
    const char* wanted[] = {
        "xinput,XInput Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,"
        "leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,"
        "righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows",
        "03000000260900008888000000000000,Cyber Gadget GameCube Controller,a:b0,b:b1,dpdown:h0.4,dpleft:h0.8,"
        "dpright:h0.2,dpup:h0.1,lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b6,righttrigger:a4,rightx:a2,"
        "righty:a3~,start:b7,x:b2,y:b3,platform:Windows",
        // Hat d-pad with buttons as triggers.
        "030000008f0e00001200000000000000,Acme GA-02,a:b0,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
        "dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b5,leftx:a0,lefty:a1,rightshoulder:b6,rightstick:b11,"
        "righttrigger:b7,rightx:a3,righty:a2,start:b9,x:b2,y:b3,platform:Windows",
        // One output axis made of two input half axes.
        "03000000321500000009000000000000,Razer Serval,+lefty:+a2,-lefty:-a1,a:b0,b:b1,back:b12,dpdown:h0.4,"
        "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b8,leftx:a0,rightshoulder:b5,"
        "rightstick:b9,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows",
    };
    // The comparison is by content, so a single changed character in a row makes it count as
    // absent.
    for (const char* row : wanted) EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
}

TEST_F(GamepadMappingTest, BuiltinRowsLoadAndAreFoundByGuid)
{
    // Goes through the same loader as any other list, so the rows are found by the ordinary GUID
    // lookup.
    GamepadMapping_AddList(GamepadMapping_BuiltinRows());
    const uint8_t cube[GAMEPAD_GUID_BYTES] = {0x03, 0, 0, 0, 0x26, 0x09, 0, 0, 0x88, 0x88, 0, 0, 0, 0, 0, 0};
    GamepadMapping* found = GamepadMapping_Find(cube);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Cyber Gadget GameCube Controller");
}

// The generated known-controller table gives XInput's kinds to the Xbox pads and others theirs.
TEST(GamepadKnownControllersTest, KindsComeFromTheGeneratedTable)
{
    // The vendor is in the high word and the product in the low word. The last id is not in the
    // table and must give 0.
    const struct {
        uint32_t usbId;
        int32_t kind;
    } cases[] = {
        {0x045e028e, KNOWN_CONTROLLER_XBOX360}, {0x045e02d1, KNOWN_CONTROLLER_XBOXONE}, {0x0079181a, 33},
        {0x12345678, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(KnownController_Kind(c.usbId), c.kind) << std::hex << c.usbId;
    const auto rows = KnownController_Rows();
    const auto named = std::find_if(rows.begin(), rows.end(), [](const KnownControllerRow& row) {
        return row.usbId == 0x045e028e;
    });
    // Must stop the test when nothing was found, because the end iterator may not be dereferenced.
    ASSERT_NE(named, rows.end());
    EXPECT_STREQ(named->name, "Xbox 360 Controller");
}

}  // namespace
