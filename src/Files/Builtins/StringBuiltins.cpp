// The string built-ins: text forms and placeholders, characters and bytes, search, edits, case, trims, splits and joins.
#include "Files/Builtins/StringBuiltins.h"

#include "Files/Support/UTF8.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// string_format's places before and after the point are capped here: far beyond the 309 integral
// digits and 767 significant decimals a double can show, and small enough that the printed text
// stays well within the string length limit.
constexpr int64_t kFormatPlacesLimit = 65536;

// Placeholder indices are read with saturation at this value (no count of arguments reaches it).
constexpr int64_t kPlaceholderIndexCap = int64_t{1} << 40;

// Argument texts a placeholder format holds without allocating; more go to the heap.
constexpr int32_t kInlinePlaceholderTexts = 16;

// Eight bytes at once: every byte's low bit, every byte's high bit.
constexpr uint64_t kBytesLow = 0x0101010101010101ull;
constexpr uint64_t kBytesHigh = 0x8080808080808080ull;

// Default maximum of string_split: no limit.
constexpr double kSplitNoLimit = 2147483647.0;

template <int N>
using Arguments = BuiltinArguments<N>;

// The result becomes a new string of length bytes of text.
void ReturnBytes(RValue& result, const char* text, int64_t length)
{
    // The new record is made before the old value is released, so text may still point into the
    // string that result holds when the call starts.
    RefString* record = RefString_Create(text, static_cast<uint64_t>(length));
    RValue_Free(&result);
    result.str = record;
    result.flags = 0;
    result.kind = KIND_STRING;
}

void ReturnBuilt(RValue& result, const TextBuilder& text)
{
    ReturnBytes(result, text.Text(), text.Length());
}

// Counts bytes up to the first zero byte, so a two-byte character such as "é" counts as 2.
// UTF8_Length is the call for characters.
int64_t ByteLength(const char* text)
{
    return static_cast<int64_t>(std::strlen(text));
}

// Moves past up to count characters (never past the terminator); returns how many it passed.
int64_t SkipChars(const char** p, int64_t count)
{
    // A count of zero or less leaves *p where it is. With "abc" and a count of 5 the loop stops on
    // the terminator and returns 3; callers compare that with what they asked for or add it to a
    // position.
    int64_t passed = 0;
    while (passed < count && **p != 0) {
        *p = UTF8_NextChar(*p);
        ++passed;
    }
    return passed;
}

bool HasByte(uint64_t word, uint64_t pattern)
{
    // A byte equal to the pattern becomes 0x00 after the XOR. Subtracting 1 from it borrows and
    // sets its high bit, while ~x keeps that bit just for bytes whose own high bit was clear. So
    // 0x61 against 0x61 leaves 0x80, and 0x62 (0x03 after the XOR) leaves 0. The borrow can also
    // flag the byte above a match, which is harmless because the answer is only whether there is a
    // match at all.
    const uint64_t x = word ^ pattern;
    return ((x - kBytesLow) & ~x & kBytesHigh) != 0;
}

// The first character start from p up to last whose first byte is `first`, adding the characters
// passed to *chars; null when there is none. last lies before the terminator.
const char* ScanToByte(const char* p, const char* last, unsigned char first, int64_t* chars)
{
    // The multiplication copies the byte into all eight lanes: 0x61 becomes 0x6161616161616161.
    const uint64_t pattern = kBytesLow * first;
    while (p <= last) {
        // Eight ASCII bytes without the wanted byte are eight characters passed at once.
        if (last - p >= 8) {
            // At least eight bytes lie before last here, so the load stays inside the text. memcpy
            // is used because p has no particular alignment.
            uint64_t word = 0;
            std::memcpy(&word, p, sizeof(word));
            // A set high bit means part of a multi-byte character, where eight bytes are not eight
            // characters and *chars would go wrong. Such a word, or one holding the wanted byte,
            // is walked by single characters below until the test passes again.
            if ((word & kBytesHigh) == 0 && !HasByte(word, pattern)) {
                p += 8;
                *chars += 8;
                continue;
            }
        }
        // p moves by whole characters, so the comparison is made at character starts and not
        // against a byte inside a longer character.
        if (static_cast<unsigned char>(*p) == first) {
            return p;
        }
        p = UTF8_NextChar(p);
        ++*chars;
    }
    return nullptr;
}

// The needle's first occurrence at a character start from p, or null; *chars counts the characters
// passed before it.
const char* FindAt(const char* p, const char* end, const char* needle, int64_t needleLength, int64_t* chars)
{
    // needleLength must be at least 1, because needle[0] is the byte searched for; callers deal
    // with the empty needle themselves. This test also keeps last from falling before p.
    if (end - p < needleLength) {
        return nullptr;
    }
    // The last place where the needle still fits, which keeps the memcmp below inside the text: 5
    // bytes of text and a 2-byte needle give offset 3.
    const char* last = end - needleLength;
    for (;;) {
        const char* candidate = ScanToByte(p, last, static_cast<unsigned char>(needle[0]), chars);
        if (candidate == nullptr) {
            return nullptr;
        }
        if (std::memcmp(candidate, needle, static_cast<size_t>(needleLength)) == 0) {
            return candidate;
        }
        // Only the first byte matched, so the search resumes one character further on, and that
        // character is counted as passed.
        p = UTF8_NextChar(candidate);
        ++*chars;
    }
}

// The position of the first occurrence from p (whose position is `position`), 0 when none; the
// empty needle matches at once.
int64_t FindForward(const char* p, int64_t position, const char* needle)
{
    const int64_t needleLength = ByteLength(needle);
    if (needleLength == 0) {
        return position;
    }
    // chars is relative to p, so it is added to the position p stands for. Searching "añb" for "b"
    // from position 1 passes two characters and gives 3, although the byte offset is 3 and not 2.
    int64_t chars = 0;
    const char* found = FindAt(p, p + ByteLength(p), needle, needleLength, &chars);
    return found != nullptr ? position + chars : 0;
}

// Compares at p and then one character back at a time to the text's start; the position of the first
// match, 0 when none.
int64_t FindBackward(const char* text, const char* p, int64_t position, const char* needle)
{
    const int64_t needleLength = ByteLength(needle);
    if (needleLength == 0) {
        return position;
    }
    // end is the text's terminator, since p points into the text. The length test below uses it
    // because a needle may be too long near the end and fit further back: for "ab" in "abcab"
    // starting at position 5, one byte is left, then position 4 has two and matches.
    const char* end = p + ByteLength(p);
    for (;;) {
        if (end - p >= needleLength && std::memcmp(p, needle, static_cast<size_t>(needleLength)) == 0) {
            return position;
        }
        // The start itself has been compared by now. p and position must describe the same
        // character on entry, since both go down together and only p is tested here.
        if (p == text) {
            return 0;
        }
        p = UTF8_PreviousChar(text, p);
        --position;
    }
}

// The range rule of string_delete, string_foreach, string_concat_ext and string_join_ext.
struct ItemRange {
    // The first item visited, 0-based. A backward range runs down from it, so start 4 with count 3
    // visits 4, 3, 2 and Lowest gives 2; callers that walk the text forward begin at Lowest.
    int64_t start = 0;
    int64_t count = 0;
    bool backward = false;
    // The lowest item covered.
    int64_t Lowest() const { return backward ? start - count + 1 : start; }
};

// A 1-based position as a 0-based index: position - 1 when positive, itself when negative.
double PositionToIndex(double position)
{
    // Positions 0 and 1 both become index 0, and -1 stays -1, which ResolveRange reads as the last
    // item. A NaN fails the comparison and is passed on for ResolveRange to turn into 0.
    return position > 0.0 ? position - 1.0 : position;
}

// False when the index lies outside the n items (the caller warns): always for positions, only for a
// non-zero index for array offsets.
bool ResolveRange(double index, double length, int64_t n, bool arrayOffset, ItemRange* range)
{
    // NaN would fail both comparisons of the bounds test and so pass as inside, then reach the
    // conversions to int64_t, where it has no defined value.
    if (std::isnan(index)) {
        index = 0.0;
    }
    if (std::isnan(length)) {
        length = 0.0;
    }
    const double items = static_cast<double>(n);
    // Valid indices run from -n to n - 1. With no items even index 0 is outside, so a position in
    // an empty text is refused, while an array offset of 0 is let through: an empty array then
    // gives an empty range and no warning.
    const bool outside = index < -items || index >= items;
    if (outside && (!arrayOffset || index != 0.0)) {
        return false;
    }
    *range = ItemRange{};
    // The range just reset has a count of 0. Going on would clamp the start to items - 1, which is
    // -1 here.
    if (n == 0) {
        return true;
    }
    // A negative index counts from the end: -1 of 5 items is 4. The clamps also hold a fractional
    // index such as 4.5 of 5 to the last item before the fraction is cut off.
    const double start = index >= 0.0 ? std::fmin(index, items - 1.0) : std::fmax(index + items, 0.0);
    range->start = static_cast<int64_t>(start);
    range->backward = length < 0.0;
    // Items from start to the edge in the direction of travel. For n = 5 and index 3, a length of
    // 10 is cut to 2 going forward and -10 is cut to 4 going backward.
    const double available = range->backward ? static_cast<double>(range->start + 1)
                                              : static_cast<double>(n - range->start);
    // The limit is applied while the value is still a double, so a huge or infinite length does
    // not overflow the conversion. A fraction is dropped: 2.9 covers 2 items.
    range->count = static_cast<int64_t>(std::fmin(std::fabs(length), available));
    return true;
}

// The optional arguments of a range: a real at index i, or the default.
double OptionalReal(int argc, RValue* args, int i, double fallback)
{
    // Callers pass the raw argument list here, as the index may lie beyond the arguments they hold
    // in their fixed-size set.
    return i < argc ? KVGetReal(args, i) : fallback;
}

// An array argument: whole kind word 2 with a record.
const RefArray* ArrayArgument(int argc, RValue* args, int i)
{
    // Null covers a missing argument, another kind and an array without a record alike. No error
    // is raised here, so each caller reports it in its own words.
    if (i >= argc || args[i].kind != KIND_ARRAY || args[i].arr == nullptr) {
        return nullptr;
    }
    return args[i].arr;
}

// Appends the text of array element i.
void AppendElementText(TextBuilder& out, const RefArray* array, int64_t i)
{
    out.Append(KVGetString(array->elements, static_cast<int>(i)));
}

// The result becomes an array of string parts, filled from the last index so that it grows once.
struct TextPart {
    // A borrowed pointer, not a copy. Split parts point into the middle of the source text and end
    // at length rather than at a terminator, so the source must stay alive until the part has been
    // used.
    const char* text;
    int64_t length;
};

void ReturnParts(RValue& result, const std::vector<TextPart>& parts)
{
    const auto count = static_cast<int32_t>(parts.size());
    // Without a record, or with too little room for count slots, the parts are left out, since the
    // loop below writes straight into elements without any growth.
    RefArray* record = Script_ReturnNewArray(result, count);
    if (record == nullptr || (count > 0 && record->capacity < count)) {
        return;
    }
    // String elements need no write barrier: the fresh slots are filled in place.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue* slot = &record->elements[i];
        slot->str = RefString_Create(parts[static_cast<size_t>(i)].text,
                                     static_cast<uint64_t>(parts[static_cast<size_t>(i)].length));
        slot->flags = 0;
        slot->kind = KIND_STRING;
    }
    // Set once the loop has put a complete string value in each of the count slots.
    record->length = count;
}

void AddPart(std::vector<TextPart>& parts, const char* from, const char* to, bool removeEmpty)
{
    // from == to is an empty part, as between the commas of "a,,b". It is kept as "" unless
    // removeEmpty asks for it to go.
    if (to > from || !removeEmpty) {
        parts.push_back(TextPart{from, to - from});
    }
}

// Reads one placeholder "{digits}" at p naming an index below count (digits written without a
// leading zero, as "{%d}" prints them); *after is the byte past it.
bool ReadPlaceholder(const char* p, int32_t count, int32_t* index, const char** after)
{
    const char* q = p + 1;
    // "{0}" passes and "{01}" does not. q[1] is read only after *q proved to be '0', so the
    // look-ahead cannot go past the terminator.
    if (*q < '0' || *q > '9' || (*q == '0' && q[1] >= '0' && q[1] <= '9')) {
        return false;
    }
    int64_t value = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        // The digits are read to the end even when the number is absurdly long. Capping the value
        // keeps the next multiplication by 10 inside int64_t, and the cap is above any int32_t
        // count, so such an index is refused below.
        value = value * 10 + (*q - '0');
        if (value > kPlaceholderIndexCap) {
            value = kPlaceholderIndexCap;
        }
    }
    // On failure *index and *after are left untouched and the caller treats the brace as ordinary
    // text. "{5}" with two arguments therefore stays in the output as written.
    if (*q != '}' || value >= count) {
        return false;
    }
    *index = static_cast<int32_t>(value);
    *after = q + 1;
    return true;
}

bool IsBrace(char c)
{
    return c == '{' || c == '}';
}

// Appends the code point in its UTF-8 form.
void AppendCodePoint(TextBuilder& out, uint32_t codePoint)
{
    unsigned char bytes[4];
    const uint8_t n = UTF8_EncodeChar(bytes, codePoint);
    out.Append(reinterpret_cast<const char*>(bytes), n);
}

// Every character mapped through map; unchanged characters keep their own bytes.
template <uint32_t (*Map)(uint32_t)>
void MapCase(RValue& result, const char* text)
{
    TextBuilder out;
    // The source length is a first estimate. A mapped character can need a different number of
    // bytes, and Append makes room where that happens.
    out.Reserve(static_cast<int32_t>(ByteLength(text)));
    const char* p = text;
    while (*p != 0) {
        const char* next = UTF8_NextChar(p);
        // UTF8_GetChar moves the pointer it is given, so it works on a copy; p is still needed to
        // copy the character's own bytes.
        const char* cursor = p;
        const uint32_t codePoint = UTF8_GetChar(&cursor);
        const uint32_t mapped = Map(codePoint);
        if (mapped == codePoint) {
            out.Append(p, static_cast<int32_t>(next - p));
        } else {
            AppendCodePoint(out, mapped);
        }
        p = next;
    }
    ReturnBuilt(result, out);
}

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(unsigned char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// The characters whose first byte passes the test, in order.
template <bool (*Keep)(unsigned char)>
void FilterChars(RValue& result, const char* text)
{
    TextBuilder out;
    out.Reserve(static_cast<int32_t>(ByteLength(text)));
    for (const char* p = text; *p != 0;) {
        const char* next = UTF8_NextChar(p);
        // Only the first byte is tested. In UTF-8 a multi-byte character starts with a byte of
        // 0x80 or more, which fails the ASCII tests used here, so the character is dropped whole:
        // the letters of "a1é" are "a".
        if (Keep(static_cast<unsigned char>(*p))) {
            out.Append(p, static_cast<int32_t>(next - p));
        }
        p = next;
    }
    ReturnBuilt(result, out);
}

// The start of the white space that ends the text (its terminator when none).
const char* WhitespaceTail(const char* p)
{
    // end moves past each character that is not white space, so blanks inside the text do not stop
    // the scan. "a b  " gives offset 3, and a text of nothing but blanks gives its own start.
    const char* end = p;
    while (*p != 0) {
        const char* next = UTF8_NextChar(p);
        if (!UTF8_IsWhitespace(p)) {
            end = next;
        }
        p = next;
    }
    return end;
}

const char* SkipWhitespace(const char* p)
{
    while (*p != 0 && UTF8_IsWhitespace(p)) {
        p = UTF8_NextChar(p);
    }
    return p;
}

// A set's elements as texts, or false when one is not a string.
bool SetTexts(const RefArray* set, std::vector<TextPart>* texts)
{
    // The first element that is not a string ends the check with false, whatever was collected
    // before it; both callers then report -1 and do not use the list.
    for (int32_t i = 0; i < set->length; ++i) {
        const RValue& element = set->elements[i];
        if (element.Kind() != KIND_STRING) {
            return false;
        }
        const char* text = RValue_StringText(&element);
        // An empty text would match everywhere and remove nothing, and the trim loops, which start
        // over after each match, would not end.
        if (text != nullptr && text[0] != '\0') {
            texts->push_back(TextPart{text, ByteLength(text)});
        }
    }
    return true;
}

// Bit flags: kTrimBoth is the other two combined, so Trim tests each side with a mask.
enum TrimSides { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

// string_trim, string_trim_start and string_trim_end.
void Trim(RValue& result, int argc, RValue* args, int sides, const char* countError, const char* setError)
{
    if (argc < 1 || argc > 2) {
        VM_ErrorText(countError);
        return;
    }
    const char* text = KVGetString(args, 0);
    const RefArray* set = nullptr;
    if (argc == 2) {
        // The call has to stop on a failed read. Below, a null set means that none was given, and
        // going on would trim white space instead.
        set = KVGetArray(args, 1, false);
        if (set == nullptr) {
            return;
        }
    }
    const char* begin = text;
    const char* end = nullptr;
    if (set == nullptr) {
        // The tail is measured from begin and not from text. For a text of blanks begin is already
        // the terminator, so end equals it and the length is 0; measured from text, end would lie
        // before begin.
        begin = (sides & kTrimStart) != 0 ? SkipWhitespace(text) : text;
        end = (sides & kTrimEnd) != 0 ? WhitespaceTail(begin) : begin + ByteLength(begin);
    } else {
        int32_t skipped = 0;
        int32_t remaining = 0;
        // The start is trimmed first and the end works on what is left, so no byte is removed
        // twice. "aba" with the set "ab", "ba" loses "ab" at the start, and the remaining "a" is
        // too short for either.
        if ((sides & kTrimStart) != 0) {
            String_TrimStartBySet(text, set, &skipped);
        }
        if (skipped >= 0) {
            begin = text + skipped;
            remaining = static_cast<int32_t>(ByteLength(begin));
            if ((sides & kTrimEnd) != 0) {
                String_TrimEndBySet(begin, remaining, set, &remaining);
            }
        }
        // Either helper reports a set with a non-string element as -1. This must come before end
        // is formed from remaining.
        if (skipped < 0 || remaining < 0) {
            VM_ErrorText(setError);
            return;
        }
        end = begin + remaining;
    }
    ReturnBytes(result, begin, end - begin);
}

// The texts of a range of array elements, in range order, with an optional delimiter between them.
void JoinRange(TextBuilder& out, const RefArray* array, const ItemRange& range, const char* delimiter)
{
    // A backward range reads its elements in descending order: start 2 and count 3 over "a", "b",
    // "c" with "-" gives "c-b-a". The delimiter goes before each text but the first, so none
    // trails.
    for (int64_t i = 0; i < range.count; ++i) {
        if (i > 0 && delimiter != nullptr) {
            out.Append(delimiter);
        }
        AppendElementText(out, array, range.backward ? range.start - i : range.start + i);
    }
}

// The range of string_concat_ext (array at 0) and string_join_ext (array at 1); false when the call
// stops (after its error or warning).
bool ArrayRangeArguments(int argc, RValue* args, int arrayIndex, const char* notArray, const char* outside,
                         const RefArray** array, ItemRange* range)
{
    *array = ArrayArgument(argc, args, arrayIndex);
    if (*array == nullptr) {
        VM_ErrorText(notArray);
        return false;
    }
    const int64_t n = (*array)->length;
    // Offset and length follow the array directly: arguments 1 and 2 when it is argument 0,
    // arguments 2 and 3 when it is argument 1. Left out, they cover the whole array.
    const double offset = OptionalReal(argc, args, arrayIndex + 1, 0.0);
    const double length = OptionalReal(argc, args, arrayIndex + 2, static_cast<double>(n));
    if (!ResolveRange(offset, length, n, true, range)) {
        VM_Warning("%s", outside);
        return false;
    }
    return true;
}

// Texts of arguments first.. as a placeholder list; they live as long as the arguments (or the
// nursery, for text forms).
class ArgumentTexts {
public:
    ArgumentTexts(int32_t count) : m_count(count)
    {
        // The heap list is sized once, here, and Data repeats the same comparison, so the
        // constructor and later reads agree on which storage is in use.
        if (count > kInlinePlaceholderTexts) {
            m_heap.resize(static_cast<size_t>(count));
        }
    }
    const char** Data() { return m_count > kInlinePlaceholderTexts ? m_heap.data() : m_inline; }
    int32_t Count() const { return m_count; }

private:
    int32_t m_count;
    const char* m_inline[kInlinePlaceholderTexts] = {};
    std::vector<const char*> m_heap;
};

void SplitByText(std::vector<TextPart>& parts, const char* text, const char* delimiter, bool removeEmpty,
                 double maximum)
{
    // The delimiter must not be empty, as FindAt needs at least one byte; F_StringSplit answers
    // that case before it gets here.
    const int64_t delimiterLength = ByteLength(delimiter);
    const char* end = text + ByteLength(text);
    const char* segment = text;
    const char* p = text;
    // Counted as a double because the maximum is a script real and may be fractional: 1.5 allows
    // two splits, since 0 and 1 are both below it.
    double splits = 0.0;
    while (splits < maximum) {
        int64_t chars = 0;
        const char* found = FindAt(p, end, delimiter, delimiterLength, &chars);
        if (found == nullptr) {
            break;
        }
        // A dropped empty part still uses up a split. ",a,b" with a maximum of 1 and removeEmpty
        // gives the single part "a,b".
        AddPart(parts, segment, found, removeEmpty);
        p = found + delimiterLength;
        segment = p;
        splits += 1.0;
    }
    // What follows the last delimiter, or the whole text when none was found. "a," therefore ends
    // with an empty part unless those are removed.
    AddPart(parts, segment, end, removeEmpty);
}

// The first delimiter (in order) that matches at p; null when none. *fits says whether any still fits.
const TextPart* MatchDelimiter(const std::vector<TextPart>& delimiters, const char* p, const char* end, bool* fits)
{
    *fits = false;
    // List order decides, not length: with "-" before "--", the text "--" is split twice at single
    // dashes. The length test comes first so that memcmp stays within the text.
    for (const TextPart& d : delimiters) {
        if (end - p < d.length) {
            continue;
        }
        *fits = true;
        if (std::memcmp(p, d.text, static_cast<size_t>(d.length)) == 0) {
            return &d;
        }
    }
    return nullptr;
}

void SplitBySet(std::vector<TextPart>& parts, const char* text, const std::vector<TextPart>& delimiters,
                bool removeEmpty, double maximum)
{
    const char* end = text + ByteLength(text);
    const char* segment = text;
    const char* p = text;
    double splits = 0.0;
    while (*p != 0 && splits < maximum) {
        bool fits = false;
        const TextPart* match = MatchDelimiter(delimiters, p, end, &fits);
        // The rest is shorter than every delimiter and only gets shorter further on, so no later
        // match is possible. The rest becomes the last part.
        if (!fits) {
            break;
        }
        if (match == nullptr) {
            p = UTF8_NextChar(p);
            continue;
        }
        AddPart(parts, segment, p, removeEmpty);
        // Delimiters must have at least one byte or p would stand still; F_StringSplitExt leaves
        // empty ones out of the list.
        p += match->length;
        segment = p;
        splits += 1.0;
    }
    AddPart(parts, segment, end, removeEmpty);
}

}  // namespace

void String_FormatPlaceholders(TextBuilder& out, const char* format, const char* const* texts, int32_t count,
                               bool escapes)
{
    if (format == nullptr) {
        return;
    }
    // Without values the format is copied as it stands, so doubled braces stay doubled even when
    // escapes is set.
    if (count <= 0) {
        out.Append(format);
        return;
    }
    // copy marks the first byte not yet written and p the place being examined. Plain text between
    // them is appended in one run when something replaces what follows it, or at the end.
    const char* copy = format;
    const char* p = format;
    while (*p != 0) {
        int32_t index = 0;
        const char* after = nullptr;
        // The placeholder is tried before the brace pair, but "{{" cannot be one because a digit
        // must follow the brace. With escapes, "{{0}}" thus turns into "{0}".
        if (*p == '{' && ReadPlaceholder(p, count, &index, &after)) {
            out.Append(copy, static_cast<int32_t>(p - copy));
            out.Append(texts[index]);
            p = copy = after;
        } else if (escapes && IsBrace(*p) && p[1] == *p) {
            out.Append(copy, static_cast<int32_t>(p - copy));
            out.Append(p, 1);
            // Both braces are passed together, so the second one cannot open a placeholder of its
            // own.
            p = copy = p + 2;
        } else {
            p = UTF8_NextChar(p);
        }
        // Only a brace can begin something special, so the text up to the next one is skipped here
        // and stays in the pending run.
        while (*p != 0 && !IsBrace(*p)) {
            p = UTF8_NextChar(p);
        }
    }
    out.Append(copy, static_cast<int32_t>(p - copy));
}

void String_FromArguments(RValue& result, int argc, RValue* args, bool escapes)
{
    if (argc <= 0) {
        Script_ReturnString(result, "");
        return;
    }
    TextBuilder out;
    // A first argument that is not a string is turned into text by itself; there is no format then
    // and further arguments are ignored.
    if (args[0].Kind() != KIND_STRING) {
        out.AppendValue(&args[0]);
        ReturnBuilt(result, out);
        return;
    }
    // A lone string is passed on as it is, without a look at its braces.
    if (argc == 1) {
        RValue_Set(&result, &args[0]);
        return;
    }
    ArgumentTexts texts(argc - 1);
    for (int i = 1; i < argc; ++i) {
        // Argument 1 supplies "{0}", argument 2 supplies "{1}" and so on, as argument 0 is the
        // format.
        texts.Data()[i - 1] = KVGetString(args, i);
    }
    const char* format = RValue_StringText(&args[0]);
    String_FormatPlaceholders(out, format != nullptr ? format : "", texts.Data(), texts.Count(), escapes);
    ReturnBuilt(result, out);
}

void String_Replace(TextBuilder& out, const char* text, const char* needle, const char* replacement, bool all)
{
    const int64_t textLength = ByteLength(text);
    const int64_t needleLength = ByteLength(needle);
    const char* end = text + textLength;
    out.Reserve(static_cast<int32_t>(textLength));
    const char* copy = text;
    const char* p = text;
    // An empty needle skips the loop, and the whole text is then copied by the last Append.
    while (needleLength > 0) {
        int64_t chars = 0;
        const char* found = FindAt(p, end, needle, needleLength, &chars);
        if (found == nullptr) {
            break;
        }
        out.Append(copy, static_cast<int32_t>(found - copy));
        out.Append(replacement);
        // The search goes on behind the match in the source, so the replacement is not searched
        // again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
        p = copy = found + needleLength;
        if (!all) {
            break;
        }
    }
    out.Append(copy, static_cast<int32_t>(end - copy));
}

void String_TrimStartBySet(const char* text, const RefArray* set, int32_t* count)
{
    std::vector<TextPart> texts;
    if (!SetTexts(set, &texts)) {
        *count = -1;
        return;
    }
    const char* p = text;
    // After a match the set is tried again from its first element, and the loop ends when a full
    // pass finds nothing. "abac" with "a", "b" loses a, b and a, for a count of 3.
    for (size_t i = 0; i < texts.size();) {
        // strncmp stops at the terminator, so an element longer than the rest of the text simply
        // fails to match.
        if (std::strncmp(p, texts[i].text, static_cast<size_t>(texts[i].length)) == 0) {
            p += texts[i].length;
            i = 0;
        } else {
            ++i;
        }
    }
    *count = static_cast<int32_t>(p - text);
}

void String_TrimEndBySet(const char* text, int32_t length, const RefArray* set, int32_t* remaining)
{
    std::vector<TextPart> texts;
    if (!SetTexts(set, &texts)) {
        *remaining = -1;
        return;
    }
    int64_t left = length;
    for (size_t i = 0; i < texts.size();) {
        const int64_t n = texts[i].length;
        // The length test keeps the comparison from starting before the text. "xab" with "a", "b"
        // drops b, starts over, drops a and leaves 1.
        if (n <= left && std::memcmp(text + left - n, texts[i].text, static_cast<size_t>(n)) == 0) {
            left -= n;
            i = 0;
        } else {
            ++i;
        }
    }
    *remaining = static_cast<int32_t>(left);
}

BUILTIN_FUNCTION(F_String)
{
    String_FromArguments(result, argc, args, true);
}

BUILTIN_FUNCTION(F_StringRaw)
{
    // Without escapes a doubled brace is plain text and its second half can open a placeholder:
    // "{{0}" with 7 gives "{7" here, where F_String gives "{0}".
    String_FromArguments(result, argc, args, false);
}

BUILTIN_FUNCTION(F_StringFormat)
{
    Arguments<3> a(argc, args);
    if (a.v[0].Kind() == KIND_STRING) {
        RValue_Set(&result, &a.v[0]);
        return;
    }
    const double number = KVGetReal(a.v, 0);
    const int64_t total = KVGetInt32(a.v, 1);
    const int64_t decimals = KVGetInt32(a.v, 2);
    // Negative places count as 0, and large ones are held at the limit so that the sum for the
    // width fits an int.
    const int64_t places = decimals > 0 ? (decimals < kFormatPlacesLimit ? decimals : kFormatPlacesLimit) : 0;
    const int64_t before = total > 0 ? (total < kFormatPlacesLimit ? total : kFormatPlacesLimit) : 0;
    // total counts the places before the point, while printf's width covers the whole text. 5 and
    // 2 give 5 + 2 + 1 = 8, so 3.14159 prints as "3.14" behind four blanks. The width is a
    // minimum; a longer number is not cut.
    const int width = static_cast<int>(before + places + (places > 0 ? 1 : 0));
    const int precision = static_cast<int>(places);
    // This first call writes nothing and returns the length needed, so the second one prints into
    // a buffer of the right size.
    const int needed = std::snprintf(nullptr, 0, "%*.*f", width, precision, number);
    TextBuilder out;
    char* end = needed >= 0 ? out.Reserve(needed) : nullptr;
    if (end == nullptr) {
        return;
    }
    std::snprintf(end, static_cast<size_t>(needed) + 1, "%*.*f", width, precision, number);
    // snprintf wrote past the builder's own Append, so the length has to be set by hand before the
    // text is returned.
    out.length = needed;
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_Chr)
{
    Arguments<1> a(argc, args);
    const uint32_t code = KVGetUint32(a.v, 0);
    unsigned char bytes[4];
    // Code 0 gives the empty string, since a zero byte is the terminator in these texts.
    const uint8_t n = code != 0 ? UTF8_EncodeChar(bytes, code) : 0;
    ReturnBytes(result, reinterpret_cast<const char*>(bytes), n);
}

BUILTIN_FUNCTION(F_AnsiChar)
{
    Arguments<1> a(argc, args);
    // One raw byte, not a UTF-8 encoded character: 233 gives the single byte 0xE9. Only the low
    // eight bits count, so 321 gives "A" and 256 gives the empty string.
    const char byte = static_cast<char>(KVGetInt32(a.v, 0) & 0xFF);
    ReturnBytes(result, &byte, byte != 0 ? 1 : 0);
}

BUILTIN_FUNCTION(F_Ord)
{
    Arguments<1> a(argc, args);
    Script_ReturnReal(result, UTF8_PeekChar(KVGetString(a.v, 0)));
}

BUILTIN_FUNCTION(F_StringLength)
{
    Arguments<1> a(argc, args);
    Script_ReturnReal(result, UTF8_Length(KVGetString(a.v, 0)));
}

BUILTIN_FUNCTION(F_StringByteLength)
{
    Arguments<1> a(argc, args);
    Script_ReturnReal(result, static_cast<double>(ByteLength(KVGetString(a.v, 0))));
}

BUILTIN_FUNCTION(F_StringPos)
{
    Arguments<2> a(argc, args);
    const char* needle = KVGetString(a.v, 0);
    const char* text = KVGetString(a.v, 1);
    // Positions are 1-based, which leaves 0 free to mean not found; an empty needle is found at 1.
    Script_ReturnReal(result, static_cast<double>(FindForward(text, 1, needle)));
}

BUILTIN_FUNCTION(F_StringPosExt)
{
    Arguments<3> a(argc, args);
    const char* needle = KVGetString(a.v, 0);
    const char* p = KVGetString(a.v, 1);
    const int64_t start = KVGetInt32(a.v, 2);
    if (start < 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    // Starts 0 and 1 both mean the first character. SkipChars stops at the end, so the position
    // follows what was really passed. "a" in "abcabc" from 2 passes one character, then two more
    // in the search, and gives 4.
    const int64_t position = 1 + SkipChars(&p, start > 0 ? start - 1 : 0);
    Script_ReturnReal(result, static_cast<double>(FindForward(p, position, needle)));
}

BUILTIN_FUNCTION(F_StringLastPos)
{
    Arguments<2> a(argc, args);
    const char* needle = KVGetString(a.v, 0);
    const char* text = KVGetString(a.v, 1);
    // There is no last character to step back to, so the empty text answers 0 even for an empty
    // needle.
    if (*text == 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    const char* last = UTF8_PreviousChar(text, text + ByteLength(text));
    Script_ReturnReal(result, static_cast<double>(FindBackward(text, last, UTF8_Length(text), needle)));
}

BUILTIN_FUNCTION(F_StringLastPosExt)
{
    Arguments<3> a(argc, args);
    const char* needle = KVGetString(a.v, 0);
    const char* text = KVGetString(a.v, 1);
    const int64_t start = KVGetInt32(a.v, 2);
    // A start of 0 finds nothing here, unlike in F_StringPosExt, where it means the beginning.
    if (start <= 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    const char* p = text;
    // A start past the end stops on the terminator, one position after the last character, and
    // FindBackward walks back from there. A match has to begin at or before start but may reach
    // beyond it.
    const int64_t position = 1 + SkipChars(&p, start - 1);
    Script_ReturnReal(result, static_cast<double>(FindBackward(text, p, position, needle)));
}

BUILTIN_FUNCTION(F_StringCount)
{
    Arguments<2> a(argc, args);
    const char* needle = KVGetString(a.v, 0);
    const char* text = KVGetString(a.v, 1);
    const int64_t needleLength = ByteLength(needle);
    // An empty needle counts once per character of the text. It must be answered here because
    // FindAt needs at least one byte.
    if (needleLength == 0 || *text == 0) {
        Script_ReturnReal(result, *text == 0 ? 0.0 : static_cast<double>(UTF8_Length(text)));
        return;
    }
    const char* end = text + ByteLength(text);
    int64_t found = 0;
    int64_t chars = 0;
    for (const char* p = text; (p = FindAt(p, end, needle, needleLength, &chars)) != nullptr;) {
        ++found;
        // Moves one character on, not past the whole match, so overlapping matches count: "aa"
        // occurs twice in "aaa", where F_StringReplaceAll would replace it once.
        p = UTF8_NextChar(p);
    }
    Script_ReturnReal(result, static_cast<double>(found));
}

BUILTIN_FUNCTION(F_StringCopy)
{
    Arguments<3> a(argc, args);
    const char* p = KVGetString(a.v, 0);
    const int64_t position = KVGetInt32(a.v, 1);
    const int64_t count = KVGetInt32(a.v, 2);
    // Positions below 1 mean the first character, and one past the end leaves p on the terminator,
    // which gives an empty result. "hello" from 2 for 3 is "ell".
    SkipChars(&p, position > 1 ? position - 1 : 0);
    const char* q = p;
    SkipChars(&q, count > 0 ? count : 0);
    ReturnBytes(result, p, q - p);
}

BUILTIN_FUNCTION(F_StringCharAt)
{
    Arguments<2> a(argc, args);
    const char* p = KVGetString(a.v, 0);
    const int64_t position = KVGetInt32(a.v, 1);
    SkipChars(&p, position > 1 ? position - 1 : 0);
    ReturnBytes(result, p, UTF8_NextChar(p) - p);
}

BUILTIN_FUNCTION(F_StringOrdAt)
{
    Arguments<2> a(argc, args);
    const char* p = KVGetString(a.v, 0);
    const int64_t position = KVGetInt32(a.v, 1);
    const int64_t wanted = position > 1 ? position - 1 : 0;
    // Fewer characters passed than wanted means that the text ended first: position 5 of "abc"
    // wants 4, passes 3 and answers -1.
    if (SkipChars(&p, wanted) < wanted) {
        Script_ReturnReal(result, -1.0);
        return;
    }
    Script_ReturnReal(result, UTF8_PeekChar(p));
}

BUILTIN_FUNCTION(F_StringByteAt)
{
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const int64_t length = ByteLength(text);
    // Widened before the subtraction, so the lowest int32_t does not overflow. An index outside
    // the text is then moved to the nearest byte: 9 in "abc" reads "c".
    int64_t index = static_cast<int64_t>(KVGetInt32(a.v, 1)) - 1;
    index = index < 0 ? 0 : (index >= length ? length - 1 : index);
    // The empty text has no byte: 0 rather than the byte before it.
    Script_ReturnReal(result, length > 0 ? static_cast<unsigned char>(text[index]) : 0.0);
}

BUILTIN_FUNCTION(F_StringSetByteAt)
{
    Arguments<3> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const int64_t length = ByteLength(text);
    const int64_t index = static_cast<int64_t>(KVGetInt32(a.v, 1)) - 1;
    const char byte = static_cast<char>(KVGetInt32(a.v, 2) & 0xFF);
    // The argument's text is left alone and a copy, terminator included, is edited.
    // Script_ReturnString gets no length, so storing a zero byte ends the result at that place.
    std::vector<char> copy(text, text + length + 1);
    if (index < 0 || index >= length) {
        // The unchanged text is put in the result before the error is raised.
        Script_ReturnString(result, copy.data());
        VM_ErrorText("string_set_byte_at : index beyond end of string");
        return;
    }
    copy[static_cast<size_t>(index)] = byte;
    Script_ReturnString(result, copy.data());
}

BUILTIN_FUNCTION(F_StringDelete)
{
    Arguments<3> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const int64_t n = UTF8_Length(text);
    ItemRange range;
    // Also refuses any position in an empty text; the text then comes back unchanged with the
    // warning.
    if (!ResolveRange(PositionToIndex(KVGetReal(a.v, 1)), KVGetReal(a.v, 2), n, false, &range)) {
        Script_ReturnString(result, text);
        VM_Warning("%s", "string_delete :: index is not within the string bounds.\n");
        return;
    }
    const char* from = text;
    // The cut runs forward from the lowest item whatever the direction. "hello" at 2 for 3 drops
    // "ell" and leaves "ho"; at -1 for -2 it starts at index 4, has its lowest item at 3 and
    // leaves "hel".
    SkipChars(&from, range.Lowest());
    const char* to = from;
    SkipChars(&to, range.count);
    TextBuilder out;
    out.Append(text, static_cast<int32_t>(from - text));
    out.Append(to);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringInsert)
{
    Arguments<3> a(argc, args);
    const char* insert = KVGetString(a.v, 0);
    const char* text = KVGetString(a.v, 1);
    const int64_t position = KVGetInt32(a.v, 2);
    const char* at = text;
    // A position past the end stops at the terminator, so the insert is appended; one below 1 puts
    // it in front.
    SkipChars(&at, position > 1 ? position - 1 : 0);
    TextBuilder out;
    out.Reserve(static_cast<int32_t>(ByteLength(insert) + ByteLength(text)));
    out.Append(text, static_cast<int32_t>(at - text));
    out.Append(insert);
    out.Append(at);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringLower)
{
    Arguments<1> a(argc, args);
    MapCase<&UTF8_ToLower>(result, KVGetString(a.v, 0));
}

BUILTIN_FUNCTION(F_StringUpper)
{
    Arguments<1> a(argc, args);
    MapCase<&UTF8_ToUpper>(result, KVGetString(a.v, 0));
}

BUILTIN_FUNCTION(F_StringRepeat)
{
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const int32_t count = KVGetInt32(a.v, 1);
    RefString* record = RefString_CreateRepeated(text, static_cast<uint32_t>(ByteLength(text)), count);
    RValue_Free(&result);
    result.str = record;
    result.flags = 0;
    result.kind = KIND_STRING;
}

BUILTIN_FUNCTION(F_StringLetters)
{
    Arguments<1> a(argc, args);
    FilterChars<&IsAsciiLetter>(result, KVGetString(a.v, 0));
}

BUILTIN_FUNCTION(F_StringDigits)
{
    Arguments<1> a(argc, args);
    FilterChars<&IsAsciiDigit>(result, KVGetString(a.v, 0));
}

BUILTIN_FUNCTION(F_StringLettersDigits)
{
    Arguments<1> a(argc, args);
    FilterChars<&IsAsciiLetterOrDigit>(result, KVGetString(a.v, 0));
}

BUILTIN_FUNCTION(F_StringReplace)
{
    Arguments<3> a(argc, args);
    TextBuilder out;
    String_Replace(out, KVGetString(a.v, 0), KVGetString(a.v, 1), KVGetString(a.v, 2), false);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringReplaceAll)
{
    Arguments<3> a(argc, args);
    TextBuilder out;
    String_Replace(out, KVGetString(a.v, 0), KVGetString(a.v, 1), KVGetString(a.v, 2), true);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringHashToNewline)
{
    Arguments<1> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    TextBuilder out;
    out.Reserve(static_cast<int32_t>(ByteLength(text)));
    // True when the character before was a backslash. That backslash is already in the output, so
    // "\#" can overwrite it with "#", and with two backslashes before the "#" one of them remains.
    bool escaped = false;
    for (const char* p = text; *p != 0;) {
        const char* next = UTF8_NextChar(p);
        if (*p == '#' && escaped) {
            // The backslash written just before gives way to the "#" itself.
            out.data[out.length - 1] = '#';
        } else if (*p == '#') {
            out.Append("\r\n", 2);
        } else {
            out.Append(p, static_cast<int32_t>(next - p));
        }
        escaped = *p == '\\';
        p = next;
    }
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringExt)
{
    if (argc < 1 || args[0].Kind() != KIND_STRING) {
        VM_ErrorText("string_ext :: argument 0 is not a string");
        return;
    }
    const RefArray* array = ArrayArgument(argc, args, 1);
    if (array == nullptr) {
        VM_ErrorText("string_ext :: argument 1 is not an array");
        return;
    }
    // Element 0 supplies "{0}". An empty array gives a count of 0, and the format is then returned
    // with its brace pairs as written.
    ArgumentTexts texts(array->length);
    for (int32_t i = 0; i < array->length; ++i) {
        texts.Data()[i] = KVGetString(array->elements, i);
    }
    const char* format = RValue_StringText(&args[0]);
    TextBuilder out;
    String_FormatPlaceholders(out, format != nullptr ? format : "", texts.Data(), texts.Count(), true);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringTrimStart)
{
    Trim(result, argc, args, kTrimStart, "string_trim_start:: function expects either 1 or 2 arguments",
         "string_trim_start :: argument1 should be an array of strings");
}

BUILTIN_FUNCTION(F_StringTrimEnd)
{
    Trim(result, argc, args, kTrimEnd, "string_trim_end :: function expects either 1 or 2 arguments",
         "string_trim_end :: argument1 should be an array of strings");
}

BUILTIN_FUNCTION(F_StringTrim)
{
    Trim(result, argc, args, kTrimBoth, "string_trim :: function expects either 1 or 2 arguments",
         "string_trim :: argument1 should be an array of strings");
}

BUILTIN_FUNCTION(F_StringStartsWith)
{
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const char* prefix = KVGetString(a.v, 1);
    // An empty prefix compares zero bytes and so is true. A text shorter than the prefix differs
    // at its terminator, without a read beyond it.
    Script_ReturnBool(result, std::strncmp(text, prefix, std::strlen(prefix)) == 0);
}

BUILTIN_FUNCTION(F_StringEndsWith)
{
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const char* suffix = KVGetString(a.v, 1);
    const int64_t length = ByteLength(text);
    const int64_t suffixLength = ByteLength(suffix);
    // The length test must come first, or the comparison would begin before the text. An empty
    // suffix gives true.
    Script_ReturnBool(result, suffixLength <= length &&
                                  std::memcmp(text + length - suffixLength, suffix, static_cast<size_t>(suffixLength)) == 0);
}

BUILTIN_FUNCTION(F_StringSplit)
{
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const char* delimiter = KVGetString(a.v, 1);
    const bool removeEmpty = argc > 2 && KVGetBool(args, 2);
    const double maximum = OptionalReal(argc, args, 3, kSplitNoLimit);
    // The value comes back whole as the only element, and removeEmpty is not applied on this path.
    // An empty delimiter must not reach SplitByText.
    if ((argc == 4 && maximum <= 0.0) || *delimiter == 0) {
        Script_ReturnNewArray(result, 1);
        Script_ArrayPush(result, a.v[0]);
        return;
    }
    std::vector<TextPart> parts;
    SplitByText(parts, text, delimiter, removeEmpty, maximum);
    ReturnParts(result, parts);
}

BUILTIN_FUNCTION(F_StringSplitExt)
{
    Arguments<1> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    const RefArray* array = ArrayArgument(argc, args, 1);
    if (array == nullptr) {
        Script_ReturnNewArray(result, 0);
        VM_ErrorText("string_split_ext :: argument 1 is not an array");
        return;
    }
    const bool removeEmpty = argc > 2 && KVGetBool(args, 2);
    const double maximum = OptionalReal(argc, args, 3, kSplitNoLimit);
    std::vector<TextPart> delimiters;
    for (int32_t i = 0; i < array->length; ++i) {
        const char* delimiter = KVGetString(array->elements, i);
        // An empty delimiter would match at every place without moving on, so it is left out here.
        if (*delimiter != 0) {
            delimiters.push_back(TextPart{delimiter, ByteLength(delimiter)});
        }
    }
    std::vector<TextPart> parts;
    // With no usable delimiter the text is one part, which removeEmpty still drops when it is
    // empty. A maximum of 0 or less gives the same outcome through SplitBySet, whose loop then
    // does not run.
    if (delimiters.empty()) {
        AddPart(parts, text, text + ByteLength(text), removeEmpty);
    } else {
        SplitBySet(parts, text, delimiters, removeEmpty, maximum);
    }
    ReturnParts(result, parts);
}

BUILTIN_FUNCTION(F_StringJoin)
{
    TextBuilder out;
    const char* delimiter = argc > 0 ? KVGetString(args, 0) : "";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            out.Append(delimiter);
        }
        out.Append(KVGetString(args, i));
    }
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringJoinExt)
{
    const RefArray* array = nullptr;
    ItemRange range;
    if (!ArrayRangeArguments(argc, args, 1, "string_join_ext :: argument 1 is not an array",
                             "string_join_ext :: index is not within the array bounds.\n", &array, &range)) {
        return;
    }
    TextBuilder out;
    // Argument 0 can be read without a count check, because an array was found at argument 1.
    JoinRange(out, array, range, KVGetString(args, 0));
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringConcat)
{
    if (argc < 1) {
        VM_ErrorText("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    if (argc == 1 && args[0].Kind() == KIND_STRING) {
        RValue_Set(&result, &args[0]);
        return;
    }
    TextBuilder out;
    for (int i = 0; i < argc; ++i) {
        out.Append(KVGetString(args, i));
    }
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringConcatExt)
{
    const RefArray* array = nullptr;
    ItemRange range;
    if (!ArrayRangeArguments(argc, args, 0, "string_concat_ext :: argument 0 is not an array",
                             "string_concat_ext :: index is not within the array bounds.\n", &array, &range)) {
        return;
    }
    TextBuilder out;
    JoinRange(out, array, range, nullptr);
    ReturnBuilt(result, out);
}

BUILTIN_FUNCTION(F_StringForeach)
{
    // The result stays undefined.
    Arguments<2> a(argc, args);
    const char* text = KVGetString(a.v, 0);
    KVObjectBase* selfObject = Instance_AsObject(self);
    KVObjectBase* otherObject = Instance_AsObject(other);
    const RValue* method = KVGetMethodOrFunction(a.v, 1, selfObject, otherObject);
    const int64_t n = UTF8_Length(text);
    ItemRange range;
    // Without a position the walk starts at the first character, and without a length it covers
    // the rest. An empty text has no valid index, so it ends in the warning below.
    const double index = PositionToIndex(OptionalReal(argc, args, 2, 1.0));
    if (!ResolveRange(index, OptionalReal(argc, args, 3, static_cast<double>(n)), n, false, &range)) {
        VM_Warning("%s", "string_foreach :: index is not within the string bounds.\n");
        return;
    }
    if (method == nullptr || range.count == 0) {
        return;
    }
    // The covered characters, lowest first; a backward range visits them from the last.
    std::vector<const char*> starts(static_cast<size_t>(range.count));
    const char* p = text;
    // Character starts cannot be computed from an index in UTF-8, so one forward pass notes them.
    // A backward walk then needs no stepping back through the text.
    SkipChars(&p, range.Lowest());
    for (int64_t i = 0; i < range.count; ++i) {
        starts[static_cast<size_t>(i)] = p;
        p = UTF8_NextChar(p);
    }
    for (int64_t i = 0; i < range.count; ++i) {
        // Turns the visiting order into an index from the lowest character. "abcd" with position
        // -1 and length -2 has its lowest at 2 and a count of 2, so it calls with "d" and 4, then
        // "c" and 3.
        const int64_t item = range.backward ? range.count - 1 - i : i;
        const char* at = starts[static_cast<size_t>(item)];
        ScopedRValue character;
        ReturnBytes(character.value, at, UTF8_NextChar(at) - at);
        RValue callArgs[2] = {character.value, RValue_MakeReal(static_cast<double>(range.Lowest() + item + 1))};
        ScopedRValue discarded;
        Method_Call(selfObject, otherObject, &discarded.value, method, 2, callArgs);
    }
}
