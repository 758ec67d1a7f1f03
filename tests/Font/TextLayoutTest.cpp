// Line breaking and layout: CR/LF pairs, wrapping at whitespace, "unable to fit", space runs, word breaking, placement.
#include "Files/Font/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/TextState.h"
#include "Harness/ConsoleCapture.h"

namespace {

// Letters advance 10 pixels except B (12); the space advances 10; lines are 20 tall.
class TextLayoutTest : public ::testing::Test {
protected:
    // Font_Init and Font_ResetTable(1) run before the slot is filled, and slot 0 is selected last,
    // since the GR_Text_ calls in the tests measure with the selected font. The test keeps no
    // pointer to the font and never deletes it.
    void SetUp() override
    {
        auto* font = new CFontTD();
        std::vector<FontGlyph*> glyphs;
        // The glyph is 8 wide but advances by its shift, so the two differ on purpose: "AB" must
        // measure 10 + 12 = 22, which a sum of glyph widths would miss.
        const auto add = [&](uint16_t ch, int16_t shift) {
            FontGlyph* g = font->NewGlyph(0);
            g->ch = ch;
            g->w = 8;
            g->h = 20;
            g->shift = shift;
            glyphs.push_back(g);
        };
        add(' ', 10);
        for (uint16_t ch = 'A'; ch <= 'Z'; ++ch) {
            add(ch, ch == 'B' ? 12 : 10);
        }
        font->SetGlyphs(glyphs);
        font->lineHeight = 20;
        Font_Init();
        Font_ResetTable(1);
        Font_SetSlot(0, font, "fnt_test");
        GR_Text_SetFont(0);
    }
    void TearDown() override
    {
        GR_Text_Reset();
        Font_Free();
    }

    // Reads code points up to the zero that ends the line, so each line must be terminated inside
    // the buffer. The narrowing to char is harmless while the tests lay out ASCII text.
    static std::string Line(const TextLines& lines, size_t k)
    {
        std::string text;
        for (const uint32_t* c = lines.Text(k); *c != 0; ++c) {
            text += static_cast<char>(*c);
        }
        return text;
    }
    static std::vector<std::string> Lines(const TextLines& lines)
    {
        std::vector<std::string> out;
        for (size_t k = 0; k < lines.Count(); ++k) {
            out.push_back(Line(lines, k));
        }
        return out;
    }
};

TEST_F(TextLayoutTest, SplitPairsCarriageReturnsWithLineFeedsAndWrapsAtWhitespace)
{
    struct Case {
        const char* text;
        int32_t limit;
        std::vector<std::string> lines;
    };
    // A limit of -1 turns wrapping off. "AA AA" is 50 wide, so at 35 it breaks at the space, which
    // belongs to neither line. "AAAAA" is 50 wide and stays whole at 25, because it has no
    // whitespace to break at and one letter still fits. The three spaces at the break in "AA   AA"
    // vanish, while leading spaces are kept. LF LF gives a blank line, but CR LF LF does not.
    const Case cases[] = {
        {"A\n", -1, {"A"}},
        {"A\n\n", -1, {"A", ""}},
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\r\rB", -1, {"A", "", "B"}},
        {"A\r\n\nB", -1, {"A", "B"}},
        {"A\n\nB", -1, {"A", "", "B"}},
        {"", -1, {}},
        {"AA AA", 35, {"AA", "AA"}},
        {"AAAAA BB", 25, {"AAAAA", "BB"}},
        {"  AA", 100, {"  AA"}},
        {"AA   AA", 45, {"AA", "AA"}},
        {"AA\nAB", 15, {"AA", "AB"}},
    };
    for (const Case& c : cases) {
        TextLines lines;
        GR_Text_SplitLines(c.text, c.limit, lines);
        EXPECT_EQ(Lines(lines), c.lines) << c.text << " / " << c.limit;
    }
}

TEST_F(TextLayoutTest, ACharacterWiderThanTheLimitStopsTheSplit)
{
    struct Case {
        const char* text;
        int32_t limit;
        std::vector<std::string> kept;
    };
    // Zero is a real limit here, unlike -1. An A needs 10 pixels, so limits of 5 and 0 fail on the
    // first letter and no line is kept, not even for the paragraphs that follow.
    const Case cases[] = {{"AB", 5, {}}, {"A", 0, {}}, {"A\nB", 0, {}}, {"AA\n\nA\n", 0, {}}};
    for (const Case& c : cases) {
        // A new capture per case keeps the message of one case from satisfying the next.
        ConsoleCapture release(&ReleaseConsole);
        TextLines lines;
        GR_Text_SplitLines(c.text, c.limit, lines);
        EXPECT_EQ(Lines(lines), c.kept) << c.text;
        EXPECT_TRUE(release.Contains("with width " + std::to_string(c.limit) + " - unable to fit")) << release.Text();
    }
}

TEST_F(TextLayoutTest, WidthsAndHeightsOfLines)
{
    CFontTD* font = GR_Text_GetFontObject();
    const uint32_t ab[] = {'A', 'B', 0};
    EXPECT_EQ(font->GetLineWidth(ab, 2.0f), 24);  // the separation falls between characters only
    EXPECT_FLOAT_EQ(font->GetTextWidth(ab, 2, 2.0f), 24.0f);
    EXPECT_EQ(font->GetLineWidth(nullptr, 2.0f), 0);
    // The widest line counts, not the sum: "AB" is 22 and "ABB" is 10 + 12 + 12 = 34.
    EXPECT_EQ(GR_Text_GetWidth("AB\nABB", -1, 0.0f), 34);
    // A separation of -1 falls back to the line height, 3 * 20 = 60. With 30, two steps of 30 plus
    // the last line's own 20 give 80.
    EXPECT_EQ(GR_Text_GetHeight("A\nB\nC", -1, -1), 60);
    EXPECT_EQ(GR_Text_GetHeight("A\nB\nC", 30, -1), 80);
    EXPECT_EQ(GR_Text_GetHeight("", 30, -1), 0);
}

// The blank paragraph yields no line of its own but still takes up height, so only two lines come
// back for three paragraphs.
TEST_F(TextLayoutTest, LayoutCollapsesSpacesAndCountsBlankParagraphs)
{
    TextLines lines;
    float width = -1;
    float height = -1;
    GR_Text_Layout("AA  AA\n   \nAA", lines, 1000, 0x7FFFFFFF, 0, true, 0, 0.0f, 1.0f, 5.0f, &width, &height);
    ASSERT_EQ(Lines(lines), (std::vector<std::string>{"AA AA", "AA"}));
    EXPECT_FLOAT_EQ(lines.lines[0].y, 0.0f);
    EXPECT_FLOAT_EQ(lines.lines[1].y, 52.0f);  // 21 + 5 for the first paragraph, 21 + 5 for the blank one
    // The last line adds its height without separation: 52 + 20 = 72. The width is that of "AA AA"
    // with one space, 50, where the uncollapsed text would be 60.
    EXPECT_FLOAT_EQ(height, 72.0f);
    EXPECT_FLOAT_EQ(width, 50.0f);
    EXPECT_EQ(lines.lines[0].words, 2);
    EXPECT_TRUE(lines.lines[0].last);

    // The same TextLines and the same outputs are used again, so this also checks that old lines
    // are dropped and that both sizes are written as zero for empty text.
    GR_Text_Layout("", lines, 1000, 100, 0, true, 0, 0.0f, 7.0f, 9.0f, &width, &height);
    EXPECT_EQ(lines.Count(), 0u);
    EXPECT_FLOAT_EQ(width, 0.0f);
    EXPECT_FLOAT_EQ(height, 0.0f);
}

TEST_F(TextLayoutTest, LayoutWrapsJustifiesAndBreaksWords)
{
    TextLines lines;
    // Alignment 3 justifies. "AA AA" is 50 wide in a box of 55, and the 5 pixels left over go to
    // its single gap. A third word would need 80, so it wraps.
    GR_Text_Layout("AA AA AA", lines, 55, 0x7FFFFFFF, 3, true, 0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    ASSERT_EQ(Lines(lines), (std::vector<std::string>{"AA AA", "AA"}));
    EXPECT_FLOAT_EQ(lines.lines[0].gap, 5.0f);
    EXPECT_FLOAT_EQ(lines.lines[1].gap, 0.0f);  // a paragraph's last line is never justified

    // With word breaking on, three letters take 30 of the 35 pixels and a fourth would need 40, so
    // eight letters split 3, 3, 2. With it off, the long word sticks out of the box whole.
    GR_Text_Layout("AAAAAAAA BB", lines, 35, 0x7FFFFFFF, 0, true, 1, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"AAA", "AAA", "AA", "BB"}));
    GR_Text_Layout("AAAAAAAA BB", lines, 35, 0x7FFFFFFF, 0, true, 0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"AAAAAAAA", "BB"}));
}

TEST_F(TextLayoutTest, LayoutPlacesLinesInTheBox)
{
    struct Case {
        int32_t align;
        bool wrap;
        float x0;
        float x1;
        float y0;
    };
    // The lines are 20 and 40 wide. Without wrapping they align against the widest line, so
    // centring the first gives (40 - 20) / 2 = 10. With wrapping they align against the box,
    // giving (100 - 20) / 2 = 40. The vertical flags place 40 pixels of text in 100: 30 for the
    // middle, 60 for the bottom, and nothing moves when wrapping is off.
    const Case cases[] = {
        {0, false, 0.0f, 0.0f, 0.0f},     {1, false, 10.0f, 0.0f, 0.0f},  {2, false, 20.0f, 0.0f, 0.0f},
        {1, true, 40.0f, 30.0f, 0.0f},    {2, true, 80.0f, 60.0f, 0.0f},  {0x100, true, 0.0f, 0.0f, 30.0f},
        {0x200, true, 0.0f, 0.0f, 60.0f}, {0x200, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TextLines lines;
        GR_Text_Layout("AA\nAAAA", lines, 100, 100, c.align, c.wrap, 0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
        ASSERT_EQ(lines.Count(), 2u);
        EXPECT_FLOAT_EQ(lines.lines[0].x, c.x0) << c.align << c.wrap;
        EXPECT_FLOAT_EQ(lines.lines[1].x, c.x1) << c.align << c.wrap;
        EXPECT_FLOAT_EQ(lines.lines[0].y, c.y0) << c.align << c.wrap;
    }
}

TEST_F(TextLayoutTest, MeasuringWithAFontRestoresTheSelection)
{
    GR_Text_SetFont(0);
    float width = 0;
    float height = 0;
    GR_Text_MeasureWithFont("AB\nA", 0, 0.0f, 0.0f, 0.0f, &width, &height);
    EXPECT_FLOAT_EQ(width, 22.0f);
    EXPECT_FLOAT_EQ(height, 40.0f);
    EXPECT_EQ(GR_Text_GetFont(), 0);
    GR_Text_SetHAlign(2);
    // A vertical alignment of 7 reads back as 0, while the horizontal 2 is kept.
    GR_Text_SetVAlign(7);
    EXPECT_EQ(GR_Text_GetHAlign(), 2);
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
    // The ideographic space counts as whitespace, the non-breaking figure space does not, and the
    // terminating zero does.
    EXPECT_TRUE(GR_Text_IsWhitespace(0x3000));
    EXPECT_FALSE(GR_Text_IsWhitespace(0x2007));
    EXPECT_TRUE(GR_Text_IsWhitespace(0));
}

}  // namespace

namespace {

TEST_F(TextLayoutTest, RandomTextsKeepEveryLineInsideItsBuffer)
{
    // The fixed seed lets a rerun of the same build meet the same texts, so a failure can be
    // repeated.
    std::mt19937 random(204);
    // Space is listed twice to make runs of spaces common. The array has no terminator, so sizeof
    // is exactly the number of choices.
    const char alphabet[] = {'A', 'B', ' ', ' ', '\n', '\r', 'Z'};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t length = random() % 24;
        for (size_t k = 0; k < length; ++k) {
            text += alphabet[random() % sizeof alphabet];
        }
        // Boxes from 0 to 59 include ones narrower than a single letter.
        const auto box = static_cast<int32_t>(random() % 60);
        TextLines lines;
        GR_Text_Layout(text.c_str(), lines, box, 100, static_cast<int32_t>(random() % 4) | 0x100, (random() & 1) != 0,
                       static_cast<int32_t>(random() & 1), 0.0f, 1.0f, 2.0f, nullptr, nullptr);
        for (size_t k = 0; k < lines.Count(); ++k) {
            ASSERT_LT(lines.lines[k].start, lines.buffer.size()) << text;
            // The start was checked just before, so the search begins inside the buffer. A zero
            // must follow it, or reading the line would run past the end.
            ASSERT_EQ(std::find(lines.buffer.begin() + static_cast<ptrdiff_t>(lines.lines[k].start), lines.buffer.end(), 0u) ==
                          lines.buffer.end(),
                      false)
                << text;
        }
        // Narrow boxes make the split report text that does not fit, and the capture takes those
        // messages.
        ConsoleCapture release(&ReleaseConsole);
        GR_Text_SplitLines(text.c_str(), box, lines);
        for (size_t k = 0; k < lines.Count(); ++k) {
            ASSERT_LT(lines.lines[k].start, lines.buffer.size()) << text;
        }
    }
}

}  // namespace
