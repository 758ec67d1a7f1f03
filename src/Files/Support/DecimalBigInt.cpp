// DecimalBigInt arithmetic: schoolbook operations on 32-bit limbs.
#include "Files/Support/DecimalBigInt.h"

namespace {

// Holds a non-negative integer as 32-bit limbs, lowest first, with m_used counting those in use.
// The top used limb is never zero and the number zero has m_used 0; Compare and
// TopLimbLeadingZeros rely on this, so each operation restores it before returning. Multiplying,
// shifting and adding can grow the number, and the caller must keep it within the capacity of
// m_limbs.
constexpr int kLimbBits = 32;
// The largest power of 5 that fits one limb, so MultiplyPow5 multiplies by it in steps.
constexpr uint32_t kPow5Step = 1220703125u;  // 5^13
constexpr int kPow5StepExponent = 13;
constexpr uint32_t kSmallPow5[kPow5StepExponent] = {1,       5,        25,        125,      625,
                                                    3125,    15625,    78125,     390625,   1953125,
                                                    9765625, 48828125, 244140625};

}  // namespace

void DecimalBigInt::Set(uint64_t value)
{
    m_limbs[0] = static_cast<uint32_t>(value);
    m_limbs[1] = static_cast<uint32_t>(value >> kLimbBits);
    m_used = 2;
    Trim();
}

void DecimalBigInt::Trim()
{
    while (m_used > 0 && m_limbs[m_used - 1] == 0) {
        --m_used;
    }
}

void DecimalBigInt::MultiplySmall(uint32_t factor)
{
    uint64_t carry = 0;
    for (int i = 0; i < m_used; ++i) {
        // Cannot overflow: the largest product plus the largest carry is (2^32 - 1) * 2^32.
        const uint64_t product = uint64_t(m_limbs[i]) * factor + carry;
        m_limbs[i] = static_cast<uint32_t>(product);
        carry = product >> kLimbBits;
    }
    if (carry != 0) {
        m_limbs[m_used++] = static_cast<uint32_t>(carry);
    }
    // Only a zero factor can leave zero limbs on top, so this replaces a Trim.
    if (factor == 0) {
        m_used = 0;
    }
}

void DecimalBigInt::MultiplyPow5(int exponent)
{
    // For exponent 30, two steps of 13 leave 4, and the table supplies 5^4 = 625.
    for (; exponent >= kPow5StepExponent; exponent -= kPow5StepExponent) {
        MultiplySmall(kPow5Step);
    }
    if (exponent > 0) {
        MultiplySmall(kSmallPow5[exponent]);
    }
}

void DecimalBigInt::MultiplyPow10(int exponent)
{
    MultiplyPow5(exponent);
    // 10^n is 5^n * 2^n, and the power of two is just a shift.
    ShiftLeft(exponent);
}

void DecimalBigInt::ShiftLeft(int bits)
{
    if (m_used == 0 || bits <= 0) {
        return;
    }
    const int limbShift = bits / kLimbBits;
    const int bitShift = bits % kLimbBits;
    // Whole-limb shifts go apart because the other branch would shift a 32-bit limb by 32, which
    // is undefined. Both branches run from the top down, so no limb is overwritten before it is
    // read.
    if (bitShift == 0) {
        for (int i = m_used - 1; i >= 0; --i) {
            m_limbs[i + limbShift] = m_limbs[i];
        }
    } else {
        m_limbs[m_used + limbShift] = m_limbs[m_used - 1] >> (kLimbBits - bitShift);
        for (int i = m_used - 1; i > 0; --i) {
            m_limbs[i + limbShift] = (m_limbs[i] << bitShift) | (m_limbs[i - 1] >> (kLimbBits - bitShift));
        }
        m_limbs[limbShift] = m_limbs[0] << bitShift;
        // Counts the limb that took the bits pushed out of the top; Trim drops it again if they
        // were all zero.
        ++m_used;
    }
    for (int i = 0; i < limbShift; ++i) {
        m_limbs[i] = 0;
    }
    m_used += limbShift;
    Trim();
}

void DecimalBigInt::Add(const DecimalBigInt& other)
{
    const int longest = m_used > other.m_used ? m_used : other.m_used;
    uint64_t carry = 0;
    for (int i = 0; i < longest; ++i) {
        // Limbs above m_used may hold leftovers of an earlier, larger value, so they are read as
        // zero.
        const uint64_t mine = i < m_used ? m_limbs[i] : 0;
        const uint64_t theirs = i < other.m_used ? other.m_limbs[i] : 0;
        const uint64_t sum = mine + theirs + carry;
        m_limbs[i] = static_cast<uint32_t>(sum);
        carry = sum >> kLimbBits;
    }
    m_used = longest;
    if (carry != 0) {
        m_limbs[m_used++] = static_cast<uint32_t>(carry);
    }
}

void DecimalBigInt::Subtract(const DecimalBigInt& other)
{
    SubtractProduct(other, 1);
}

// Multiplies and subtracts in one pass. The number must be at least other * factor, as a borrow
// out of the top limb is lost.
void DecimalBigInt::SubtractProduct(const DecimalBigInt& other, uint32_t factor)
{
    uint64_t carry = 0;  // the high part of the product still to subtract
    uint64_t borrow = 0;
    for (int i = 0; i < m_used; ++i) {
        const uint64_t theirs = i < other.m_used ? uint64_t(other.m_limbs[i]) * factor + carry : carry;
        carry = theirs >> kLimbBits;
        const uint64_t low = theirs & 0xFFFFFFFFu;
        const uint64_t mine = m_limbs[i];
        const uint64_t difference = mine - low - borrow;
        m_limbs[i] = static_cast<uint32_t>(difference);
        // The difference is never below -2^32, so bit 63 is set exactly when it wrapped.
        borrow = (difference >> 63) & 1u;  // wrapped below zero
    }
    Trim();
}

// Leaves the remainder in this number and returns the quotient. The divisor must not be zero, and
// the quotient must fit 32 bits.
uint32_t DecimalBigInt::DivideRemainder(const DecimalBigInt& divisor)
{
    if (Compare(*this, divisor) < 0) {
        return 0;
    }
    // Estimate from the top limbs; the estimate never exceeds the true quotient, so only a few
    // subtractions of the divisor follow it.
    const int top = divisor.m_used - 1;
    const uint64_t high = top + 1 < m_used ? m_limbs[top + 1] : 0;
    const uint64_t dividendTop = (high << kLimbBits) | m_limbs[top];
    // Adding 1 rounds the divisor up, which keeps the estimate low; it is done in 64 bits so
    // 0xFFFFFFFF does not wrap to 0. For 9 / 1 the estimate is 9 / 2 = 4, and the loop adds the
    // other 5. Larger top limbs in the divisor give closer estimates.
    uint64_t quotient = dividendTop / (uint64_t(divisor.m_limbs[top]) + 1);
    if (quotient != 0) {
        SubtractProduct(divisor, static_cast<uint32_t>(quotient));
    }
    while (Compare(*this, divisor) >= 0) {
        Subtract(divisor);
        ++quotient;
    }
    return static_cast<uint32_t>(quotient);
}

int DecimalBigInt::Compare(const DecimalBigInt& a, const DecimalBigInt& b)
{
    // With no zero limbs on top, the number with more limbs is the greater.
    if (a.m_used != b.m_used) {
        return a.m_used < b.m_used ? -1 : 1;
    }
    for (int i = a.m_used - 1; i >= 0; --i) {
        if (a.m_limbs[i] != b.m_limbs[i]) {
            return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

int DecimalBigInt::CompareSum(const DecimalBigInt& a, const DecimalBigInt& b, const DecimalBigInt& c)
{
    // Adds into a copy, so a stays unchanged.
    DecimalBigInt sum = a;
    sum.Add(b);
    return Compare(sum, c);
}

int DecimalBigInt::TopLimbLeadingZeros() const
{
    // __builtin_clz is undefined for 0, but the top used limb is nonzero; the number zero gives
    // 32.
    return m_used == 0 ? kLimbBits : __builtin_clz(m_limbs[m_used - 1]);
}
