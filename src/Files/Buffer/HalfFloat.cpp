// Half-precision float conversions.
#include "Files/Buffer/HalfFloat.h"

#include <bit>

namespace {

constexpr uint32_t kFloatSignBit = 0x80000000u;
// Applies to the exponent after it has been shifted down by 23; the other masks apply in place.
constexpr uint32_t kFloatExponentMask = 0xFFu;
constexpr uint32_t kFloatMantissaMask = 0x7FFFFFu;
constexpr uint32_t kFloatHiddenBit = 0x800000u;
constexpr uint32_t kFloatQuietBit = 0x400000u;
// Half of the last kept unit when 13 mantissa bits are dropped.
constexpr uint32_t kRoundingIncrement = 0x1000u;
// A single float has 23 mantissa bits and a half has 10.
constexpr int kDroppedBits = 13;
// Single-precision exponents of the half range: 113 is the smallest normal half (2^-14), 142 the
// largest (2^15); below 103 even the largest significand shifts out completely.
constexpr uint32_t kSmallestNormalExponent = 113;
constexpr uint32_t kLargestExponent = 142;
// The cut-off also limits the subnormal shift to 23 places; an exponent of 0 would otherwise ask
// for a shift of 126, more than a 32-bit word allows.
constexpr uint32_t kZeroExponent = 103;
// Single-precision exponent bias minus half-precision bias (127 - 15).
constexpr uint32_t kExponentRebias = 112;

// Infinity has all five exponent bits set and no mantissa; the quiet NaN adds the top mantissa
// bit.
constexpr uint16_t kHalfInfinity = 0x7C00;
constexpr uint16_t kHalfQuietNaN = 0x7E00;
constexpr uint16_t kHalfSignBit = 0x8000;

}  // namespace

uint16_t Float_ToHalf(double value)
{
    uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    auto sign = static_cast<uint16_t>((bits & kFloatSignBit) >> 16);
    uint32_t exponent = (bits >> 23) & kFloatExponentMask;
    uint32_t mantissa = bits & kFloatMantissaMask;
    if (exponent == kFloatExponentMask) {
        bool quietNaN = mantissa != 0 && (mantissa & kFloatQuietBit) != 0;
        return static_cast<uint16_t>(sign | (quietNaN ? kHalfQuietNaN : kHalfInfinity));
    }
    if (exponent < kZeroExponent) {
        return sign;
    }
    if (exponent < kSmallestNormalExponent) {
        // The implied leading one must be made explicit, because a subnormal half has none. For
        // 2^-15 the exponent is 112 and the shift 14, so 0x801000 becomes 0x0200. A carry up to
        // 0x400 gives the smallest normal half.
        uint32_t significand = (mantissa | kFloatHiddenBit) + kRoundingIncrement;
        uint32_t shift = kSmallestNormalExponent - exponent + kDroppedBits;
        return static_cast<uint16_t>(sign | (significand >> shift));
    }
    // Rounding the whole word lets a mantissa carry run into the exponent. 65504 stays at exponent
    // 142 and gives 0x7BFF, while 65520 carries to 143 and becomes infinity.
    uint32_t rounded = (bits & ~kFloatSignBit) + kRoundingIncrement;
    uint32_t roundedExponent = rounded >> 23;
    if (roundedExponent > kLargestExponent) {
        return static_cast<uint16_t>(sign | kHalfInfinity);
    }
    uint32_t halfMantissa = (rounded >> kDroppedBits) & 0x3FFu;
    return static_cast<uint16_t>(sign | ((roundedExponent - kExponentRebias) << 10) | halfMantissa);
}

float Half_ToFloat(uint16_t half)
{
    uint32_t sign = static_cast<uint32_t>(half & kHalfSignBit) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits = 0;
    if (exponent == 0x1F) {
        bits = sign | (kFloatExponentMask << 23) | (mantissa << kDroppedBits);
    } else if (exponent != 0) {
        // For 0x3C00 the exponent 15 becomes 127, which gives 1.0.
        bits = sign | ((exponent + kExponentRebias) << 23) | (mantissa << kDroppedBits);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: shift the leading one into the hidden-bit place.
        uint32_t e = kExponentRebias + 1;
        // Ends because a zero mantissa was handled above. Mantissa 1 takes ten shifts, so e falls
        // from 113 to 103 and the value is 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((mantissa & 0x3FFu) << kDroppedBits);
    }
    return std::bit_cast<float>(bits);
}
