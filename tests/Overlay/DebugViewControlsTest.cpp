// What the debug views' controls compute before drawing (saturated numbers, colours, slider ranges, drop-down choices, sprite frames and rectangles, edit buffers) and a section's settings copied and pasted as JSON.
#include "Harness/InstanceTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/DebugViewControls.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the calculations behind the debug views without drawing anything, then copies a section's
// settings out as JSON and pastes them back. The value tests are mostly tables of inputs and
// expected results, chosen at the edges where a number overflows, is not a number or falls outside
// its range. The settings tests need more: structs holding variables, references to those
// variables, and controls made on the references, which all go into the current section.
// References, views and overlay state are global, so that fixture resets them around each test.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(DebugViewValues, ScriptNumbersBecomeSaturatedWholeNumbersAndColours)
{
    // Fractions are cut towards zero, infinities stop at the range ends and NaN becomes 0. A
    // colour may use the full unsigned range, so 4294967295 stays 0xFFFFFFFF where the whole
    // number stops at INT32_MAX. A negative number gives the bits of its saturated int, as with
    // -2.9, which becomes -2 and then 0xFFFFFFFE.
    const struct {
        double number;
        int32_t whole;
        uint32_t colour;
    } rows[] = {
        {2.9, 2, 2},
        {-2.9, -2, 0xFFFFFFFEu},
        {1e300, INT32_MAX, 0xFFFFFFFFu},
        {-1e300, INT32_MIN, 0x80000000u},
        {kInf, INT32_MAX, 0xFFFFFFFFu},
        {kNaN, 0, 0},
        {4294967295.0, INT32_MAX, 0xFFFFFFFFu},
        {-1, -1, 0xFFFFFFFFu},
    };
    for (const auto& row : rows) {
        const RValue v = RValue_MakeReal(row.number);
        EXPECT_EQ(DbgValue_ToInt32(v), row.whole) << row.number;
        EXPECT_EQ(DbgColour_FromValue(v), row.colour) << row.number;
    }
    // An edit keeps the alpha byte and puts red lowest.
    const float rgb[3] = {1.0f, 0.0f, 0.5f};
    // Red 1.0 gives FF in the lowest byte, green gives 00, and blue 0.5 is 127.5 of 255, rounded
    // up to 80. The 7F on top comes from the old colour, whose other bytes are replaced.
    EXPECT_EQ(DbgColour_Compose(rgb, 0x7F123456u), 0x7F8000FFll);
    EXPECT_EQ(DbgColour_Compose(rgb, 0xFF000000u), 0xFF8000FFll) << "a colour above the int range stays positive";
}

TEST(DebugViewValues, SliderRangesStayInsideWhatTheLibraryAccepts)
{
    const double realLimit = std::numeric_limits<double>::max() / 2.0;
    // The division is between ints, so the limit is the whole number 1073741823.
    const double intLimit = std::numeric_limits<int32_t>::max() / 2;
    // A step above 0 makes the slider count positions: quarters from 0 to 1 give 1 / 0.25 = 4
    // steps. A step of 0 or below leaves it continuous, with ends held to half the type's range. A
    // step count too big for an int stops at the int limit, and a maximum below the minimum gives
    // 0 steps instead of a negative count.
    const struct {
        const char* form;
        double minimum, maximum, step;
        bool whole;
        bool stepped;
        int32_t steps;
        double low, high;  // continuous ends
    } rows[] = {
        {"quarters", 0, 1, 0.25, false, true, 4, 0, 1},
        {"step 0 is continuous", 0, 1, 0, false, false, 0, 0, 1},
        {"negative step", -3, 3, -1, false, false, 0, -3, 3},
        {"dbg_slider defaults", 2.2250738585072014e-308, 1.7976931348623157e308, -1, false, false, 0,
         2.2250738585072014e-308, realLimit},
        {"dbg_slider_int defaults", 0, -2147483648.0, -1, true, false, 0, 0, -intLimit},
        {"more steps than an int holds", 0, 1e300, 1e-300, false, true, static_cast<int32_t>(intLimit), 0, 1e300},
        {"maximum below minimum", 5, 1, 1, true, true, 0, 5, 1},
    };
    for (const auto& row : rows) {
        const DbgSliderRange range = DbgSlider_Range(row.minimum, row.maximum, row.step, row.whole);
        EXPECT_EQ(range.stepped, row.stepped) << row.form;
        // Step count and continuous ends are alternatives, so each row is checked only for the
        // form it takes.
        if (row.stepped) {
            EXPECT_EQ(range.steps, row.steps) << row.form;
        } else {
            EXPECT_EQ(range.minimum, row.low) << row.form;
            EXPECT_EQ(range.maximum, row.high) << row.form;
        }
    }
    // Five positions for quarters, the nearest one for a value between them.
    std::vector<double> written;
    for (int32_t position = 0; position <= 4; ++position) {
        written.push_back(position * 0.25 + 0.0);
    }
    EXPECT_EQ(written, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // The value is divided by the step and rounded, so 0.6 / 0.25 = 2.4 gives position 2. Results
    // outside 0 to 4 go to the nearer end, and NaN goes to 0.
    EXPECT_EQ(DbgSlider_StepOf(0.6, 0, 0.25, 4), 2);
    EXPECT_EQ(DbgSlider_StepOf(7, 0, 0.25, 4), 4);
    EXPECT_EQ(DbgSlider_StepOf(-7, 0, 0.25, 4), 0);
    EXPECT_EQ(DbgSlider_StepOf(kNaN, 0, 0.25, 4), 0);
}

TEST(DebugViewValues, SpriteFramesAndRectanglesStayInsideTheEntry)
{
    // Frames wrap in both directions: 5 of 4 shows 1, and -1 shows the last, 3. INT32_MIN leaves a
    // remainder of -2 by 3, which plus 3 is 1. A count of 0 gives frame 0, since there is nothing
    // to divide by.
    const struct {
        int32_t frame, count, shown;
    } frames[] = {{5, 4, 1}, {-1, 4, 3}, {-4, 4, 0}, {-5, 4, 3}, {INT32_MIN, 3, 1}, {2, 0, 0}};
    for (const auto& f : frames) {
        EXPECT_EQ(DbgSprite_FrameOf(f.frame, f.count), f.shown) << f.frame << " of " << f.count;
    }

    // On a 32 by 16 entry a start that is negative or past the edge goes back to 0, and a size of
    // 0 means all that remains. A size that is too big is cut at the edge: from 8,4 there are 32 -
    // 8 = 24 across and 16 - 4 = 12 down.
    const struct {
        int32_t x, y, width, height;
        DbgRect expected;
    } rects[] = {
        {0, 0, 0, 0, {0, 0, 32, 16}},
        {-5, -1, 8, 4, {0, 0, 8, 4}},
        {40, 16, 0, 0, {0, 0, 32, 16}},
        {8, 4, 100, 100, {8, 4, 24, 12}},
        {31, 15, 1, 1, {31, 15, 1, 1}},
    };
    for (const auto& r : rects) {
        const DbgRect got = DbgSprite_SubRect(32, 16, r.x, r.y, r.width, r.height);
        EXPECT_EQ((std::vector<int32_t>{got.x, got.y, got.width, got.height}),
                  (std::vector<int32_t>{r.expected.x, r.expected.y, r.expected.width, r.expected.height}))
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }

    float width = -1.0f;
    float height = -1.0f;
    EXPECT_FALSE(DbgSprite_DisplaySize(0, 16, 0, 0, &width, &height)) << "an entry without width draws nothing";
    // A width given alone scales the height with it: 64 is twice 32, so 16 becomes 32. A height
    // given alone does not do the reverse, as the width below stays at its natural 32.
    ASSERT_TRUE(DbgSprite_DisplaySize(32, 16, 64, 0, &width, &height));
    EXPECT_EQ(width, 64.0f);
    EXPECT_EQ(height, 32.0f);
    ASSERT_TRUE(DbgSprite_DisplaySize(32, 16, 0, 5, &width, &height));
    EXPECT_EQ(width, 32.0f);
    EXPECT_EQ(height, 5.0f);
}

TEST(DebugViewValues, TheEditBufferTakesWholeCharactersUpToItsLastByte)
{
    char buffer[DBG_TEXT_INPUT_BYTES];
    const std::string plain(2000, 'a');
    DbgText_Fill(buffer, sizeof buffer, plain.c_str());
    // 1023 characters are kept, with the terminating zero after them.
    EXPECT_EQ(std::string(buffer), plain.substr(0, 1023));
    // A two-byte character that would end past the last usable byte is left out whole.
    std::string accented(1022, 'a');
    // After 1022 letters one usable byte is left, too few for the two-byte character. Copying
    // stops there, so the z that follows is dropped as well, although it alone would fit.
    accented.append("\xC3\xA9z");
    DbgText_Fill(buffer, sizeof buffer, accented.c_str());
    EXPECT_EQ(std::string(buffer), std::string(1022, 'a'));
    DbgText_Fill(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");

    const struct {
        const char* type;
        const char* text;
        uint32_t kind;
        double value;
    } inputs[] = {
        {"i", "42", KIND_INT64, 42}, {"d", "-7", KIND_INT64, -7}, {"real", "2.5", KIND_NUMBER, 2.5},
        {"g", "x", KIND_NUMBER, 0},  {"string", "2.5", KIND_STRING, 0}, {"", "hi", KIND_STRING, 0},
    };
    for (const auto& in : inputs) {
        RValue v = DbgTextInput_Parse(DbgTextInput_TypeOf(in.type), in.text);
        EXPECT_EQ(v.Kind(), in.kind) << in.type;
        if (in.kind == KIND_STRING) {
            EXPECT_STREQ(RValue_StringText(&v), in.text);
        } else {
            EXPECT_EQ(RValue_ToReal(&v), in.value) << in.type;
        }
        // Some rows produce strings, which hold memory that has to be released.
        RValue_Free(&v);
    }
    const RValue unset = RValue_MakeUnset();
    EXPECT_EQ(DbgText_OfValue(unset), "unset");
}

TEST(DebugViewValues, ADropDownShowsTheFirstItemOfTheValueElseTheFirstItem)
{
    DBGControl text(DbgControlKind::DropDown, "choice", nullptr);
    // An item without a number takes the one before it plus 1, so a is 5, b is 6 and c is 7. The
    // value 7 therefore selects index 2, while 9 and 6.5 match no item and show index 0.
    DbgDropDown_ParseItems("a:5,b,c", text.itemNames, text.itemNumbers);
    const struct {
        RValue value;
        int32_t selected;
    } rows[] = {
        {RValue_MakeReal(7), 2}, {RValue_MakeReal(9), 0}, {RValue_MakeReal(6), 1}, {RValue_MakeInt64(5), 0},
        {RValue_MakeReal(6.5), 0}, {RValue_MakeUnset(), 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DbgDropDown_Selected(text, row.value), row.selected) << RValue_ToReal(&row.value);
    }

    // The array form compares script values (the script comparison: a string against a string, a
    // number against a number).
    DBGControl list(DbgControlKind::DropDown, "choice", nullptr);
    Script_ReturnNewArray(list.itemValues, 3);
    RValue word = RValue_MakeUndefined();
    RValue_InitString(&word, "two");
    Script_ArrayPush(list.itemValues, RValue_MakeReal(1));
    Script_ArrayPush(list.itemValues, word);
    Script_ArrayPush(list.itemValues, RValue_MakeReal(2));
    // Here the item values are 1, "two" and 2, so the string matches at index 1 and the number 2
    // at index 2. A 3 is not in the array and falls back to index 0.
    EXPECT_EQ(DbgDropDown_Selected(list, word), 1);
    EXPECT_EQ(DbgDropDown_Selected(list, RValue_MakeReal(2)), 2);
    EXPECT_EQ(DbgDropDown_Selected(list, RValue_MakeReal(3)), 0);
    RValue_Free(&word);
}

TEST(DebugViewValues, DropDownItemValuesSaturateAtTheIntRange)
{
    std::vector<std::string> names;
    std::vector<int64_t> values;
    // The number for a stops at INT32_MAX, and b then continues with one more, 2147483648, which
    // fits because the values are 64-bit. The blank before the 3 is skipped.
    DbgDropDown_ParseItems("a:99999999999,b,c:-99999999999,d: 3", names, values);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(values, (std::vector<int64_t>{INT32_MAX, INT64_C(2147483648), INT32_MIN, 3}));
}

// Holds two structs that share the variable name hp, with speed only on the first. This lets a
// test put two controls under one settings key and see which values a paste reaches.
class DebugViewSettingsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        DbgRef_ResetForTest();
        DebugViews_ResetForTest();
        m_first = Struct_Create(&m_firstValue);
        m_second = Struct_Create(&m_secondValue);
        m_first->AddReal("hp", 5);
        m_first->AddReal("speed", 1.5);
        m_second->AddReal("hp", 9);
    }
    void TearDown() override
    {
        // Views and references go before the structs are freed, because a reference is created
        // with a pointer to its owning struct.
        DebugViews_ResetForTest();
        DbgRef_ResetForTest();
        RValue_Free(&m_firstValue);
        RValue_Free(&m_secondValue);
        g_DebugOverlayState = DebugOverlayState{};
        InstanceTest::TearDown();
    }
    static int32_t Ref(KVObjectBase* owner, const char* name)
    {
        return DbgRef_Create(name, owner, Code_Variable_FindOrAdd(nullptr, name), DBGREF_NO_INDEX);
    }
    static double Value(KVObjectBase* owner, const char* name)
    {
        return RValue_ToReal(owner->FindVar(Code_Variable_FindOrAdd(nullptr, name)));
    }
    // Relies on a current view with a current section, so tests create a control before they call
    // it.
    static const DBGSection& Section() { return *DebugViews_Current()->current; }

    RValue m_firstValue = RValue_MakeUndefined();
    RValue m_secondValue = RValue_MakeUndefined();
    KVObjectBase* m_first = nullptr;
    KVObjectBase* m_second = nullptr;
};

TEST_F(DebugViewSettingsTest, CopyThenPasteRestoresEveryValueAndOneKeyWritesEveryMatchingControl)
{
    ASSERT_NE(DbgSlider_Create(nullptr, Ref(m_first, "speed"), 0, 10, -1), nullptr);
    ASSERT_NE(DbgCheckBox_Create(nullptr, Ref(m_first, "hp")), nullptr);
    ASSERT_NE(DbgWatch_Create(nullptr, Ref(m_first, "hp")), nullptr);  // watches keep no settings
    ASSERT_NE(DbgCheckBox_Create(nullptr, Ref(m_second, "hp")), nullptr);  // the same key
    const std::string copied = DbgSection_SettingsText(Section());
    EXPECT_NE(copied.find('\n'), std::string::npos) << "pretty-printed: " << copied;
    EXPECT_NE(copied.find("\"speed\""), std::string::npos) << copied;

    // Both values change after the copy, so the paste has something to restore.
    m_first->AddReal("speed", 7);
    m_first->AddReal("hp", 1);
    EXPECT_TRUE(DbgSection_ApplySettingsText(Section(), copied.c_str()));
    EXPECT_EQ(Value(m_first, "speed"), 1.5);
    // The text holds one "hp" (the last control's, 9); both controls named by it take it.
    EXPECT_EQ(Value(m_first, "hp"), 9);
    EXPECT_EQ(Value(m_second, "hp"), 9);
}

TEST_F(DebugViewSettingsTest, PastingWhatMatchesNothingOrIsNoObjectChangesNothing)
{
    ASSERT_NE(DbgCheckBox_Create(nullptr, Ref(m_first, "hp")), nullptr);
    // The result tells whether the text was a JSON object and not whether a control changed: an
    // unknown key still returns true. The unclosed object names hp, yet hp has to stay 5, so
    // nothing may be written before the whole text has parsed.
    const struct {
        const char* text;
        bool applied;
    } pastes[] = {
        {"{\"other\": 3}", true}, {"[1, 2]", false}, {"3", false}, {"not json", false}, {"{\"hp\": 1", false},
        {"", false},
    };
    for (const auto& paste : pastes) {
        EXPECT_EQ(DbgSection_ApplySettingsText(Section(), paste.text), paste.applied) << paste.text;
        EXPECT_EQ(Value(m_first, "hp"), 5) << paste.text;
    }
}

}  // namespace
