// RValue_Compare: the decision table over the pair of kinds.
#include "Files/Code/Value/ValueCompare.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"

namespace {

// Kind classes of the decision table.
enum CompareClass {
    // The order of the classes carries no meaning, since the code tests them for equality and
    // never for rank.
    CLASS_NUMBER,     // number
    CLASS_BOOL,       // bool
    CLASS_STRING,     // string
    CLASS_INT32,      // int32
    CLASS_REF,        // ref (an int32 in most rows)
    CLASS_INT64,      // int64
    CLASS_ARRAY,      // array
    CLASS_UNDEFINED,  // undefined
    CLASS_PTR,        // ptr
    CLASS_OBJECT,     // object
    CLASS_UNSET,      // unset
    CLASS_OTHER,      // everything else
};

// A kind without a case here, KIND_NULL or a vector for instance, becomes CLASS_OTHER. None of the
// three compare functions has a row for that class, so such a pair gets the fallback at the end of
// RValue_Compare.
CompareClass ClassOf(const RValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
        return CLASS_NUMBER;
    case KIND_BOOL:
        return CLASS_BOOL;
    case KIND_STRING:
        return CLASS_STRING;
    case KIND_INT32:
        return CLASS_INT32;
    case KIND_REF:
        return CLASS_REF;
    case KIND_INT64:
        return CLASS_INT64;
    case KIND_ARRAY:
        return CLASS_ARRAY;
    case KIND_UNDEFINED:
        return CLASS_UNDEFINED;
    case KIND_PTR:
        return CLASS_PTR;
    case KIND_OBJECT:
        return CLASS_OBJECT;
    case KIND_UNSET:
        return CLASS_UNSET;
    default:
        return CLASS_OTHER;
    }
}

// Both classes keep their payload in the real field, so a pair of them can be subtracted without
// converting either side.
bool IsReal(CompareClass c)
{
    return c == CLASS_NUMBER || c == CLASS_BOOL;
}

// A reference takes part through its i32 field in these rows; only reference against reference
// looks at the whole i64.
bool IsInt32Like(CompareClass c)
{
    return c == CLASS_INT32 || c == CLASS_REF;
}

// The classes an array, undefined or unset value is measured against.
bool IsScalarOrObject(CompareClass c)
{
    // Strings and pointers are left out on purpose of the rules: an array against a string finds
    // no row in CompareIdentity and takes the fallback, without the strict error.
    return c == CLASS_NUMBER || c == CLASS_INT32 || c == CLASS_INT64 || c == CLASS_BOOL || c == CLASS_OBJECT ||
           c == CLASS_REF;
}

// Int32 arguments widen to 64 bits on the way in, so one function serves equal and mixed widths
// without losing value.
int32_t Order(int64_t a, int64_t b)
{
    return Int64_Order(a, b);
}

// A difference against the epsilon: 0 within it, else its sign (NaN gives nanResult).
int32_t DifferenceOrder(double d, double epsilon, int32_t nanResult)
{
    // NaN has to be caught first: it fails both comparisons below and would come out as
    // COMPARE_ABOVE_OR_DIFFERENT whatever nanResult asks for.
    if (std::isnan(d)) {
        return nanResult;
    }
    // The bound is inclusive. With epsilon 0.5, 2.0 against 2.5 gives d = -0.5 and counts as
    // equal; with epsilon 0.25 the same pair gives COMPARE_BELOW.
    if (epsilon >= std::fabs(d)) {
        return COMPARE_EQUAL;
    }
    return d < 0 ? COMPARE_BELOW : COMPARE_ABOVE_OR_DIFFERENT;
}

// The number rule: infinities of one sign are equal; any other NaN difference gives nanResult.
int32_t RealOrder(double a, double b, double epsilon, int32_t nanResult)
{
    double d = a - b;
    // Infinity minus infinity of the same sign is NaN, though the two are equal. Opposite signs
    // give an infinite difference, not NaN, and so keep their order.
    if (std::isnan(d) && std::isinf(a) && std::isinf(b)) {
        d = 0.0;
    }
    return DifferenceOrder(d, epsilon, nanResult);
}

// Single precision, as compiled code compares numbers against int32 values.
int32_t FloatOrder(float a, float b, double epsilon)
{
    // Both sides are already rounded to float here, so large integers can meet: the int32 16777217
    // becomes 16777216.0f and equals the number 16777216 even with epsilon 0.
    float d = a - b;
    // A NaN difference fails this test and the sign test after it, so it ends as
    // COMPARE_ABOVE_OR_DIFFERENT and not as COMPARE_UNORDERED.
    if (epsilon >= std::fabs(d)) {
        return COMPARE_EQUAL;
    }
    return d < 0 ? COMPARE_BELOW : COMPARE_ABOVE_OR_DIFFERENT;
}

// Turns a missing text into the empty one, so that the conversions and the first-character tests
// below get a pointer they can read.
const char* TextOf(const RValue* v)
{
    const char* text = RValue_StringText(v);
    return text != nullptr ? text : "";
}

int32_t StringOrder(const RValue* a, const RValue* b)
{
    const char* left = RValue_StringText(a);
    const char* right = RValue_StringText(b);
    // strcmp must not see a null pointer, so a missing text is settled here. Missing against "a"
    // and "a" against missing both give 1, while missing against "" gives 0.
    if (left == nullptr || right == nullptr) {
        // A missing text is the empty text, but it never orders below another text.
        return TextOf(a)[0] == '\0' && TextOf(b)[0] == '\0' ? COMPARE_EQUAL : COMPARE_ABOVE_OR_DIFFERENT;
    }
    // strcmp promises only the sign of its result, so it is reduced to the three COMPARE values
    // that callers test for.
    int c = std::strcmp(left, right);
    return c < 0 ? COMPARE_BELOW : (c > 0 ? COMPARE_ABOVE_OR_DIFFERENT : COMPARE_EQUAL);
}

int32_t Int32Of(const RValue* v)
{
    return v->i32;
}

// Number against a string, the number on the left when numberFirst.
int32_t NumberAgainstText(double number, const RValue* text, bool numberFirst, double epsilon, bool strict)
{
    bool failed = false;
    double value = String_ToReal(TextOf(text), strict, &failed);
    // A text that does not convert counts as different from the number on whichever side it
    // stands, so it is never reported as below.
    if (failed) {
        return COMPARE_ABOVE_OR_DIFFERENT;
    }
    // The subtraction keeps the script's operand order: 5 against "3" gives 2 and so 1, "3"
    // against 5 gives -2 and so -1. A NaN difference counts as different here, not as unordered.
    return numberFirst ? RealOrder(number, value, epsilon, COMPARE_ABOVE_OR_DIFFERENT)
                       : RealOrder(value, number, epsilon, COMPARE_ABOVE_OR_DIFFERENT);
}

// A string's int64 against an integer; textFirst says which side the string is.
int32_t IntegerAgainstText(int64_t integer, const RValue* text, bool textFirst, bool low32, bool strict)
{
    bool failed = false;
    int64_t value = String_ToInt64(TextOf(text), strict, &failed);
    if (failed) {
        return COMPARE_ABOVE_OR_DIFFERENT;
    }
    // Against an int32 or a reference only the low 32 bits of the converted text count: 4294967297
    // becomes 1 and then equals the int32 1. Int64 rows pass low32 as false and compare the full
    // value.
    if (low32) {
        value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    }
    return textFirst ? Order(value, integer) : Order(integer, value);
}

// The text is reduced to 0 or 1, but the bool's real payload is only truncated to an integer. A
// payload of 2.0 therefore stays 2 and differs from a text that reads as true.
int32_t BoolAgainstText(double boolValue, const RValue* text, bool textFirst, bool strict)
{
    bool failed = false;
    bool value = String_ToBool(TextOf(text), strict, &failed);
    if (failed) {
        return COMPARE_ABOVE_OR_DIFFERENT;
    }
    int64_t truncated = Real_ToInt32Truncated(boolValue);
    return textFirst ? Order(value ? 1 : 0, truncated) : Order(truncated, value ? 1 : 0);
}

// The pairs with a string on either side (the other side a number, integer, ref or bool).
bool CompareWithText(const RValue* a, const RValue* b, CompareClass ca, CompareClass cb, double epsilon, bool strict,
                     int32_t* result)
{
    // The side flags run in opposite senses: with the string on the left, NumberAgainstText gets
    // numberFirst false, while the integer and bool helpers get textFirst true. Swapping one
    // reverses the order of that row.
    if (ca == CLASS_STRING && cb == CLASS_STRING) {
        *result = StringOrder(a, b);
    } else if (ca == CLASS_NUMBER && cb == CLASS_STRING) {
        *result = NumberAgainstText(a->real, b, true, epsilon, strict);
    } else if (ca == CLASS_STRING && cb == CLASS_NUMBER) {
        *result = NumberAgainstText(b->real, a, false, epsilon, strict);
    } else if (ca == CLASS_STRING && IsInt32Like(cb)) {
        *result = IntegerAgainstText(Int32Of(b), a, true, true, strict);
    } else if (IsInt32Like(ca) && cb == CLASS_STRING) {
        *result = IntegerAgainstText(Int32Of(a), b, false, true, strict);
    } else if (ca == CLASS_STRING && cb == CLASS_INT64) {
        *result = IntegerAgainstText(b->i64, a, true, false, strict);
    } else if (ca == CLASS_INT64 && cb == CLASS_STRING) {
        *result = IntegerAgainstText(a->i64, b, false, false, strict);
    } else if (ca == CLASS_STRING && cb == CLASS_BOOL) {
        *result = BoolAgainstText(b->real, a, true, strict);
    } else if (ca == CLASS_BOOL && cb == CLASS_STRING) {
        *result = BoolAgainstText(a->real, b, false, strict);
    } else {
        // The result is left unwritten when no row fits, and the caller goes on to the next
        // function.
        return false;
    }
    return true;
}

// The pairs of numbers, bools, integers and references.
bool CompareNumeric(const RValue* a, const RValue* b, CompareClass ca, CompareClass cb, double epsilon,
                    int32_t* result)
{
    // Only pairs of numbers and bools report NaN as COMPARE_UNORDERED. Number against int64 works
    // in double, so 9007199254740993 rounds to 9007199254740992 before the subtraction. The
    // reference pair must be tested before the int32 pair, because IsInt32Like accepts references
    // too and would compare just their i32 fields. A bool against an integer is truncated first
    // and compared exactly, without epsilon.
    if (IsReal(ca) && IsReal(cb)) {
        *result = RealOrder(a->real, b->real, epsilon, COMPARE_UNORDERED);
    } else if (ca == CLASS_NUMBER && cb == CLASS_INT64) {
        *result = DifferenceOrder(a->real - static_cast<double>(b->i64), epsilon, COMPARE_ABOVE_OR_DIFFERENT);
    } else if (ca == CLASS_INT64 && cb == CLASS_NUMBER) {
        *result = DifferenceOrder(static_cast<double>(a->i64) - b->real, epsilon, COMPARE_ABOVE_OR_DIFFERENT);
    } else if (ca == CLASS_NUMBER && IsInt32Like(cb)) {
        *result = FloatOrder(static_cast<float>(a->real), static_cast<float>(Int32Of(b)), epsilon);
    } else if (IsInt32Like(ca) && cb == CLASS_NUMBER) {
        *result = FloatOrder(static_cast<float>(Int32Of(a)), static_cast<float>(b->real), epsilon);
    } else if (ca == CLASS_REF && cb == CLASS_REF) {
        *result = Order(a->i64, b->i64);
    } else if (IsInt32Like(ca) && IsInt32Like(cb)) {
        *result = Order(Int32Of(a), Int32Of(b));
    } else if (IsInt32Like(ca) && cb == CLASS_INT64) {
        *result = Order(Int32Of(a), b->i64);
    } else if (ca == CLASS_INT64 && IsInt32Like(cb)) {
        *result = Order(a->i64, Int32Of(b));
    } else if (ca == CLASS_INT64 && cb == CLASS_INT64) {
        *result = Order(a->i64, b->i64);
    } else if (IsInt32Like(ca) && cb == CLASS_BOOL) {
        *result = Order(Int32Of(a), Real_ToInt32Truncated(b->real));
    } else if (ca == CLASS_INT64 && cb == CLASS_BOOL) {
        *result = Order(a->i64, Real_ToInt64Truncated(b->real));
    } else if (ca == CLASS_BOOL && IsInt32Like(cb)) {
        *result = Order(Real_ToInt32Truncated(a->real), Int32Of(b));
    } else if (ca == CLASS_BOOL && cb == CLASS_INT64) {
        *result = Order(Real_ToInt64Truncated(a->real), b->i64);
    } else {
        return false;
    }
    return true;
}

// Arrays, undefined, pointers, objects and unset values.
bool CompareIdentity(const RValue* a, const RValue* b, CompareClass ca, CompareClass cb, bool strict, int32_t* result)
{
    // Two arrays are equal only when they share one non-null record; their elements are never
    // looked at. An array without a record equals undefined.
    if (ca == CLASS_ARRAY && cb == CLASS_ARRAY) {
        *result = (a->arr != nullptr && a->arr == b->arr) ? COMPARE_EQUAL : COMPARE_ABOVE_OR_DIFFERENT;
    } else if ((ca == CLASS_ARRAY && cb == CLASS_UNDEFINED) || (ca == CLASS_UNDEFINED && cb == CLASS_ARRAY)) {
        // The rule is the same in both directions, so it is enough to find which operand is the
        // array.
        const RValue* array = ca == CLASS_ARRAY ? a : b;
        *result = array->arr != nullptr ? COMPARE_ABOVE_OR_DIFFERENT : COMPARE_EQUAL;
    } else if ((ca == CLASS_ARRAY && IsScalarOrObject(cb)) || (IsScalarOrObject(ca) && cb == CLASS_ARRAY)) {
        if (strict) {
            VM_Error("Illegal array use");
        }
        *result = COMPARE_ABOVE_OR_DIFFERENT;
    } else if (ca == CLASS_UNDEFINED && cb == CLASS_UNDEFINED) {
        *result = COMPARE_EQUAL;
    } else if ((ca == CLASS_UNDEFINED && IsScalarOrObject(cb)) || (IsScalarOrObject(ca) && cb == CLASS_UNDEFINED)) {
        *result = COMPARE_UNORDERED;
    } else if ((ca == CLASS_PTR && cb == CLASS_PTR) || (ca == CLASS_OBJECT && cb == CLASS_OBJECT)) {
        // The addresses go through uintptr_t because the language leaves < unspecified for
        // pointers into unrelated blocks.
        auto left = reinterpret_cast<uintptr_t>(a->ptr);
        auto right = reinterpret_cast<uintptr_t>(b->ptr);
        *result = left == right ? COMPARE_EQUAL : (left < right ? COMPARE_ABOVE_OR_DIFFERENT : COMPARE_BELOW);
    } else if ((ca == CLASS_UNSET && (cb == CLASS_UNSET || cb == CLASS_ARRAY || IsScalarOrObject(cb))) ||
               (cb == CLASS_UNSET && (ca == CLASS_ARRAY || IsScalarOrObject(ca)))) {
        VM_Error("Cannot compare unset variables");
        *result = COMPARE_EQUAL;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Classifies both operands once, then asks the three functions in turn; the first that returns
// true has set the result. Their rows do not overlap: numeric rows hold no string, text rows need
// one, and identity rows need an array, undefined, pointer, object or unset value. A new row must
// keep that separation or the order of the calls starts to matter.
int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict)
{
    CompareClass ca = ClassOf(a);
    CompareClass cb = ClassOf(b);
    int32_t result = 0;
    if (CompareNumeric(a, b, ca, cb, epsilon, &result) || CompareWithText(a, b, ca, cb, epsilon, strict, &result) ||
        CompareIdentity(a, b, ca, cb, strict, &result)) {
        return result;
    }
    // Pairs without a row still need an answer. The number 5 against a pointer gives -1 and the
    // pointer against 5 gives 1, but a bool on the left gives 1 as well.
    return ca == CLASS_NUMBER ? COMPARE_BELOW : COMPARE_ABOVE_OR_DIFFERENT;
}
