// Lays out the decimal digits of a double as plain or exponential number text.
#include "Files/Support/NumberFormat.h"

#include "Files/Support/Dtoa.h"

#include <cmath>
#include <cstring>

namespace {

// Room the smallest texts ("-Infinity" and its terminator) need beyond the precision.
constexpr int kBufferReserve = 10;
// Decimal exponents outside [-5, digits + 20] are written in exponential form.
constexpr int kLowestPlainExponent = -5;
// For the single digit 5, exponent 21 is still plain (5 and twenty zeros), while 22 gives "5e+21".
constexpr int kPlainExponentSlack = 20;

// Appends bytes while they fit; remembers when one did not.
class TextWriter {
public:
    TextWriter(char* buffer, int size) : m_cursor(buffer), m_end(buffer + size) {}

    // A count of zero or less writes nothing, which WritePlain relies on when no padding is
    // needed.
    void Put(char c, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // A refused byte leaves the cursor in place, so every later Put is refused as well and
            // the text is never cut in the middle and continued.
            if (m_end - m_cursor < 2) {  // keep room for the terminator
                m_full = true;
                return;
            }
            *m_cursor++ = c;
        }
    }

    void Put(const char* text, int length)
    {
        for (int i = 0; i < length; ++i) {
            Put(text[i]);
        }
    }

    char* Finish()
    {
        // After an overflow the buffer holds an unterminated part of the text, so callers must not
        // read it when null comes back.
        if (m_full) {
            return nullptr;
        }
        *m_cursor = 0;
        return m_cursor;
    }

private:
    char* m_cursor;
    char* m_end;
    bool m_full = false;
};

void WriteExponential(TextWriter& out, const char* digits, int count, int exponent)
{
    out.Put(digits[0]);
    if (count > 1) {
        out.Put('.');
        out.Put(digits + 1, count - 1);
    }
    // The point moves from before the first digit to behind it, which lowers the exponent by one:
    // digits "15" with exponent 301 become "1.5e+300".
    const int shown = exponent - 1;
    out.Put('e');
    out.Put(shown < 0 ? '-' : '+');
    char reversed[12];
    int length = 0;
    // Yields the lowest digit first, hence the reversed output below; the length test makes zero
    // still give one digit.
    for (int magnitude = shown < 0 ? -shown : shown; magnitude != 0 || length == 0; magnitude /= 10) {
        reversed[length++] = static_cast<char>('0' + magnitude % 10);
    }
    while (length > 0) {
        out.Put(reversed[--length]);
    }
}

void WritePlain(TextWriter& out, const char* digits, int count, int exponent)
{
    // Digit "1" with exponent -5 gives "0.", five zeros and "1", that is 0.000001.
    if (exponent <= 0) {
        out.Put('0');
        out.Put('.');
        out.Put('0', -exponent);
        out.Put(digits, count);
        return;
    }
    // The digits end before the units place, so zeros fill up: "123" with exponent 6 becomes
    // "123000".
    if (exponent >= count) {
        out.Put(digits, count);
        out.Put('0', exponent - count);
        return;
    }
    // The point falls inside the digits: "1234" with exponent 2 becomes "12.34".
    out.Put(digits, exponent);
    out.Put('.');
    out.Put(digits + exponent, count - exponent);
}

}  // namespace

char* Number_FormatShortest(char* buffer, double value, int precision, int bufferSize)
{
    if (precision < 0) {
        precision = 0;
    }
    if (buffer == nullptr || bufferSize < precision + kBufferReserve) {
        return nullptr;
    }
    TextWriter out(buffer, bufferSize);
    if (std::isnan(value)) {
        out.Put("NaN", 3);
        return out.Finish();
    }
    // Tests the sign bit because negative zero does not compare below 0. NaN has already returned,
    // so it never gets a sign.
    if (std::signbit(value)) {
        out.Put('-');
    }
    if (std::isinf(value)) {
        out.Put("Infinity", 8);
        return out.Finish();
    }
    // Dtoa_ToDigits accepts only finite, non-zero values, so zero must leave here, as NaN and
    // infinity did above.
    if (value == 0) {
        out.Put('0');
        return out.Finish();
    }
    char digits[kDtoaMaxDigits + 1];
    int exponent = 0;
    const int mode = precision == 0 ? kDtoaModeShortest : kDtoaModeSignificant;
    const int count = Dtoa_ToDigits(value, mode, precision, digits, &exponent);
    if (exponent < kLowestPlainExponent || exponent > count + kPlainExponentSlack) {
        WriteExponential(out, digits, count, exponent);
    } else {
        WritePlain(out, digits, count, exponent);
    }
    return out.Finish();
}
