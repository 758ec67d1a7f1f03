// DecimalBigInt: a fixed-size unsigned big integer, enough for exact binary-to-decimal conversion of doubles.
#pragma once

#include <cstdint>

class DecimalBigInt {
public:
    // 1,280 bits: the largest value the conversion forms stays below 2^1120 (the smallest subnormal
    // scaled by 10^323 over a divisor of 2^1076, normalised to a full top limb and times 10 for the
    // next digit), so this leaves room without any run-time size checks.
    static constexpr int kLimbCount = 40;

    DecimalBigInt() = default;
    explicit DecimalBigInt(uint64_t value) { Set(value); }

    void Set(uint64_t value);
    bool IsZero() const { return m_used == 0; }

    void MultiplySmall(uint32_t factor);
    void MultiplyPow5(int exponent);
    void MultiplyPow10(int exponent);
    void ShiftLeft(int bits);
    void Add(const DecimalBigInt& other);
    // Requires *this >= other.
    void Subtract(const DecimalBigInt& other);

    // Divides by a divisor whose quotient is below 2^32 (here always below 10), keeping the remainder.
    uint32_t DivideRemainder(const DecimalBigInt& divisor);

    // -1, 0 or 1 as a is below, equal to or above b.
    static int Compare(const DecimalBigInt& a, const DecimalBigInt& b);
    // Compares a + b with c without forming the sum in place.
    static int CompareSum(const DecimalBigInt& a, const DecimalBigInt& b, const DecimalBigInt& c);

    // Number of leading zero bits of the top limb (32 for zero).
    int TopLimbLeadingZeros() const;

private:
    void SubtractProduct(const DecimalBigInt& other, uint32_t factor);
    void Trim();

    uint32_t m_limbs[kLimbCount] = {};
    int m_used = 0;  // limbs in use; the top one is never zero
};
