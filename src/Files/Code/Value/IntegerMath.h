// Truncation of doubles to integers and wrapping integer arithmetic, defined for every input.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The processor's answer for a double it cannot truncate into the integer range: the most negative
// integer. Scripts have always seen these values, so they are kept on every path.
constexpr int32_t INT32_TRUNCATION_INVALID = std::numeric_limits<int32_t>::min();
constexpr int64_t INT64_TRUNCATION_INVALID = std::numeric_limits<int64_t>::min();

// Toward zero; NaN and values outside the int32 range give INT32_TRUNCATION_INVALID.
inline int32_t Real_ToInt32Truncated(double d)
{
    // Both bounds are exact doubles: the open interval (-2^31 - 1, 2^31) truncates into range.
    if (!(d > -2147483649.0 && d < 2147483648.0)) {
        return INT32_TRUNCATION_INVALID;
    }
    return static_cast<int32_t>(d);
}

// To the nearest integer, ties to even; NaN and values that round outside the int32 range give
// INT32_TRUNCATION_INVALID, as truncation does.
inline int32_t Real_ToInt32Rounded(double d)
{
    // Both bounds are exact doubles: [-2^31 - 0.5, 2^31 - 0.5) rounds into range (ties go to even).
    if (!(d >= -2147483648.5 && d < 2147483647.5)) {
        return INT32_TRUNCATION_INVALID;
    }
    return static_cast<int32_t>(std::nearbyint(d));
}

// Toward zero; NaN and values outside the int64 range give INT64_TRUNCATION_INVALID.
inline int64_t Real_ToInt64Truncated(double d)
{
    // -2^63 is representable and in range; 2^63 is the first double above the range.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
        return INT64_TRUNCATION_INVALID;
    }
    return static_cast<int64_t>(d);
}

// Two's-complement arithmetic that wraps instead of overflowing.
inline int32_t Int32_WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Int32_WrapSubtract(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t Int32_WrapMultiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int64_t Int64_WrapAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t Int64_WrapSubtract(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline int64_t Int64_WrapMultiply(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Quotient truncated toward zero. The divisor must not be 0. The most negative value divided by -1
// wraps to itself (the quotient that does not fit), where the hardware instruction would fault.
inline int32_t Int32_Divide(int32_t a, int32_t b)
{
    if (b == -1) {
        return Int32_WrapSubtract(0, a);
    }
    return a / b;
}

inline int64_t Int64_Divide(int64_t a, int64_t b)
{
    if (b == -1) {
        return Int64_WrapSubtract(0, a);
    }
    return a / b;
}

// Remainder with the sign of the dividend. The divisor must not be 0; any value by -1 gives 0.
inline int32_t Int32_Remainder(int32_t a, int32_t b)
{
    if (b == -1) {
        return 0;
    }
    return a % b;
}

inline int64_t Int64_Remainder(int64_t a, int64_t b)
{
    if (b == -1) {
        return 0;
    }
    return a % b;
}

// -1, 0 or 1 as a is below, equal to or above b.
inline int32_t Int64_Order(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
