// The comparison tolerances and the positive floating remainder.
#include "Files/Code/Value/MathEpsilon.h"

#include <cmath>

namespace {

// Start-up math epsilon: below the precision scripts print with, above double rounding noise.
constexpr double kDefaultMathEpsilon = 0.00001;
// What an epsilon of 0 becomes: the smallest tolerance still absorbing the last-bit error of
// ordinary decimal arithmetic.
constexpr double kSmallestMathEpsilon = 0.00000000001;
// Data structures keep more precision than script comparisons.
constexpr double kDataStructureEpsilon = 0.00000001;

}  // namespace

double g_MathEpsilon = kDefaultMathEpsilon;
double g_DataStructureEpsilon = kDataStructureEpsilon;

void Math_SetEpsilon(double x)
{
    if (!(x >= 0.0 && x < 1.0)) {
        return;
    }
    g_MathEpsilon = x == 0.0 ? kSmallestMathEpsilon : x;
}

double Math_GetEpsilon()
{
    return g_MathEpsilon;
}

float Math_FModPositive(float x, float y)
{
    if (y <= 0.0f || (x >= 0.0f && x < y)) {
        return x;
    }
    return std::fmod(std::fmod(x, y) + y, y);
}
