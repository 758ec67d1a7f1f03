// Exact binary-to-decimal digit generation over big integers (shortest and fixed-precision modes).
#include "Files/Support/Dtoa.h"

#include "Files/Support/DecimalBigInt.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kMantissaBits = 52;
constexpr uint64_t kMantissaMask = (uint64_t(1) << kMantissaBits) - 1;
constexpr uint64_t kHiddenBit = uint64_t(1) << kMantissaBits;
constexpr int kExponentMask = 0x7FF;
constexpr int kExponentBias = 1075;  // bias 1023 plus the 52 fraction bits: value = f x 2^(e - 1075)
// Whole numbers below 2^53 are exact and their shortest text is their own digits.
constexpr double kExactIntegerLimit = 9007199254740992.0;
constexpr double kLog10Of2 = 0.30102999566398119521;
constexpr int kNonFiniteExponent = 9999;

// The scaled state of one conversion: value / 10^k = r / s; mPlus and mMinus are the distances to the
// rounding boundaries above and below, on the same scale as r.
struct Scaled {
    DecimalBigInt r;
    DecimalBigInt s;
    DecimalBigInt mPlus;
    DecimalBigInt mMinus;
    int k = 0;
};

struct Decomposed {
    uint64_t mantissa = 0;
    int exponent = 0;  // value = mantissa x 2^exponent
    bool unequalGaps = false;  // the gap below is half the gap above (an exact power of two)
};

Decomposed Decompose(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int biased = static_cast<int>((bits >> kMantissaBits) & kExponentMask);
    Decomposed d;
    d.mantissa = bits & kMantissaMask;
    if (biased == 0) {
        d.exponent = 1 - kExponentBias;  // subnormal
    } else {
        d.mantissa |= kHiddenBit;
        d.exponent = biased - kExponentBias;
        d.unequalGaps = (bits & kMantissaMask) == 0 && biased > 1;
    }
    return d;
}

// Sets r/s = value x 4 / 4 with the half-gaps as boundary distances, then scales by 10^-k where k is
// an estimate of the decimal exponent (corrected by the callers).
Scaled Scale(const Decomposed& d)
{
    Scaled sc;
    sc.r.Set(d.mantissa);
    sc.s.Set(1);
    sc.mPlus.Set(2);
    sc.mMinus.Set(d.unequalGaps ? 1 : 2);
    // Everything is four times the value so the quarter gap of the unequal case stays whole.
    if (d.exponent >= 0) {
        sc.r.ShiftLeft(d.exponent + 2);
        sc.mPlus.ShiftLeft(d.exponent);
        sc.mMinus.ShiftLeft(d.exponent);
        sc.s.ShiftLeft(2);
    } else {
        sc.r.ShiftLeft(2);
        sc.s.ShiftLeft(2 - d.exponent);
    }
    const int bitLength = 64 - std::countl_zero(d.mantissa);
    sc.k = static_cast<int>(std::ceil((d.exponent + bitLength - 1) * kLog10Of2 - 1e-10));
    if (sc.k >= 0) {
        sc.s.MultiplyPow10(sc.k);
    } else {
        sc.r.MultiplyPow10(-sc.k);
        sc.mPlus.MultiplyPow10(-sc.k);
        sc.mMinus.MultiplyPow10(-sc.k);
    }
    return sc;
}

// Shifts all four numbers so the divisor's top limb is full, which keeps quotient estimates exact
// to within one.
void Normalise(Scaled& sc)
{
    const int shift = sc.s.TopLimbLeadingZeros();
    sc.r.ShiftLeft(shift);
    sc.s.ShiftLeft(shift);
    sc.mPlus.ShiftLeft(shift);
    sc.mMinus.ShiftLeft(shift);
}

void MultiplyAllButS(Scaled& sc)
{
    sc.r.MultiplySmall(10);
    sc.mPlus.MultiplySmall(10);
    sc.mMinus.MultiplySmall(10);
}

// Carries a round-up through the digits: trailing nines become zeros (dropped), an all-nine string
// becomes "1" with the exponent raised.
int RoundUp(char* digits, int count, int* k)
{
    while (count > 0 && digits[count - 1] == '9') {
        --count;
    }
    if (count == 0) {
        digits[0] = '1';
        ++*k;
        return 1;
    }
    ++digits[count - 1];
    return count;
}

int StripTrailingZeros(const char* digits, int count)
{
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    return count;
}

int ShortestDigits(double value, char* digits, int* decimalExponent)
{
    const Decomposed d = Decompose(value);
    const bool even = (d.mantissa & 1) == 0;  // boundaries round back to an even mantissa
    Scaled sc = Scale(d);
    // The estimate may be one off either way: the high boundary must lie below 10^k and reach 10^(k-1).
    for (;;) {
        const int high = DecimalBigInt::CompareSum(sc.r, sc.mPlus, sc.s);
        if (high > 0 || (high == 0 && even)) {
            sc.s.MultiplySmall(10);
            ++sc.k;
            continue;
        }
        DecimalBigInt tenHigh = sc.r;
        tenHigh.Add(sc.mPlus);
        tenHigh.MultiplySmall(10);
        const int low = DecimalBigInt::Compare(tenHigh, sc.s);
        if (low < 0 || (low == 0 && !even)) {
            MultiplyAllButS(sc);
            --sc.k;
            continue;
        }
        break;
    }
    Normalise(sc);
    int count = 0;
    for (;;) {
        MultiplyAllButS(sc);
        int digit = static_cast<int>(sc.r.DivideRemainder(sc.s));
        const int belowLow = DecimalBigInt::Compare(sc.r, sc.mMinus);
        const int aboveHigh = DecimalBigInt::CompareSum(sc.r, sc.mPlus, sc.s);
        if (aboveHigh == 0 && even) {
            // Both neighbours read back; the upper one lies exactly on the boundary.
            if (digit == 9) {
                digits[count++] = '9';
                count = RoundUp(digits, count, &sc.k);
                break;
            }
            digits[count++] = static_cast<char>('0' + digit + (belowLow > 0 ? 1 : 0));
            break;
        }
        if (belowLow < 0 || (belowLow == 0 && even)) {
            // The lower digit reads back; take the upper one instead when it also does and is nearer.
            if (!sc.r.IsZero() && aboveHigh > 0) {
                DecimalBigInt twice = sc.r;
                twice.ShiftLeft(1);
                const int half = DecimalBigInt::Compare(twice, sc.s);
                if (half > 0 || (half == 0 && (digit & 1) != 0)) {
                    if (digit == 9) {
                        digits[count++] = '9';
                        count = RoundUp(digits, count, &sc.k);
                        break;
                    }
                    ++digit;
                }
            }
            digits[count++] = static_cast<char>('0' + digit);
            break;
        }
        if (aboveHigh > 0) {
            if (digit == 9) {
                digits[count++] = '9';
                count = RoundUp(digits, count, &sc.k);
                break;
            }
            digits[count++] = static_cast<char>('0' + digit + 1);
            break;
        }
        digits[count++] = static_cast<char>('0' + digit);
    }
    *decimalExponent = sc.k;
    return StripTrailingZeros(digits, count);
}

int SignificantDigits(double value, int wanted, char* digits, int* decimalExponent)
{
    if (wanted < 1) {
        wanted = 1;
    }
    if (wanted > kDtoaMaxDigits) {
        wanted = kDtoaMaxDigits;
    }
    Scaled sc = Scale(Decompose(value));
    // Make 10^(k-1) <= value < 10^k exactly.
    while (DecimalBigInt::Compare(sc.r, sc.s) >= 0) {
        sc.s.MultiplySmall(10);
        ++sc.k;
    }
    for (;;) {
        DecimalBigInt tenR = sc.r;
        tenR.MultiplySmall(10);
        if (DecimalBigInt::Compare(tenR, sc.s) >= 0) {
            break;
        }
        sc.r = tenR;
        --sc.k;
    }
    Normalise(sc);
    int count = 0;
    int digit = 0;
    while (count < wanted) {
        sc.r.MultiplySmall(10);
        digit = static_cast<int>(sc.r.DivideRemainder(sc.s));
        digits[count++] = static_cast<char>('0' + digit);
        if (sc.r.IsZero()) {
            *decimalExponent = sc.k;
            return StripTrailingZeros(digits, count);
        }
    }
    sc.r.ShiftLeft(1);
    const int half = DecimalBigInt::Compare(sc.r, sc.s);
    if (half > 0 || (half == 0 && (digit & 1) != 0)) {
        count = RoundUp(digits, count, &sc.k);
    }
    *decimalExponent = sc.k;
    return StripTrailingZeros(digits, count);
}

// Whole numbers below 2^53: the digits of the integer itself.
int IntegerDigits(uint64_t integer, char* digits, int* decimalExponent)
{
    char reversed[20];
    int count = 0;
    while (integer != 0) {
        reversed[count++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    }
    for (int i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    *decimalExponent = count;
    return StripTrailingZeros(digits, count);
}

}  // namespace

int Dtoa_ToDigits(double value, int mode, int digitCount, char* digits, int* decimalExponent)
{
    const double magnitude = std::fabs(value);
    int count = 0;
    if (mode == kDtoaModeShortest) {
        if (magnitude < kExactIntegerLimit && magnitude == std::floor(magnitude)) {
            count = IntegerDigits(static_cast<uint64_t>(magnitude), digits, decimalExponent);
        } else {
            count = ShortestDigits(magnitude, digits, decimalExponent);
        }
    } else {
        count = SignificantDigits(magnitude, digitCount, digits, decimalExponent);
    }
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
