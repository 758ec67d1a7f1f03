// Text measuring and line breaking: font selection, the draw_text line breaker and the box layout of UI texts.
#include "Files/Font/TextLayout.h"

#include <algorithm>
#include <cstring>

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/TextState.h"
#include "Files/Support/UTF8.h"
#include "Platform/Console.h"

namespace {

// The width limit of a split without one.
constexpr int32_t kNoLimit = 10000000;
constexpr uint32_t kCR = 13;
constexpr uint32_t kLF = 10;
constexpr uint32_t kSpace = 32;

// The n characters of the text and a terminating 0, with room for `extra` more.
std::vector<uint32_t> Decode(const char* text, size_t extraFactor)
{
    // Null text is read as the empty string, so the result holds at least its terminating 0;
    // callers may read element 0 and take size() - 1 as the character count.
    std::vector<uint32_t> buffer;
    for (const char* cursor = text != nullptr ? text : ""; *cursor != '\0';) {
        buffer.push_back(UTF8_GetChar(&cursor));
    }
    buffer.reserve(buffer.size() * extraFactor + 1);
    buffer.push_back(0);
    return buffer;
}

bool IsBreak(uint32_t ch)
{
    return ch == kCR || ch == kLF;
}

void AddLine(TextLines& lines, size_t start)
{
    TextLines::Line line;
    line.start = start;
    lines.lines.push_back(line);
}

// One step of the split with a width limit: the scan of a line; returns whether it consumed anything.
struct Scan {
    size_t i;
    int32_t w;
    bool advanced;
};

// Both loops stop once w reaches the limit, so w can pass it by the last character added. From i =
// 0 with advances of 4, a limit of 10 stops at i = 3 with w = 12, and a limit of 8 stops at i = 2
// with w = 8. The caller steps back only when w is over the limit, so both end on index 2, the
// first character that does not fit.
Scan ScanLimited(CFontTD& font, const std::vector<uint32_t>& buf, size_t n, size_t i, int32_t limit)
{
    Scan scan{i, 0, false};
    int32_t prev = -1;
    while (scan.i < n && scan.w < limit && buf[scan.i] == kSpace) {
        scan.w += font.GetAdvance(prev, kSpace);
        prev = static_cast<int32_t>(kSpace);
        ++scan.i;
    }
    const size_t lineStart = scan.i;
    prev = -1;
    while (scan.i < n && scan.w < limit && !IsBreak(buf[scan.i])) {
        scan.w += font.GetAdvance(prev, buf[scan.i]);
        prev = static_cast<int32_t>(buf[scan.i]);
        ++scan.i;
    }
    scan.advanced = scan.i > lineStart;
    return scan;
}

// Ends a wrapped line at its break: finds the whitespace to break at (or lets the word overflow), cuts
// trailing whitespace and terminates the line; the index of the consumed break character.
size_t WrapAt(std::vector<uint32_t>& buf, size_t n, size_t s, size_t i)
{
    // In "ab cde" with i on the e, j walks back to 3, just after the space, so i becomes 2, the
    // line is "ab" and the caller goes on at "cde". If j gets down to s + 1 there is no usable
    // earlier break, and i runs forward to the end of the word, leaving the line wider than the
    // limit.
    if (i < n && !GR_Text_IsWhitespace(buf[i])) {
        size_t j = i;
        while (j > s + 1 && !GR_Text_IsWhitespace(buf[j - 1])) {
            --j;
        }
        if (j > s + 1) {
            i = j - 1;
        } else {
            while (i < n && !GR_Text_IsWhitespace(buf[i])) {
                ++i;
            }
        }
    }
    size_t k = i;
    while (k > s && GR_Text_IsWhitespace(buf[k - 1])) {
        --k;
    }
    buf[k] = 0;
    buf[i] = 0;
    return i;
}

}  // namespace

// CR and LF fall in the 0x09 to 0x0D range, so a word running over the limit still ends at a line
// break. The no-break space U+00A0 is not listed, so no line is cut there.
bool GR_Text_IsWhitespace(uint32_t ch)
{
    return ch == 0 || (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0x1680 || ch == 0x180E ||
           (ch >= 0x2000 && ch <= 0x2006) || (ch >= 0x2008 && ch <= 0x200D) || ch == 0x2028 || ch == 0x2029 ||
           ch == 0x205F || ch == 0x3000;
}

// An index with no font is stored as -1, so GR_Text_GetFont then gives -1 and not the index passed
// in. The font object is looked up later, by GR_Text_GetFontObject.
void GR_Text_SetFont(int32_t index)
{
    TextState& state = GR_Text_EditState();
    if (Font_Exists(index)) {
        state.font = index;
        return;
    }
    state.font = -1;
    if (state.builtinFont == nullptr) {
        state.builtinFont = Font_GetBuiltin();
    }
}

int32_t GR_Text_GetFont()
{
    return GR_Text_GetState().font;
}

// Looks the font up again on every call; when the lookup gives null, the built-in font is used
// while state.font keeps its index. The measuring code uses the result without a null check, so
// the built-in font must be available by then.
CFontTD* GR_Text_GetFontObject()
{
    TextState& state = GR_Text_EditState();
    state.fontObject = Font_Get(state.font);
    if (state.fontObject == nullptr) {
        if (state.builtinFont == nullptr) {
            state.builtinFont = Font_GetBuiltin();
        }
        state.fontObject = state.builtinFont;
    }
    return state.fontObject;
}

void GR_Text_SetHAlign(int32_t value)
{
    GR_Text_EditState().halign = value == 1 || value == 2 ? value : 0;
}

void GR_Text_SetVAlign(int32_t value)
{
    GR_Text_EditState().valign = value == 1 || value == 2 ? value : 0;
}

int32_t GR_Text_GetHAlign()
{
    return GR_Text_GetState().halign;
}

int32_t GR_Text_GetVAlign()
{
    return GR_Text_GetState().valign;
}

// Truncates to whole pixels after every character, so fractions are lost along the line: three
// advances of 5 at scale 1.5 with no separation give 7, 14 and 21, not 22.5. The separation goes
// into acc and not w, so none is counted after the last character.
int32_t CFontTD::GetLineWidth(const uint32_t* line, float separation)
{
    int32_t w = 0;
    int32_t acc = 0;
    int32_t prev = -1;
    for (const uint32_t* c = line; c != nullptr && *c != 0; ++c) {
        w = static_cast<int32_t>(static_cast<float>(GetAdvance(prev, *c)) * scaleX + static_cast<float>(acc));
        acc = static_cast<int32_t>(static_cast<float>(w) + separation);
        prev = static_cast<int32_t>(*c);
    }
    return w;
}

float CFontTD::GetTextWidth(const uint32_t* chars, int32_t count, float separation)
{
    if (chars == nullptr || count < 1) {
        return 0.0f;
    }
    float width = 0.0f;
    int32_t prev = -1;
    for (int32_t k = 0; k < count && chars[k] != 0; ++k) {
        width += static_cast<float>(GetAdvance(prev, chars[k])) * scaleX;
        // Tests the next character and not the count, so a word followed by a space includes a
        // trailing separation. With advances of 8 and separation 1, "ab" is 18 wide inside "ab cd"
        // but 17 before the final 0. chars[count] must therefore be readable.
        if (chars[k + 1] != 0) {
            width += separation;
        }
        prev = static_cast<int32_t>(chars[k]);
    }
    return width;
}

// Lines are start offsets into lines.buffer, and a line is ended by writing a 0 over its break. A
// new line starts only while characters remain, so empty text gives no lines, and "a" followed by
// LF gives one with no empty line after it.
void GR_Text_SplitLines(const char* text, int32_t widthLimit, TextLines& lines)
{
    lines.Clear();
    CFontTD* font = GR_Text_GetFontObject();
    const int32_t limit = widthLimit < 0 ? kNoLimit : widthLimit;
    std::vector<uint32_t>& buf = lines.buffer;
    buf = Decode(text, 1);
    const size_t n = buf.size() - 1;
    size_t s = 0;
    size_t i = 0;
    // The character at which the last advancing scan stopped. It is kept apart because a break in
    // the buffer is overwritten with 0 before the pair test below needs it.
    uint32_t last = buf[0];
    while (s < n) {
        Scan scan{i, 0, false};
        if (widthLimit < 0) {
            while (scan.i < n && !IsBreak(buf[scan.i])) {
                ++scan.i;
            }
            scan.advanced = scan.i > i;
        } else {
            scan = ScanLimited(*font, buf, n, i, limit);
        }
        i = scan.i;
        if (scan.advanced) {
            last = buf[i];
        }
        if (i == s && ((last == kCR && buf[i] == kLF) || (last == kLF && buf[i] == kCR))) {
            s = ++i;  // the second half of a CR LF or LF CR pair
            continue;
        }
        if (widthLimit < 0) {
            last = buf[i];
            buf[i] = 0;
            AddLine(lines, s);
        } else {
            // The scan went over the limit on its last character, so i steps back onto the
            // character that did not fit.
            if (scan.w > limit) {
                --i;
            }
            if (IsBreak(buf[i])) {
                buf[i] = 0;
                AddLine(lines, s);
            } else if (i == s) {
                // Not even one character fits at s; a limit of 0 also ends here, at the first
                // character that is no break. The lines cut before it stay in the result.
                ReleaseConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n",
                                       text != nullptr ? text : "", limit, "");
                return;
            } else {
                i = WrapAt(buf, n, s, i);
                AddLine(lines, s);
            }
        }
        s = ++i;
    }
}

int32_t GR_Text_GetWidth(const char* text, int32_t widthLimit, float separation)
{
    TextLines lines;
    GR_Text_SplitLines(text, widthLimit, lines);
    CFontTD* font = GR_Text_GetFontObject();
    int32_t widest = 0;
    for (size_t k = 0; k < lines.Count(); ++k) {
        widest = std::max(widest, font->GetLineWidth(lines.Text(k), separation));
    }
    return widest;
}

int32_t GR_Text_GetHeight(const char* text, int32_t lineSeparation, int32_t widthLimit)
{
    TextLines lines;
    GR_Text_SplitLines(text, widthLimit, lines);
    const int32_t lineHeight = GR_Text_GetFontObject()->GetLineHeight();
    const int32_t separation = lineSeparation < 0 ? lineHeight : lineSeparation;
    if (lines.Count() == 0) {
        return 0;
    }
    // A script's separation may be any int: the sum is kept within int32 instead of overflowing.
    const int64_t height = lineHeight + static_cast<int64_t>(lines.Count() - 1) * separation;
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

namespace {

// The state of one layout while its paragraphs are cut into lines.
struct LayoutRun {
    CFontTD& font;
    TextLines& lines;
    float boxWidth;
    bool breakWords;
    float separation;
    float lineSpacing;
    float lineHeight;
    float y = 0.0f;
    float maxW = 0.0f;

    // start is an offset into the final buffer, although a wrapped paragraph is copied there only
    // after its lines are added. Each call moves y to the next line's top, so lines must be added
    // from top to bottom.
    void Add(size_t start, float width, int32_t words)
    {
        TextLines::Line line;
        line.start = start;
        line.y = y;
        line.width = width;
        line.words = words;
        lines.lines.push_back(line);
        maxW = std::max(maxW, width);
        y += lineHeight + lineSpacing;
    }
};

// Advance of characters [from, to) of the paragraph as the word breaker sums it.
float PieceWidth(CFontTD& font, const std::vector<uint32_t>& p, size_t from, size_t to, float separation)
{
    float width = 0.0f;
    int32_t prev = -1;
    for (size_t k = from; k < to; ++k) {
        // Counts the separation, cut to a whole number, after the last character too, unlike
        // GetTextWidth: three advances of 8 at scale 1 with separation 1.5 give 27.
        width += static_cast<float>(font.GetAdvance(prev, p[k])) * font.scaleX + static_cast<float>(static_cast<int32_t>(separation));
        prev = static_cast<int32_t>(p[k]);
    }
    return width;
}

// Wraps one paragraph (its characters and a 0) into lines; base is where it starts in the line buffer.
void WrapParagraph(LayoutRun& run, std::vector<uint32_t>& p, size_t base)
{
    // Words gather in a pending line from pending to pendingEnd, described by lineW and words,
    // which is added once the next word does not fit. Characters are inserted and erased only
    // after the starts already added, so those offsets stay right.
    CFontTD& font = run.font;
    const float spaceShift = static_cast<float>(font.GetShift(kSpace)) * font.scaleX;
    const float spaceW = spaceShift + run.separation;
    size_t q = 0;
    while (p[q] == kSpace) {
        ++q;
    }
    size_t pending = q;
    size_t pendingEnd = q;
    int32_t words = 0;
    float lineW = 0.0f;
    while (p[q] != 0) {
        const size_t wordStart = q;
        while (p[q] != kSpace && p[q] != 0) {
            ++q;
        }
        const auto length = static_cast<int32_t>(q - wordStart);
        const float ww = font.GetTextWidth(&p[wordStart], length, run.separation);
        const float cand = lineW + ww + (words > 0 ? spaceShift : 0.0f);
        if (cand <= run.boxWidth) {
            lineW += ww + (words > 0 ? spaceW : 0.0f);
            words += 1;
        } else if (ww <= run.boxWidth || !run.breakWords) {
            // With nothing pending, a word wider than the box that may not be cut gets a line of
            // its own at once, and pending moves past it.
            if (words == 0) {
                run.Add(base + wordStart, ww, 1);
                p[q] = p[q] == kSpace ? 0xFFFFFFFFu : p[q];  // ends here; marked so the scan goes on
                pending = q + 1;
            } else {
                p[pendingEnd] = 0;
                run.Add(base + pending, lineW, words);
                pending = wordStart;
                lineW = ww;
                words = 1;
            }
        } else {
            if (words > 0) {
                p[pendingEnd] = 0;
                run.Add(base + pending, lineW, words);
            }
            size_t from = wordStart;
            while (true) {
                // A piece takes at least one character even if that is wider than the box, or the
                // loop would never move on.
                size_t to = from + 1;
                while (to < q && PieceWidth(font, p, from, to + 1, run.separation) <= run.boxWidth) {
                    ++to;
                }
                if (to >= q) {
                    break;
                }
                // The inserted 0 pushes the rest of the word up by one, hence the ++q below. With
                // advances of 10, no separation and a box of 30, "abcdefgh" gives the lines "abc"
                // and "def", and "gh" stays pending so that following words can join it.
                p.insert(p.begin() + static_cast<ptrdiff_t>(to), 0u);
                run.Add(base + from, PieceWidth(font, p, from, to, run.separation), 1);
                from = to + 1;
                ++q;
            }
            pending = from;
            lineW = font.GetTextWidth(&p[from], static_cast<int32_t>(q - from), run.separation);
            words = 1;
        }
        pendingEnd = q;
        // The 0 is written and stepped over together, because the outer loop stops at a 0 and
        // would drop the rest of the paragraph.
        if (p[q] == 0xFFFFFFFFu) {
            p[q] = 0;
            ++q;
            pendingEnd = q;
            words = 0;
            lineW = 0.0f;
        }
        // One space after a word stays; the rest of a run goes.
        if (p[q] == kSpace) {
            size_t run_end = q + 1;
            while (p[run_end] == kSpace) {
                ++run_end;
            }
            p.erase(p.begin() + static_cast<ptrdiff_t>(q + 1), p.begin() + static_cast<ptrdiff_t>(run_end));
            ++q;
            if (words == 0) {
                pending = q;
                pendingEnd = q;
            }
        }
    }
    if (words > 0) {
        p[pendingEnd] = 0;
        run.Add(base + pending, font.GetTextWidth(&p[pending], static_cast<int32_t>(pendingEnd - pending), run.separation),
                words);
    }
}

}  // namespace

void GR_Text_Layout(const char* text, TextLines& lines, int32_t boxWidth, int32_t boxHeight, int32_t align,
                    bool wrap, int32_t breakWords, float separation, float lineSpacing, float paragraphSpacing,
                    float* outWidth, float* outHeight)
{
    lines.Clear();
    CFontTD& font = *GR_Text_GetFontObject();
    const std::vector<uint32_t> decoded = Decode(text, 1);
    // Paragraphs: CR, LF and the pairs of both end one; an empty final one is no paragraph.
    std::vector<std::vector<uint32_t>> paragraphs(1);
    // The terminating 0 makes decoded[k + 1] readable at the last character. Two equal breaks stay
    // two, so LF LF ends two paragraphs while CR LF ends one.
    for (size_t k = 0; k + 1 < decoded.size(); ++k) {
        if (IsBreak(decoded[k])) {
            if (IsBreak(decoded[k + 1]) && decoded[k + 1] != decoded[k]) {
                ++k;
            }
            paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(decoded[k]);
        }
    }
    if (paragraphs.back().empty()) {
        paragraphs.pop_back();
    }
    LayoutRun run{font, lines, static_cast<float>(boxWidth), breakWords == 1, separation, lineSpacing,
                  static_cast<float>(font.lineHeight)};
    for (std::vector<uint32_t>& p : paragraphs) {
        const size_t first = lines.lines.size();
        const size_t base = lines.buffer.size();
        p.push_back(0);
        const bool blank = std::all_of(p.begin(), p.end() - 1, [](uint32_t c) { return c == kSpace; });
        if (!wrap) {
            lines.buffer.insert(lines.buffer.end(), p.begin(), p.end());
            run.Add(base, static_cast<float>(font.GetLineWidth(&lines.buffer[base], separation)), 0);
        } else if (blank) {
            run.y += run.lineHeight + lineSpacing;
        } else {
            WrapParagraph(run, p, base);
            lines.buffer.insert(lines.buffer.end(), p.begin(), p.end());
        }
        if (lines.lines.size() > first) {
            lines.lines.back().last = true;
        }
        run.y += paragraphSpacing;
    }
    // Takes off the spacing added after the final line and paragraph: two one-line paragraphs with
    // line height 20, line spacing 4 and paragraph spacing 6 bring y to 60, and the height is 60 -
    // 4 - 6 = 50.
    const float height = paragraphs.empty() ? 0.0f : run.y - lineSpacing - paragraphSpacing;
    const int32_t valign = align >> 8;
    const int32_t halign = align & 0xFF;
    // Placement waits until all lines are cut, since it needs the total height and, without
    // wrapping, the widest line.
    for (TextLines::Line& line : lines.lines) {
        if (wrap && valign == 1) {
            line.y += (static_cast<float>(boxHeight) - height) * 0.5f;
        } else if (wrap && valign == 2) {
            line.y += static_cast<float>(boxHeight) - height;
        }
        const float reference = wrap ? static_cast<float>(boxWidth) : run.maxW;
        if (halign == 1) {
            line.x = (reference - line.width) * 0.5f;
        } else if (halign == 2) {
            line.x = reference - line.width;
        } else if (halign == 3 && !line.last && line.words > 1) {
            // Four words 70 wide in a box of 100 leave 30 for three spaces, a gap of 10. Unwrapped
            // lines carry 0 words and so are not justified.
            line.gap = (reference - line.width) / static_cast<float>(line.words - 1);
        }
    }
    if (outWidth != nullptr) {
        *outWidth = run.maxW;
    }
    if (outHeight != nullptr) {
        *outHeight = height;
    }
}

void GR_Text_MeasureWithFont(const char* text, int32_t fontIndex, float separation, float lineSpacing,
                             float paragraphSpacing, float* outWidth, float* outHeight)
{
    GR_Text_MeasureWrappedWithFont(text, fontIndex, 0x7FFFFFFF, false, 0, separation, lineSpacing, paragraphSpacing,
                                   outWidth, outHeight);
}

void GR_Text_MeasureWrappedWithFont(const char* text, int32_t fontIndex, int32_t boxWidth, bool wrap,
                                    int32_t breakWords, float separation, float lineSpacing, float paragraphSpacing,
                                    float* outWidth, float* outHeight)
{
    const int32_t previous = GR_Text_GetFont();
    GR_Text_SetFont(fontIndex);
    TextLines lines;
    GR_Text_Layout(text, lines, boxWidth, 0x7FFFFFFF, 0, wrap, breakWords, separation, lineSpacing, paragraphSpacing,
                   outWidth, outHeight);
    // Restores the index only; state.fontObject stays on the measured font until
    // GR_Text_GetFontObject runs again.
    GR_Text_SetFont(previous);
}
