// Binary-to-decimal digits of doubles taken from the standard library's correctly rounded scientific text.
#include "Files/Support/Dtoa.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int kNonFiniteExponent = 9999;
// The longest scientific text of kDtoaMaxDigits digits: "d.", the other digits, "e-" and three
// exponent digits.
constexpr int kScientificBytes = kDtoaMaxDigits + 8;

// The digits of a positive value's scientific text ("d[.ddd]e[+-]x"), without the point or trailing
// zeros, and its exponent moved to the form 0.d1d2... x 10^e.
int ReadScientific(const char* text, const char* end, char* digits, int* decimalExponent)
{
    const char* mark = static_cast<const char*>(std::memchr(text, 'e', static_cast<size_t>(end - text)));
    int count = 0;
    for (const char* p = text; p < mark; ++p) {
        if (*p != '.') {
            digits[count++] = *p;
        }
    }
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    // from_chars reads a minus sign but no plus sign.
    const char* exponentText = mark[1] == '+' ? mark + 2 : mark + 1;
    int exponent = 0;
    std::from_chars(exponentText, end, exponent);
    *decimalExponent = exponent + 1;
    return count;
}

}  // namespace

int Dtoa_ToDigits(double value, int mode, int digitCount, char* digits, int* decimalExponent)
{
    const double magnitude = std::fabs(value);
    char text[kScientificBytes];
    std::to_chars_result written{};
    if (mode == kDtoaModeShortest) {
        written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    } else {
        const int wanted = digitCount < 1 ? 1 : (digitCount > kDtoaMaxDigits ? kDtoaMaxDigits : digitCount);
        // The precision counts the digits after the point.
        written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, wanted - 1);
    }
    const int count = ReadScientific(text, written.ptr, digits, decimalExponent);
    digits[count] = 0;
    return count;
}

char* Dtoa(double value, int mode, int digitCount, int* decimalExponent, int* sign, char** end)
{
    *sign = std::signbit(value) ? 1 : 0;
    char digits[kDtoaMaxDigits + 1];
    int count = 0;
    if (!std::isfinite(value)) {
        const char* name = std::isnan(value) ? "NaN" : "Infinity";
        count = static_cast<int>(std::strlen(name));
        std::memcpy(digits, name, static_cast<size_t>(count) + 1);
        *decimalExponent = kNonFiniteExponent;
    } else if (value == 0) {
        digits[0] = '0';
        digits[1] = 0;
        count = 1;
        *decimalExponent = 1;
    } else {
        count = Dtoa_ToDigits(value, mode, digitCount, digits, decimalExponent);
    }
    char* text = new char[static_cast<size_t>(count) + 1];
    std::memcpy(text, digits, static_cast<size_t>(count) + 1);
    if (end != nullptr) {
        *end = text + count;
    }
    return text;
}

void Dtoa_Free(char* text)
{
    delete[] text;
}
