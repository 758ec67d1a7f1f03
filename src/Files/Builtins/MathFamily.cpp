// The math family of built-ins: type tests, methods, arrays, random numbers, maths and strings.
#include "Files/Builtins/MathFamily.h"

#include "Files/Builtins/StringBuiltins.h"
#include "Files/Builtins/TypeBuiltins.h"

#include "Files/Builtins/ArrayBuiltins.h"
#include "Files/Builtins/ArrayIterationBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Sort.h"
#include "Files/Support/Support_Time.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The double constant serves the built-ins that compute in double, while kPiF keeps
// point_direction and lengthdir in single precision. Using kPi in those float expressions would
// promote them to double and change the last digits of their results.
constexpr double kPi = 3.141592653589793;
constexpr float kPiF = 3.1415927f;
// The largest magnitude round changes: from 2^63 on every double is already an integer.
constexpr double kRoundLimit = 9223372036854775808.0;
// lengthdir results this close above an integer (toward zero) snap to it, hiding float noise.
constexpr float kLengthDirSnap = 0.0001f;

// The first N arguments, padded with undefined past argc (see BuiltinArguments).
template <int N>
using Arguments = BuiltinArguments<N>;

// Single-argument doubles: read as a double, computed with op.
template <double (*Op)(double)>
BUILTIN_FUNCTION(UnaryReal)
{
    Arguments<1> a(argc, args);
    Script_ReturnReal(result, Op(KVGetReal(a.v, 0)));
}

// The operation is a template argument, so each table row gets its own function with the plain
// built-in signature. Script arguments reach Op in call order, which is why logn takes its base
// first and arctan2 takes y first.
template <double (*Op)(double, double)>
BUILTIN_FUNCTION(BinaryReal)
{
    Arguments<2> a(argc, args);
    Script_ReturnReal(result, Op(KVGetReal(a.v, 0), KVGetReal(a.v, 1)));
}

// These wrappers give the templates plain double functions to bind, without taking the address of
// an overloaded library function.
double Abs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
// No domain check here: 0 gives minus infinity and a negative number gives NaN, with no script
// error, unlike sqrt.
double Ln(double x) { return std::log(x); }
// A quotient of two rounded logarithms can land a rounding step away from a whole number even for
// an exact power of two, so flooring the result can lose one.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Arctan(double x) { return std::atan(x); }
// The degree versions are not snapped as lengthdir is: since kPi is itself rounded, dsin(180)
// gives a value near 1e-16 rather than exactly 0.
double Dsin(double x) { return std::sin(x * kPi / 180.0); }
double Dcos(double x) { return std::cos(x * kPi / 180.0); }
double Dtan(double x) { return std::tan(x * kPi / 180.0); }
double Darctan(double x) { return std::atan(x) * 180.0 / kPi; }
double RadToDeg(double x) { return x * 180.0 / kPi; }
double Arctan2(double y, double x) { return std::atan2(y, x); }
double Darctan2(double y, double x) { return std::atan2(y, x) * 180.0 / kPi; }
double Power(double x, double y) { return std::pow(x, y); }
// Logn(2, 8) is log 8 / log 2, about 3. A base of 1 divides by zero and gives an infinity, or NaN
// when x is also 1.
double Logn(double base, double x) { return std::log(x) / std::log(base); }

// The fraction keeps the sign of x, so -2.75 gives -0.75; floor-based code would give 0.25. An
// infinity gives a zero.
double Frac(double x)
{
    double whole = 0.0;
    return std::modf(x, &whole);
}

// Halves go to the even neighbour whatever the FPU's rounding mode.
double RoundHalfEven(double x)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also returns
    // here unchanged along with the infinities and the large integers.
    if (!(std::fabs(x) < kRoundLimit)) {
        return x;
    }
    const double below = std::floor(x);
    const double rest = x - below;
    // 2.5 has below 2, which is even, and stays at 2; 3.5 has below 3 and goes to 4; -2.5 has
    // below -3 and goes to -2. The test is against 0 rather than 1 because fmod keeps the sign,
    // giving -1 for negative odd numbers.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        return below + 1.0;
    }
    return below;
}

BUILTIN_FUNCTION(F_Sqrt)
{
    Arguments<1> a(argc, args);
    const double x = KVGetReal(a.v, 0);
    // The result is a number before the checks run, so a rejected argument leaves 0 behind instead
    // of an unset result.
    Script_ReturnReal(result, 0.0);
    if (std::isnan(x)) {
        VM_ErrorText("Cannot apply sqrt to NaN");
    } else if (x < -Math_GetEpsilon()) {
        VM_ErrorText("Cannot apply sqrt to negative number.");
    } else {
        // Numbers from -epsilon up to 0 pass the check above and count as 0. With an epsilon of
        // 0.00001, -0.000001 gives 0 while -0.001 is an error.
        Script_ReturnReal(result, std::sqrt(x > 0.0 ? x : 0.0));
    }
}

// The arc functions' domain: [-1 - epsilon, 1 + epsilon], then clamped to [-1, 1].
bool ArcArgument(double x, const char* error, double* clamped)
{
    // The margin forgives rounding in the script's own arithmetic: with an epsilon of 0.00001,
    // 1.000005 is accepted and clamped to 1, while 1.1 is refused. Without the clamp, asin and
    // acos would return NaN for the accepted excess.
    const double limit = 1.0 + Math_GetEpsilon();
    // NaN fails both comparisons and then passes through the clamp as it is, so the arc functions
    // return NaN without an error. On refusal the output is not written.
    if (x < -limit || x > limit) {
        VM_ErrorText(error);
        return false;
    }
    *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
    return true;
}

constexpr const char* kArcsinError = "Error in function arcsin().";
constexpr const char* kArccosError = "Error in function arccos().";

// One body covers arcsin, arccos and their degree forms. The flags choose the precision of the
// argument, the function with its error text, and the unit of the result; only the arcsin row sets
// kFloatArgument.
template <bool kFloatArgument, bool kArcsin, bool kDegrees>
BUILTIN_FUNCTION(ArcFunction)
{
    Arguments<1> a(argc, args);
    // With kFloatArgument the argument is rounded to single precision before the double
    // arithmetic, so arcsin(0.1) and darcsin(0.1) can differ in the low digits beyond the change
    // of unit.
    const double x = kFloatArgument ? static_cast<double>(KVGetFloat(a.v, 0)) : KVGetReal(a.v, 0);
    Script_ReturnReal(result, 0.0);
    double c = 0.0;
    if (ArcArgument(x, kArcsin ? kArcsinError : kArccosError, &c)) {
        const double r = kArcsin ? std::asin(c) : std::acos(c);
        Script_ReturnReal(result, kDegrees ? r * 180.0 / kPi : r);
    }
}

// min and max: a copy of the first argument whose number beats every earlier one strictly.
template <bool kMax>
BUILTIN_FUNCTION(MinMax)
{
    if (argc <= 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    int winner = 0;
    double best = KVGetReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double v = KVGetReal(args, i);
        // Ties keep the earlier argument: max(3, 7, 7) picks index 1. A NaN never wins from a
        // later position, but a NaN in first place is never beaten, because each comparison with
        // it is false.
        if (kMax ? v > best : v < best) {
            best = v;
            winner = i;
        }
    }
    // The argument itself is copied, not the double it was compared by, so its kind survives. Two
    // int64 values that round to the same double count as a tie, and the first is returned.
    RValue_Set(&result, &args[winner]);
}

BUILTIN_FUNCTION(F_Mean)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) {
        sum += KVGetReal(args, i);
    }
    // Without the count test an empty call would compute 0 / 0 and return NaN.
    Script_ReturnReal(result, argc > 0 ? sum / argc : 0.0);
}

BUILTIN_FUNCTION(F_Median)
{
    if (argc <= 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    // Sorting works on this copy of the numbers, so the caller's arguments keep their order.
    std::vector<double> numbers(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        numbers[static_cast<size_t>(i)] = KVGetReal(args, i);
    }
    // NaN makes this comparator inconsistent; the sort helper stays in bounds regardless.
    Sort_InBounds(numbers.data(), numbers.size(), [](double x, double y) { return x < y; });
    // An even count takes the upper of the two middle numbers and does not average them: for 1, 2,
    // 3, 4 the index is 4 / 2 = 2, which gives 3.
    Script_ReturnReal(result, numbers[static_cast<size_t>(argc / 2)]);
}

BUILTIN_FUNCTION(F_Choose)
{
    Math_ChooseValue(result, argc, args);
}

BUILTIN_FUNCTION(F_Clamp)
{
    Arguments<3> a(argc, args);
    Script_ReturnReal(result, Math_Clamp(KVGetReal(a.v, 0), KVGetReal(a.v, 1), KVGetReal(a.v, 2)));
}

BUILTIN_FUNCTION(F_Lerp)
{
    Arguments<3> a(argc, args);
    const double from = KVGetReal(a.v, 0);
    const double to = KVGetReal(a.v, 1);
    // The amount is not limited to 0..1, so lerp(10, 20, 1.5) extrapolates to 1.5 * 10 + 10 = 25.
    Script_ReturnReal(result, KVGetReal(a.v, 2) * (to - from) + from);
}

BUILTIN_FUNCTION(F_PointDistance)
{
    Arguments<4> a(argc, args);
    // Coordinates become floats before the subtraction, so whole numbers above 2^24 lose their
    // units: 16777217 and 16777216 read as the same position and lie 0 apart.
    const float dx = KVGetFloat(a.v, 2) - KVGetFloat(a.v, 0);
    const float dy = KVGetFloat(a.v, 3) - KVGetFloat(a.v, 1);
    Script_ReturnReal(result, std::sqrt(dy * dy + dx * dx));
}

BUILTIN_FUNCTION(F_PointDistance3D)
{
    // Arguments 0 to 2 are the first point and 3 to 5 the second, so each axis subtracts indices
    // three apart.
    Arguments<6> a(argc, args);
    const float dx = KVGetFloat(a.v, 3) - KVGetFloat(a.v, 0);
    const float dy = KVGetFloat(a.v, 4) - KVGetFloat(a.v, 1);
    const float dz = KVGetFloat(a.v, 5) - KVGetFloat(a.v, 2);
    Script_ReturnReal(result, std::sqrt(dy * dy + dx * dx + dz * dz));
}

BUILTIN_FUNCTION(F_PointDirection)
{
    Arguments<4> a(argc, args);
    const float dx = KVGetFloat(a.v, 2) - KVGetFloat(a.v, 0);
    const float dy = KVGetFloat(a.v, 3) - KVGetFloat(a.v, 1);
    float direction = 0.0f;
    // A vertical line skips atan2 so that it gives exactly 90 or 270, free of rounding noise. Two
    // equal points match neither branch and keep direction 0.
    if (dx != 0.0f) {
        const float angle = std::atan2(dy, dx) * 180.0f / kPiF;
        // Negating the angle makes directions run anticlockwise with y pointing down: an offset of
        // (1, -1) has angle -45 and gives 45, while (1, 1) has 45 and gives 315. The test includes
        // 0 so that pointing right does not give 360, though a tiny positive angle can still round
        // up to 360.
        direction = angle <= 0.0f ? -angle : 360.0f - angle;
    } else if (dy != 0.0f) {
        direction = dy > 0.0f ? 270.0f : 90.0f;
    }
    Script_ReturnReal(result, direction);
}

float SnapLengthDir(float v)
{
    float whole = 0.0f;
    const float fraction = std::modf(v, &whole);
    // lengthdir_x(10, 90) comes out near -0.0000004 and becomes 0. The snap works on one side
    // only: 3.00005 becomes 3, but 2.99995 stays as it is because its fraction is close to 1.
    return std::fabs(fraction) < kLengthDirSnap ? whole : v;
}

template <bool kY>
BUILTIN_FUNCTION(LengthDir)
{
    Arguments<2> a(argc, args);
    const float length = KVGetFloat(a.v, 0);
    const float angle = KVGetFloat(a.v, 1) * kPiF / 180.0f;
    // The y part is negated to match F_PointDirection, where up is 90 degrees and y grows
    // downwards: length 10 at angle 90 gives y = -10.
    const float v = kY ? -(length * std::sin(angle)) : length * std::cos(angle);
    Script_ReturnReal(result, SnapLengthDir(v));
}

BUILTIN_FUNCTION(F_DotProduct)
{
    Arguments<4> a(argc, args);
    // The arguments are x1, y1, x2, y2, so products pair indices two apart. This form stays in
    // double, while the normalised forms compute in float.
    Script_ReturnReal(result, KVGetReal(a.v, 0) * KVGetReal(a.v, 2) + KVGetReal(a.v, 1) * KVGetReal(a.v, 3));
}

BUILTIN_FUNCTION(F_DotProduct3D)
{
    Arguments<6> a(argc, args);
    const double xy = KVGetReal(a.v, 0) * KVGetReal(a.v, 3) + KVGetReal(a.v, 1) * KVGetReal(a.v, 4);
    Script_ReturnReal(result, xy + KVGetReal(a.v, 2) * KVGetReal(a.v, 5));
}

BUILTIN_FUNCTION(F_DotProductNormalised)
{
    Arguments<4> a(argc, args);
    const float x1 = KVGetFloat(a.v, 0), y1 = KVGetFloat(a.v, 1);
    const float x2 = KVGetFloat(a.v, 2), y2 = KVGetFloat(a.v, 3);
    // For (3, 4) and (4, 3) the lengths multiply to 25 and the dot product is 24, giving 0.96. If
    // either vector has zero length the division is 0 / 0 and the result is NaN.
    const float lengths = std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1);
    Script_ReturnReal(result, (x1 * x2 + y1 * y2) / lengths);
}

BUILTIN_FUNCTION(F_DotProduct3DNormalised)
{
    Arguments<6> a(argc, args);
    const float x1 = KVGetFloat(a.v, 0), y1 = KVGetFloat(a.v, 1), z1 = KVGetFloat(a.v, 2);
    const float x2 = KVGetFloat(a.v, 3), y2 = KVGetFloat(a.v, 4), z2 = KVGetFloat(a.v, 5);
    const float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    Script_ReturnReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

// Registered with a count of 1 but reads two arguments; the padding keeps a one-argument call in bounds.
BUILTIN_FUNCTION(F_AngleDifference)
{
    Arguments<2> a(argc, args);
    const float difference = KVGetFloat(a.v, 0) - KVGetFloat(a.v, 1);
    // The inner fmod brings the difference between -360 and 360, and adding 540 (360 + 180) makes
    // it positive, so the outer fmod cannot return a negative remainder. For 10 and 350: -340,
    // then 200, then 20. The range is -180 up to but not including 180, so a half turn gives -180.
    Script_ReturnReal(result, std::fmod(std::fmod(difference, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

BUILTIN_FUNCTION(F_MathSetEpsilon)
{
    // The result stays undefined.
    Arguments<1> a(argc, args);
    // The new value takes effect at once in F_Sqrt and ArcArgument, which read the epsilon on each
    // call to decide how far outside their domain an argument may lie.
    Math_SetEpsilon(KVGetReal(a.v, 0));
}

BUILTIN_FUNCTION(F_MathGetEpsilon)
{
    Script_ReturnReal(result, Math_GetEpsilon());
}

// --- random numbers ---

constexpr const char* kSeedLockedError = "The random number seed is set to be read-only";

BUILTIN_FUNCTION(F_Random)
{
    Arguments<1> a(argc, args);
    // The draw happens even when the argument is 0.
    Script_ReturnReal(result, KVGetReal(a.v, 0) * Random_NextDouble(1.0));
}

BUILTIN_FUNCTION(F_RandomRange)
{
    Arguments<2> a(argc, args);
    const double x = KVGetReal(a.v, 0);
    const double y = KVGetReal(a.v, 1);
    // Ordering the bounds first lets random_range(5, 2) behave exactly like random_range(2, 5).
    const double low = x < y ? x : y;
    const double high = x < y ? y : x;
    Script_ReturnReal(result, Random_NextDouble(1.0) * (high - low) + low);
}

// [0, n] or [n, 0]: the span |n| + 1 is unsigned, so the extreme n neither overflows nor divides by 0.
BUILTIN_FUNCTION(F_IRandom)
{
    Arguments<1> a(argc, args);
    const int64_t n = KVGetInt64(a.v, 0);
    // Negation is done on the unsigned value because negating the lowest int64 would overflow. For
    // n = -5 the magnitude is 5, the draw is 0 to 5, and the result is 0 down to -5.
    const uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // The draw is below 2^63, so negating it as an int64 is safe (and a drawn 0 stays +0).
    const int64_t draw = static_cast<int64_t>(Random_NextUInt64Below(magnitude + 1));
    Script_ReturnReal(result, static_cast<double>(n < 0 ? -draw : draw));
}

BUILTIN_FUNCTION(F_IRandomRange)
{
    Arguments<2> a(argc, args);
    // The same helper backs KVC_IRandomRange, so script calls and natively compiled calls draw in
    // the same way.
    Script_ReturnReal(result, Math_IRandomRange(KVGetInt64(a.v, 0), KVGetInt64(a.v, 1)));
}

// 2^32: a seed keeps its number's integer part modulo this, whatever the number's size.
constexpr double kSeedModulus = 4294967296.0;

// The seed's low 32 bits: a finite number's integer part taken modulo 2^32 exactly (a large or very
// negative number keeps its own bits instead of one saturated value); other values as the unsigned
// reader gives them.
uint32_t SeedBits(RValue* args)
{
    const RValue& v = args[0];
    // NaN and the infinities must not go further: fmod of an infinity is NaN, and converting NaN
    // to an unsigned integer is undefined behaviour.
    if (v.Kind() != KIND_NUMBER || !std::isfinite(v.real)) {
        return KVGetUint32(args, 0);
    }
    // 4294967301.7 is truncated and leaves 5. For -1 the remainder is -1, since fmod keeps the
    // sign, and the step below lifts it to 4294967295, inside the range the cast needs.
    double low = std::fmod(std::trunc(v.real), kSeedModulus);
    if (low < 0.0) {
        low += kSeedModulus;
    }
    return static_cast<uint32_t>(low);
}

BUILTIN_FUNCTION(F_RandomSetSeed)
{
    Arguments<1> a(argc, args);
    // The lock is tested before anything changes, so a refused call keeps the current seed and
    // does not write the result.
    if (Random_SeedLocked()) {
        VM_ErrorText(kSeedLockedError);
        return;
    }
    Random_SetSeed(SeedBits(a.v));
    Script_ReturnReal(result, 0.0);
}

BUILTIN_FUNCTION(F_RandomGetSeed)
{
    Script_ReturnReal(result, static_cast<double>(Random_GetSeed()));
}

BUILTIN_FUNCTION(F_Randomize)
{
    if (Random_SeedLocked()) {
        VM_ErrorText(kSeedLockedError);
        return;
    }
    const int64_t t = Time_GetStartCounter() + Time_GetMicroseconds();
    // The script receives what Random_SetSeed returns for the clock-based seed, whereas
    // random_set_seed answers with a plain 0.
    Script_ReturnReal(result, static_cast<double>(Random_SetSeed(Random_ClockSeed(t))));
}

// A row with this count must work from argc itself, as MinMax, F_Mean and F_Median do, including
// the case of no arguments.
constexpr int32_t ANY = FUNCTION_ANY_ARGUMENTS;

// The family in registration order: indices are consecutive in this order. Commented rows are
// built-ins still to be written; each takes its place here when it arrives.
constexpr BuiltinEntry kMathBuiltins[] = {
    {"is_bool", &F_IsBool, 1},
    {"is_real", &F_IsReal, 1},
    {"is_numeric", &F_IsNumeric, 1},
    {"is_string", &F_IsString, 1},
    {"is_array", &F_IsArray, 1},
    {"is_undefined", &F_IsUndefined, 1},
    {"is_int32", &F_IsInt32, 1},
    {"is_int64", &F_IsInt64, 1},
    {"is_ptr", &F_IsPtr, 1},
    {"is_struct", &F_IsStruct, 1},
    {"is_callable", &F_IsCallable, 1},
    {"is_handle", &F_IsHandle, 1},
    {"method", &F_Method, 2},
    {"method_get_index", &F_MethodGetIndex, 1},
    {"method_get_self", &F_MethodGetSelf, 1},
    {"method_call", &F_MethodCall, ANY},
    {"is_method", &F_IsMethod, 1},
    {"is_nan", &F_IsNan, 1},
    {"is_infinity", &F_IsInfinity, 1},
    {"typeof", &F_Typeof, 1},
    {"instanceof", &F_Instanceof, 1},
    {"is_instanceof", &F_IsInstanceof, 2},
    {"array_length", &F_ArrayLength, 1},
    {"array_length_1d", &F_ArrayLength, 1},
    {"array_length_2d", &F_ArrayLength2D, 2},
    {"array_height_2d", &F_ArrayHeight2D, 1},
    {"@@array_get@@", &F_ArrayGetInternal, 2},
    {"array_get", &F_ArrayGet, 2},
    {"array_set", &F_ArraySet, 3},
    {"array_set_pre", &F_ArraySetPre, 3},
    {"array_set_post", &F_ArraySetPost, 3},
    {"@@array_get_2D@@", &F_ArrayGet2D, 2},
    {"array_set_2D", &F_ArraySet2D, 3},
    {"array_set_2D_pre", &F_ArraySet2DPre, 3},
    {"array_set_2D_post", &F_ArraySet2DPost, 3},
    {"array_equals", &F_ArrayEquals, 2},
    {"array_create", &F_ArrayCreate, ANY},
    {"array_copy", &F_ArrayCopy, 5},
    {"array_resize", &F_ArrayResize, 2},
    {"array_push", &F_ArrayPush, ANY},
    {"array_pop", &F_ArrayPop, 1},
    {"array_shift", &F_ArrayShift, 1},
    {"array_insert", &F_ArrayInsert, ANY},
    {"array_delete", &F_ArrayDelete, 3},
    {"array_sort", &F_ArraySort, 2},
    {"array_shuffle", &F_ArrayShuffle, ANY},
    {"array_shuffle_ext", &F_ArrayShuffleExt, ANY},
    {"array_first", &F_ArrayFirst, 1},
    {"array_last", &F_ArrayLast, 1},
    {"array_create_ext", &F_ArrayCreateExt, 2},
    {"array_find_index", &F_ArrayFindIndex, ANY},
    {"array_get_index", &F_ArrayGetIndex, ANY},
    {"array_contains", &F_ArrayContains, ANY},
    {"array_contains_ext", &F_ArrayContainsExt, ANY},
    {"array_any", &F_ArrayAny, ANY},
    {"array_all", &F_ArrayAll, ANY},
    {"array_foreach", &F_ArrayForEach, ANY},
    {"array_reduce", &F_ArrayReduce, ANY},
    {"array_filter", &F_ArrayFilter, ANY},
    {"array_filter_ext", &F_ArrayFilterExt, ANY},
    {"array_map", &F_ArrayMap, ANY},
    {"array_map_ext", &F_ArrayMapExt, ANY},
    {"array_copy_while", &F_ArrayCopyWhile, ANY},
    {"array_unique", &F_ArrayUnique, ANY},
    {"array_unique_ext", &F_ArrayUniqueExt, ANY},
    {"array_reverse", &F_ArrayReverse, ANY},
    {"array_reverse_ext", &F_ArrayReverseExt, ANY},
    {"array_concat", &F_ArrayConcat, ANY},
    {"array_union", &F_ArrayUnion, ANY},
    {"array_intersection", &F_ArrayIntersection, ANY},
    {"@@array_set_owner@@", &F_ArraySetOwner, 1},
    {"random", &F_Random, 1},
    {"random_range", &F_RandomRange, 2},
    {"irandom", &F_IRandom, 1},
    {"irandom_range", &F_IRandomRange, 2},
    {"random_set_seed", &F_RandomSetSeed, 1},
    {"random_get_seed", &F_RandomGetSeed, 0},
    {"randomize", &F_Randomize, 0},
    {"randomise", &F_Randomize, 0},
    {"abs", &UnaryReal<&Abs>, 1},
    {"round", &UnaryReal<&RoundHalfEven>, 1},
    {"floor", &UnaryReal<&Floor>, 1},
    {"ceil", &UnaryReal<&Ceil>, 1},
    {"sign", &UnaryReal<&Math_Sign>, 1},
    {"frac", &UnaryReal<&Frac>, 1},
    {"sqrt", &F_Sqrt, 1},
    {"sqr", &UnaryReal<&Sqr>, 1},
    {"exp", &UnaryReal<&Exp>, 1},
    {"ln", &UnaryReal<&Ln>, 1},
    {"log2", &UnaryReal<&Log2>, 1},
    {"log10", &UnaryReal<&Log10>, 1},
    {"sin", &UnaryReal<&Sin>, 1},
    {"cos", &UnaryReal<&Cos>, 1},
    {"tan", &UnaryReal<&Tan>, 1},
    {"arcsin", &ArcFunction<true, true, false>, 1},
    {"arccos", &ArcFunction<false, false, false>, 1},
    {"arctan", &UnaryReal<&Arctan>, 1},
    {"arctan2", &BinaryReal<&Arctan2>, 2},
    {"dsin", &UnaryReal<&Dsin>, 1},
    {"dcos", &UnaryReal<&Dcos>, 1},
    {"dtan", &UnaryReal<&Dtan>, 1},
    {"darcsin", &ArcFunction<false, true, true>, 1},
    {"darccos", &ArcFunction<false, false, true>, 1},
    {"darctan", &UnaryReal<&Darctan>, 1},
    {"darctan2", &BinaryReal<&Darctan2>, 2},
    {"degtorad", &UnaryReal<&Math_DegToRad>, 1},
    {"radtodeg", &UnaryReal<&RadToDeg>, 1},
    {"power", &BinaryReal<&Power>, 2},
    {"logn", &BinaryReal<&Logn>, 2},
    {"min", &MinMax<false>, ANY},
    {"max", &MinMax<true>, ANY},
    {"mean", &F_Mean, ANY},
    {"median", &F_Median, ANY},
    {"choose", &F_Choose, ANY},
    {"clamp", &F_Clamp, 3},
    {"lerp", &F_Lerp, 3},
    {"real", &F_Real, 1},
    {"bool", &F_Bool, 1},
    {"string", &F_String, ANY},
    {"@@string@@", &F_StringRaw, ANY},
    {"int64", &F_Int64, 1},
    {"ptr", &F_Ptr, 1},
    {"handle_parse", &F_HandleParse, 1},
    {"string_format", &F_StringFormat, 3},
    {"chr", &F_Chr, 1},
    {"ansi_char", &F_AnsiChar, 1},
    {"ord", &F_Ord, 1},
    {"string_length", &F_StringLength, 1},
    {"string_pos", &F_StringPos, 2},
    {"string_pos_ext", &F_StringPosExt, 3},
    {"string_last_pos", &F_StringLastPos, 2},
    {"string_last_pos_ext", &F_StringLastPosExt, 3},
    {"string_copy", &F_StringCopy, 3},
    {"string_char_at", &F_StringCharAt, 2},
    {"string_ord_at", &F_StringOrdAt, 2},
    {"string_byte_length", &F_StringByteLength, 1},
    {"string_byte_at", &F_StringByteAt, 2},
    {"string_set_byte_at", &F_StringSetByteAt, 3},
    {"string_delete", &F_StringDelete, 3},
    {"string_insert", &F_StringInsert, 3},
    {"string_lower", &F_StringLower, 1},
    {"string_upper", &F_StringUpper, 1},
    {"string_repeat", &F_StringRepeat, 2},
    {"string_letters", &F_StringLetters, 1},
    {"string_digits", &F_StringDigits, 1},
    {"string_lettersdigits", &F_StringLettersDigits, 1},
    {"string_replace", &F_StringReplace, 3},
    {"string_replace_all", &F_StringReplaceAll, 3},
    {"string_count", &F_StringCount, 2},
    {"string_hash_to_newline", &F_StringHashToNewline, 1},
    {"string_ext", &F_StringExt, 2},
    {"string_trim_start", &F_StringTrimStart, 1},
    {"string_trim_end", &F_StringTrimEnd, 1},
    {"string_trim", &F_StringTrim, 1},
    {"string_starts_with", &F_StringStartsWith, 2},
    {"string_ends_with", &F_StringEndsWith, 2},
    {"string_split", &F_StringSplit, ANY},
    {"string_split_ext", &F_StringSplitExt, ANY},
    {"string_join", &F_StringJoin, ANY},
    {"string_join_ext", &F_StringJoinExt, ANY},
    {"string_concat", &F_StringConcat, ANY},
    {"string_concat_ext", &F_StringConcatExt, ANY},
    {"string_foreach", &F_StringForeach, ANY},
    {"point_distance", &F_PointDistance, 4},
    {"point_direction", &F_PointDirection, 4},
    {"lengthdir_x", &LengthDir<false>, 2},
    {"lengthdir_y", &LengthDir<true>, 2},
    {"point_distance_3d", &F_PointDistance3D, 6},
    {"dot_product", &F_DotProduct, 4},
    {"dot_product_normalised", &F_DotProductNormalised, 4},
    {"dot_product_normalized", &F_DotProductNormalised, 4},
    {"dot_product_3d", &F_DotProduct3D, 6},
    {"dot_product_3d_normalised", &F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", &F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", &F_MathSetEpsilon, 1},
    {"math_get_epsilon", &F_MathGetEpsilon, 0},
    {"angle_difference", &F_AngleDifference, 1},
    {"weak_ref_create", &F_WeakRefCreate, 1},
    {"weak_ref_alive", &F_WeakRefAlive, 1},
    {"weak_ref_any_alive", &F_WeakRefAnyAlive, ANY},
};

#undef MATH_BUILTIN

}  // namespace

double Math_Clamp(double x, double lo, double hi)
{
    // The upper bound is applied last and therefore wins: clamping 5 between 10 and 3 raises it to
    // 10 and then lowers it to 3. A NaN x fails both comparisons and is returned as NaN.
    const double raised = x < lo ? lo : x;
    return hi < raised ? hi : raised;
}

double Math_DegToRad(double degrees)
{
    return degrees * kPi / 180.0;
}

double Math_Sign(double x)
{
    if (x > 0.0) {
        return 1.0;
    }
    // Negative zero also equals 0.0 and comes back as plain 0.
    return x == 0.0 ? 0.0 : -1.0;
}

void Math_ChooseValue(RValue& result, int32_t count, RValue* values)
{
    // An empty list returns before the draw, so Random_NextInt is never asked for a number below 0
    // or less.
    if (count <= 0) {
        Script_ReturnReal(result, 0.0);
        return;
    }
    RValue_Set(&result, &values[Random_NextInt(count)]);
}

// Unlike Math_ChooseValue, this takes an array of pointers to values. Both make one Random_NextInt
// draw with the same bound, so they pick the same index from the same generator state.
void KVC_Choose(RValue* result, int32_t count, RValue** values)
{
    if (count <= 0) {
        RValue_SetUndefined(result);
        return;
    }
    RValue_Set(result, values[Random_NextInt(count)]);
}

double KVC_Clamp(double value, double low, double high)
{
    // Forwarding keeps natively compiled code and F_Clamp on the same arithmetic, reversed bounds
    // and NaN included.
    return Math_Clamp(value, low, high);
}

double KVC_IRandomRange(int64_t a, int64_t b)
{
    return Math_IRandomRange(a, b);
}

void Math_RegisterFunctions()
{
    // The table has static storage, so its names and function pointers stay valid for the whole
    // run after this call.
    Function_AddTable(kMathBuiltins);
}
