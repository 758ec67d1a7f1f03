// Rounding of doubles to int32: ties to even inside the range, the invalid value outside it and for NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Code/Value/IntegerMath.h"

namespace {

struct RoundCase {
    double value;
    int32_t rounded;
};

TEST(IntegerMathTest, RoundedTiesGoToEvenAndTheRangeIsGuarded)
{
    const RoundCase cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.7, -3},
        {2147483647.0, 2147483647},
        {2147483647.49, 2147483647},
        {2147483647.5, INT32_TRUNCATION_INVALID},  // rounds to 2^31
        {-2147483648.5, -2147483648},  // rounds to the even -2^31
        {-2147483649.0, INT32_TRUNCATION_INVALID},
        {std::numeric_limits<double>::quiet_NaN(), INT32_TRUNCATION_INVALID},
        {std::numeric_limits<double>::infinity(), INT32_TRUNCATION_INVALID},
        {-std::numeric_limits<double>::infinity(), INT32_TRUNCATION_INVALID},
        {1e300, INT32_TRUNCATION_INVALID},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(Real_ToInt32Rounded(c.value), c.rounded) << c.value;
    }
}

}  // namespace
