// Text-to-number conversions: radix forms with digit groups, decimal numbers, bools and the script-level number rule.
#include "Files/Code/Value/StringNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Code/Error/VMError.h"
#include "Files/Support/CharTests.h"
#include "Files/Support/UTF8.h"

// Reads numbers and bools out of text in layers. Small scanners return the end of what they
// matched, or their start pointer when nothing matched, and the parsers compare the two to choose
// between radix and decimal forms. The bool and real conversions go through String_ParseReal, and
// String_ToInt64 through String_ParseInt64, so this flag reaches them. String_ParseInt32 and
// String_ToScriptNumber never read it and reject trailing text by their own rules.
bool g_StrictNumberParsing = false;

namespace {

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* SkipAsciiSpace(const char* p)
{
    while (IsAsciiSpace(*p)) {
        ++p;
    }
    return p;
}

// Digit value of c in base (any letter case), or -1.
int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// Digits of a group after "_": decimal digits and, for base 16, only upper-case letters.
int GroupDigitValue(char c, int base)
{
    if (c >= 'a' && c <= 'f') {
        return -1;
    }
    return DigitValue(c, base);
}

// Digits in base from p, then "_" groups. Wraps on overflow (callers bound what they keep).
// Returns the end, or p when there is no first digit.
const char* ScanRadixDigits(const char* p, int base, uint64_t* value)
{
    uint64_t v = 0;
    const char* q = p;
    for (int d; (d = DigitValue(*q, base)) >= 0; ++q) {
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (q == p) {
        return p;
    }
    // An underscore is consumed only when a group digit follows it. "0xAB_CD" reads as 43981,
    // while "0xAB_cd" stops at the underscore with 171.
    while (*q == '_' && GroupDigitValue(q[1], base) >= 0) {
        ++q;
        for (int d; (d = GroupDigitValue(*q, base)) >= 0; ++q) {
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        }
    }
    *value = v;
    return q;
}

// "0x" + hexadecimal digit or "0b" + binary digit at p: the base, else 0.
int RadixPrefix(const char* p)
{
    if (p[0] != '0') {
        return 0;
    }
    // p[2] is read only after p[1] proved not to be the terminator. Without a digit, "0x" is no
    // radix form, and a decimal scan reads just its "0".
    if (p[1] == 'x' && DigitValue(p[2], 16) >= 0) {
        return 16;
    }
    if (p[1] == 'b' && DigitValue(p[2], 2) >= 0) {
        return 2;
    }
    return 0;
}

// The extent of [sign] digits [. digits] [e [sign] digits] with at least one mantissa digit; p when none.
const char* ScanDecimal(const char* p)
{
    const char* q = p;
    if (*q == '+' || *q == '-') {
        ++q;
    }
    int digits = 0;
    for (; IsDecimalDigit(*q); ++q) {
        ++digits;
    }
    if (*q == '.') {
        ++q;
        for (; IsDecimalDigit(*q); ++q) {
            ++digits;
        }
    }
    // Counting both sides of the point accepts "5." and ".5" but refuses a lone sign or point.
    if (digits == 0) {
        return p;
    }
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        // The exponent counts only with a digit, so "2e+" ends at the "e" and reads as 2.
        if (IsDecimalDigit(*e)) {
            while (IsDecimalDigit(*e)) {
                ++e;
            }
            q = e;
        }
    }
    return q;
}

// The correctly rounded double of a span found by ScanDecimal.
double DecimalValue(const char* begin, const char* end)
{
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    const char* first = *begin == '+' ? begin + 1 : begin;
    double value = 0.0;
    std::from_chars_result result = std::from_chars(first, end, value);
    // from_chars leaves value untouched when the result is out of range, so "1e999" would
    // otherwise come out as 0.
    if (result.ec == std::errc::result_out_of_range) {
        // The C library gives the overflow and underflow results (infinity or zero) with the sign.
        std::string span(begin, end);
        value = std::strtod(span.c_str(), nullptr);
    }
    return value;
}

// A radix form at p (after white space): its end and value, or p when there is none.
const char* ScanRadixNumber(const char* p, uint64_t* value)
{
    int base = RadixPrefix(p);
    if (base == 0) {
        return p;
    }
    // RadixPrefix has already seen a digit at p + 2, so this end always lies beyond p and can't be
    // mistaken for the no-match result.
    return ScanRadixDigits(p + 2, base, value);
}

bool EndsWell(const char* end, bool strict)
{
    return !strict || *end == '\0';
}

int64_t SaturatedInt64(uint64_t magnitude, bool negative)
{
    constexpr uint64_t kMaxMagnitude = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        // A magnitude of 2^63 doesn't fit an int64_t to be negated, but it takes the minimum here,
        // which is its exact negative.
        return magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::min()
                                         : -static_cast<int64_t>(magnitude);
    }
    return magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

// Decimal digits after an optional sign; saturates. groups allows "_" digit groups.
const char* ScanSignedDecimal(const char* p, bool groups, int64_t* out)
{
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    const char* digits = q;
    for (;;) {
        for (; IsDecimalDigit(*q); ++q) {
            uint64_t next = magnitude * 10 + static_cast<uint64_t>(*q - '0');
            // Tests the magnitude before this digit is added: up to 1844674407370955160, times ten
            // plus nine still fits 64 bits. The flag stays set, since a wrapped magnitude may look
            // small again.
            overflow = overflow || magnitude > (UINT64_MAX - 9) / 10;
            magnitude = next;
        }
        // A separator needs a digit on both sides: "1_000" goes on, while "_1", "1_" and "1__0"
        // stop at the underscore.
        if (!(groups && q > digits && *q == '_' && IsDecimalDigit(q[1]))) {
            break;
        }
        ++q;
    }
    if (q == digits) {
        return p;
    }
    *out = overflow ? (negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max())
                    : SaturatedInt64(magnitude, negative);
    return q;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // Only a is folded, so b must be given in lower case.
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        if (x != *b) {
            return false;
        }
    }
    return *a == *b;
}

// Skips white space characters of the script language (any Unicode white space, UTF-8 encoded).
const char* SkipScriptSpace(const char* p)
{
    for (;;) {
        // Decoding moves a copy, so p stays on the first character that isn't white space. The
        // zero check keeps the loop from passing the terminator.
        const char* next = p;
        uint32_t c = UTF8_GetChar(&next);
        if (c == 0 || !Char_IsWhiteSpace(c)) {
            return p;
        }
        p = next;
    }
}

}  // namespace

bool String_ParseReal(const char* text, double* out)
{
    *out = 0.0;
    if (text == nullptr) {
        return false;
    }
    const char* p = SkipAsciiSpace(text);
    uint64_t radixValue = 0;
    // Radix goes first because the decimal scan would accept the "0" of "0x10" and stop at the
    // "x".
    const char* end = ScanRadixNumber(p, &radixValue);
    if (end != p) {
        *out = static_cast<double>(radixValue);
        return EndsWell(end, g_StrictNumberParsing);
    }
    end = ScanDecimal(p);
    // p moves past the prefix, so the no-match test below compares against the new start; "ref 12"
    // gives 12.
    if (end == p && std::strncmp(p, "ref ", 4) == 0) {
        p += 4;
        end = ScanDecimal(p);
    }
    if (end == p) {
        return false;
    }
    *out = DecimalValue(p, end);
    return EndsWell(end, g_StrictNumberParsing);
}

bool String_ParseInt32(const char* text, int32_t* out)
{
    *out = 0;
    if (text == nullptr) {
        return false;
    }
    const char* p = SkipAsciiSpace(text);
    uint64_t radixValue = 0;
    const char* end = ScanRadixNumber(p, &radixValue);
    int64_t value = 0;
    if (end != p) {
        // Clamps rather than keeping the bit pattern: "0xFFFFFFFF" gives 2147483647, not -1.
        value = radixValue > INT32_MAX ? INT32_MAX : static_cast<int64_t>(radixValue);
    } else {
        end = ScanSignedDecimal(p, true, &value);
        if (end == p) {
            return false;
        }
        value = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value);
    }
    *out = static_cast<int32_t>(value);
    // Trailing white space counts as leftover text, so "12 " fails although *out holds 12.
    return *end == '\0';
}

bool String_ParseInt64(const char* text, int64_t* out)
{
    *out = 0;
    if (text == nullptr) {
        return false;
    }
    const char* p = SkipAsciiSpace(text);
    uint64_t radixValue = 0;
    const char* end = ScanRadixNumber(p, &radixValue);
    if (end != p) {
        // Sixteen hex digits name any 64-bit pattern, so the word is taken as it is.
        *out = static_cast<int64_t>(radixValue);
        return EndsWell(end, g_StrictNumberParsing);
    }
    // Groups are off for decimals here: "1_000" reads as 1 and ends at the underscore, where
    // String_ParseInt32 reads 1000.
    end = ScanSignedDecimal(p, false, out);
    if (end == p) {
        return false;
    }
    return EndsWell(end, g_StrictNumberParsing);
}

bool String_ParseBool(const char* text, bool* out)
{
    *out = false;
    double value = 0.0;
    // Exactly 0.5 is false, and so is every negative number.
    if (String_ParseReal(text, &value)) {
        *out = value > 0.5;
        return true;
    }
    if (text == nullptr) {
        return false;
    }
    if (EqualsIgnoringCase(text, "true")) {
        *out = true;
        return true;
    }
    // Returns success, not the value: "false" gives true with *out still false.
    return EqualsIgnoringCase(text, "false");
}

bool String_ToBool(const char* text, bool report, bool* failed)
{
    *failed = false;
    double value = 0.0;
    if (String_ParseReal(text, &value)) {
        return value > 0.5;
    }
    if (text != nullptr && std::strcmp(text, "true") == 0) {
        return true;
    }
    if (text != nullptr && std::strcmp(text, "false") == 0) {
        return false;
    }
    *failed = true;
    if (report) {
        VM_Error("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
    }
    return false;
}

double String_ToReal(const char* text, bool report, bool* failed)
{
    double value = 0.0;
    *failed = !String_ParseReal(text, &value);
    if (*failed && report) {
        VM_Error("unable to convert string \"%s\" to float", text != nullptr ? text : "");
    }
    // Under strict parsing "12abc" sets *failed yet still returns 12, so callers must test *failed
    // and not the value.
    return value;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed)
{
    int64_t value = 0;
    *failed = !String_ParseInt64(text, &value);
    if (*failed && report) {
        VM_Error("unable to convert string \"%s\" to int64", text != nullptr ? text : "");
    }
    return value;
}

void String_ToScriptNumber(RValue* out, const char* text, bool keepInt64)
{
    // NaN is stored first, so a later return that writes nothing means the text is no number.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    *out = RValue_MakeReal(kNaN);
    const char* p = SkipScriptSpace(text != nullptr ? text : "");
    if (*p == '\0') {
        out->real = 0.0;
        return;
    }
    const char* end = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        uint64_t value = 0;
        const char* digits = p + 2;
        // Takes no "_" groups, unlike the parsers above; past sixteen significant digits the high
        // ones wrap out.
        for (end = digits; DigitValue(*end, 16) >= 0; ++end) {
            value = value * 16 + static_cast<uint64_t>(DigitValue(*end, 16));
        }
        if (end == digits || *SkipScriptSpace(end) != '\0') {
            return;
        }
        // "0x7FFFFFFF" stays a real without keepInt64; "0x80000000" becomes the int64 2147483648.
        if (keepInt64 || value > static_cast<uint64_t>(INT32_MAX)) {
            *out = RValue_MakeInt64(static_cast<int64_t>(value));
        } else {
            out->real = static_cast<double>(value);
        }
        return;
    }
    double value = kNaN;
    const char* unsignedText = (*p == '+' || *p == '-') ? p + 1 : p;
    if (std::strncmp(unsignedText, "Infinity", 8) == 0) {
        value = *p == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        end = unsignedText + 8;
    } else {
        end = ScanDecimal(p);
        if (end == p) {
            return;
        }
        value = DecimalValue(p, end);
    }
    // A signed hexadecimal text ends here: "-0x10" skips the hexadecimal branch, scans as "-0" and
    // leaves "x10", so NaN stays.
    if (*SkipScriptSpace(end) == '\0') {
        out->real = value;
    }
}
