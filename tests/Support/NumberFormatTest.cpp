// Number text: the documented forms, exact digits against an independent shortest formatter, round trips.
#include "Files/Support/Dtoa.h"
#include "Files/Support/NumberFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// Checks number formatting at two levels: the finished text from Number_FormatShortest and the raw
// digits and exponent from Dtoa. Fixed tables pin the layout, the buffer rules and the rounding.
// ExpectDigitsMatch compares Dtoa with digits that Reference takes from std::to_chars, and
// ExpectRoundTrip reads formatted text back with std::from_chars. The random tests use fixed
// seeds, so a failure comes back on the next run.
constexpr int kEngineBufferSize = 256;  // what the engine passes

// Returns the text, or "(null)" when the formatter refuses, so that tables and limit checks can
// compare plain strings.
std::string Format(double value, int precision = 0, int bufferSize = kEngineBufferSize)
{
    // Filled with '#' so that the zero found at the end below must have been written by the
    // formatter.
    std::string buffer(static_cast<size_t>(bufferSize), '#');
    char* end = Number_FormatShortest(buffer.data(), value, precision, bufferSize);
    if (end == nullptr) {
        return "(null)";
    }
    // The returned pointer stands on the terminator, not past it.
    EXPECT_EQ(*end, 0);
    return std::string(buffer.data(), end);
}

// Digits and exponent (value = 0.d1d2... x 10^e) from the standard library's scientific text.
struct ReferenceDigits {
    std::string digits;
    int exponent = 0;
};

// Turns 1234.5, printed as "1.2345e+03", into digits "12345" and exponent 4. The value must be
// finite: the text for infinity or NaN has no 'e' to stop the copying loop.
ReferenceDigits Reference(double value, int precision)
{
    char text[1100];
    // Here precision means significant digits, but to_chars counts digits after the point, hence
    // the minus 1. Precision 0 picks the overload that gives the shortest text. to_chars writes no
    // terminator, so one is added for atoi.
    std::to_chars_result result =
        precision == 0 ? std::to_chars(text, text + sizeof text, value, std::chars_format::scientific)
                       : std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                                       precision - 1);
    *result.ptr = 0;
    ReferenceDigits reference;
    const char* p = text;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            reference.digits += *p;
        }
    }
    // Padding zeros are dropped to match Dtoa: 999.5 at three digits prints as "1.00e+03" and
    // becomes "1". One digit is kept in any case.
    while (reference.digits.size() > 1 && reference.digits.back() == '0') {
        reference.digits.pop_back();
    }
    // Scientific text has one digit before the point, the form used here has none, so the exponent
    // is one higher: 1.25e3 is 0.125 x 10^4.
    reference.exponent = std::atoi(p + 1) + 1;
    return reference;
}

// The asserts leave only this helper, so a calling loop goes on to its next value. Messages show
// the bit pattern, which names the double exactly where decimal text might not.
void ExpectDigitsMatch(double value, int precision)
{
    char digits[kDtoaMaxDigits + 1];
    int exponent = 0;
    const int mode = precision == 0 ? kDtoaModeShortest : kDtoaModeSignificant;
    const int count = Dtoa_ToDigits(value, mode, precision, digits, &exponent);
    const ReferenceDigits reference = Reference(value, precision);
    ASSERT_EQ(std::string(digits, static_cast<size_t>(count)), reference.digits)
        << "value " << std::bit_cast<uint64_t>(value) << " precision " << precision;
    ASSERT_EQ(exponent, reference.exponent) << "value " << std::bit_cast<uint64_t>(value);
}

// The whole text must be consumed, and the comparison is on bits because == would accept 0 for -0.
// Callers pass finite values only.
void ExpectRoundTrip(double value)
{
    const std::string text = Format(value);
    double back = 0;
    std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc()) << text;
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << text;
}

// Counting bit patterns up or down steps through neighbouring doubles, which the special-value
// test relies on.
double FromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

struct FormatCase {
    double value;
    int precision;
    const char* text;
};

}  // namespace

TEST(NumberFormat, DocumentedForms)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Zeros past the digits decide the large end: 1e20 has 20 and stays plain, 1e21 has 21 and
    // turns exponential, and the 17 digits of 1.2345678901234567e36 are followed by exactly 20. At
    // the small end 1.5e-6 is plain and 1.5e-7 is not. With a precision, dropped places are
    // refilled with zeros: 9.96 at two digits rounds to the digit "1" and prints as "10". Zero
    // keeps its minus sign, NaN does not.
    const FormatCase cases[] = {
        {0.1, 0, "0.1"},
        {1e21, 0, "1e+21"},
        {1e-7, 0, "1e-7"},
        {0.000001, 0, "0.000001"},
        {-2.5, 0, "-2.5"},
        {0.0, 0, "0"},
        {-0.0, 0, "-0"},
        {infinity, 0, "Infinity"},
        {-infinity, 0, "-Infinity"},
        {std::nan(""), 0, "NaN"},
        {-std::nan(""), 0, "NaN"},
        {1e20, 0, "100000000000000000000"},
        {123456789012345678901.0, 0, "123456789012345680000"},
        {100, 0, "100"},
        {1234.5678, 0, "1234.5678"},
        {0.00001234, 0, "0.00001234"},
        {1.5e-6, 0, "0.0000015"},
        {1.5e-7, 0, "1.5e-7"},
        {1.5e300, 0, "1.5e+300"},
        {5e-324, 0, "5e-324"},
        {1.7976931348623157e308, 0, "1.7976931348623157e+308"},
        {9007199254740993.0, 0, "9007199254740992"},
        // Exponential form starts above 20 zeros past the digits, not at a fixed magnitude.
        {1.2345678901234567e36, 0, "1234567890123456700000000000000000000"},
        {1e22, 0, "1e+22"},
        {3.14159, 3, "3.14"},
        {2.5, 1, "2"},  // ties go to the even digit
        {3.5, 1, "4"},
        {9.96, 2, "10"},
        {0.1, 20, "0.10000000000000000555"},
        {-123456.0, 2, "-120000"},
        {1e-10, -4, "1e-10"},  // a negative precision counts as 0
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Format(c.value, c.precision), c.text) << c.value << " precision " << c.precision;
    }
}

TEST(NumberFormat, BufferLimits)
{
    // The size is checked before the text is made: "0.1" would fit in 9 bytes, but precision 0
    // demands at least 10.
    EXPECT_EQ(Format(0.1, 0, 9), "(null)");  // below precision + 10
    EXPECT_EQ(Format(0.1, 5, 14), "(null)");
    EXPECT_EQ(Format(-1.7976931348623157e308, 0, 20), "(null)");  // does not fit
    EXPECT_EQ(Format(1e20, 0, 21), "(null)");  // 21 characters and no room for the terminator
    EXPECT_EQ(Format(1e20, 0, 22), "100000000000000000000");
    // Nine characters and the terminator fill the minimum size exactly.
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), 0, 10), "-Infinity");
    EXPECT_EQ(Number_FormatShortest(nullptr, 1.0, 0, kEngineBufferSize), nullptr);
}

TEST(NumberFormat, WholeNumbersBelow1e21HaveNoExponent)
{
    // Below 1e21 a whole number has at most 21 digits, so at most 20 zeros can follow its first
    // digit and the exponential form is not reached. The steps run 1, 10, 73, 514 and so on.
    for (double value = 1; value < 1e21; value = value * 7 + 3) {
        const std::string text = Format(std::floor(value));
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(text.find('.'), std::string::npos) << text;
    }
}

TEST(NumberFormat, ShortestDigitsMatchReferenceOnSpecialValues)
{
    // Subnormals, both ends of every binade, powers of ten and integers around 2^53.
    for (uint64_t bits = 1; bits < 2000; ++bits) {
        // The three ranges are the smallest subnormals, the largest subnormals and the largest
        // finite doubles.
        ExpectDigitsMatch(FromBits(bits), 0);
        ExpectDigitsMatch(FromBits(0x000FFFFFFFFFFFFFull - bits), 0);
        ExpectDigitsMatch(FromBits(0x7FEFFFFFFFFFFFFFull - bits), 0);
    }
    // Biased exponent 0 holds the subnormals and 2047 infinity and NaN, so both are left out.
    // Above the smallest normal, the gap below a power of two is half the gap above it, which
    // makes the shortest-digit search lopsided there.
    for (uint64_t biased = 1; biased < 2047; ++biased) {
        const uint64_t bits = biased << 52;
        ExpectDigitsMatch(FromBits(bits), 0);
        ExpectDigitsMatch(FromBits(bits - 1), 0);
        ExpectDigitsMatch(FromBits(bits + 1), 0);
    }
    // 1e-324 would round to zero and 1e309 would overflow, so these are the outermost usable
    // powers.
    for (int exponent = -323; exponent <= 308; ++exponent) {
        ExpectDigitsMatch(std::pow(10.0, exponent), 0);
        ExpectDigitsMatch(std::nextafter(std::pow(10.0, exponent), 0.0), 0);
    }
    const double twoTo53 = 9007199254740992.0;
    // From 2^53 up, doubles are 2 apart, so an odd offset lands on a neighbour; the check then
    // covers that rounded value.
    for (int offset = -3000; offset <= 3000; ++offset) {
        ExpectDigitsMatch(twoTo53 + offset, 0);
        ExpectDigitsMatch(twoTo53 * 2 + offset * 2, 0);
    }
}

TEST(NumberFormat, DigitsMatchReferenceOnRandomDoubles)
{
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200000; ++i) {
        // The sign is dropped because only digits and exponent are compared.
        double value = std::fabs(FromBits(random()));
        if (!std::isfinite(value) || value == 0) {
            continue;
        }
        ExpectDigitsMatch(value, 0);
        // Precisions up to 25 are tried often, the full range up to kDtoaMaxDigits rarely. These
        // draws come from the same generator as the values, so changing either interval changes
        // the doubles tested afterwards.
        if (i % 8 == 0) {
            ExpectDigitsMatch(value, 1 + static_cast<int>(random() % 25));
        }
        if (i % 500 == 0) {
            ExpectDigitsMatch(value, 1 + static_cast<int>(random() % kDtoaMaxDigits));
        }
    }
}

TEST(NumberFormat, TextReadsBackAsTheSameDouble)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double value = FromBits(random());
        // NaN is skipped because its text carries neither sign nor payload, so its bits could not
        // come back.
        if (std::isfinite(value)) {
            ExpectRoundTrip(value);
        }
    }
    // Includes both signs of zero, the smallest normal next to the largest subnormal, and integers
    // on either side of 2^53.
    const double specials[] = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 2.2250738585072009e-308,
                               1.7976931348623157e308, 9007199254740991.0, 9007199254740993.0,
                               -9007199254740994.0, 0.3, 1.0 / 3.0, 123e-20, 4.35e15};
    for (double value : specials) {
        ExpectRoundTrip(value);
    }
}

TEST(NumberFormat, DtoaTextAndSign)
{
    struct DtoaCase {
        double value;
        int mode;
        int digits;
        const char* text;
        int exponent;
        int sign;
    };
    // Digits read as 0.d1d2... x 10^exponent with the sign reported apart: -1250 gives "125", 4
    // and 1, and 0.015625 at two digits gives "16" and -1, that is 0.016. Infinity and NaN are
    // marked by exponent 9999.
    const DtoaCase cases[] = {
        {0.0, 0, 0, "0", 1, 0},
        {-0.0, 0, 0, "0", 1, 1},
        {std::numeric_limits<double>::infinity(), 0, 0, "Infinity", 9999, 0},
        {-std::numeric_limits<double>::infinity(), 0, 0, "Infinity", 9999, 1},
        {std::nan(""), 0, 0, "NaN", 9999, 0},
        {-1250.0, 0, 0, "125", 4, 1},
        {0.015625, 2, 2, "16", -1, 0},
        {0.125, 2, 2, "12", 0, 0},  // exact ties round to the even digit
        {0.375, 2, 2, "38", 0, 0},
        {999.5, 2, 3, "1", 4, 0},  // the carry adds a digit position
    };
    for (const DtoaCase& c : cases) {
        int exponent = 0;
        int sign = 0;
        char* end = nullptr;
        char* text = Dtoa(c.value, c.mode, c.digits, &exponent, &sign, &end);
        EXPECT_STREQ(text, c.text) << c.value;
        EXPECT_EQ(exponent, c.exponent) << c.value;
        EXPECT_EQ(sign, c.sign) << c.value;
        EXPECT_EQ(end, text + std::char_traits<char>::length(text));
        // The caller owns the returned text. The checks above are EXPECTs, so a mismatch still
        // reaches this call.
        Dtoa_Free(text);
    }
}
