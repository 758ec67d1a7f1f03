// In-place arithmetic on script values, dispatched on the left operand's kind.
#include "Files/Code/Value/ValueOps.h"

#include <cmath>

#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/TextBuilder.h"

namespace {

// The right operand as a double: a number's payload, else the general conversion.
double Real(const RValue* v)
{
    // Callers take this value into a local before they write d. Since s may be d, the right
    // operand would otherwise be read after it had changed.
    return v->Kind() == KIND_NUMBER ? v->real : RValue_ToReal(v);
}

bool IsKind(const RValue* v, uint32_t kind)
{
    return v->Kind() == kind;
}

// Bools and references do not count as integers here, so as right operands of *=, /= and %= they
// go through Real and the result is a number.
bool IsIntegerKind(const RValue* v)
{
    return IsKind(v, KIND_INT32) || IsKind(v, KIND_INT64);
}

// An int32 or int64 operand widened to 64 bits.
int64_t Wide(const RValue* v)
{
    // Any kind but int32 is read as i64, so the operand must already be known to be an int32 or
    // int64.
    return IsKind(v, KIND_INT32) ? static_cast<int64_t>(v->i32) : v->i64;
}

// The whole kind word (flag bits included) is one of the numeric kinds.
bool WholeKindIsNumeric(const RValue* v)
{
    // The bound comes first because shifting a 32-bit 1 by 32 or more places is undefined.
    return v->kind < 32 && ((1u << v->kind) & KIND_MASK_NUMERIC) != 0;
}

// d = fmod(a, b) as a number unless the modulus is 0 or NaN.
void SetRealRemainder(RValue* d, double a, double b)
{
    // The == test catches -0.0 too, but NaN equals nothing and needs its own test. Returning early
    // keeps d unchanged.
    if (b == 0.0 || std::isnan(b)) {
        VM_Error("unable to mod by 0");
        return;
    }
    RValue_SetReal(d, std::fmod(a, b));
}

}  // namespace

void RValue_ErrorInvalidTypes(const char* op, const RValue* left, const RValue* right)
{
    // The message arguments point into these two builders, so both must live until VM_Error has
    // been called.
    TextBuilder leftText;
    TextBuilder rightText;
    leftText.AppendValue(left);
    rightText.AppendValue(right);
    VM_Error("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, leftText.Text(),
             static_cast<int>(left->Kind()), rightText.Text(), static_cast<int>(right->Kind()));
}

void RValue_RepeatString(RValue* d, const RValue* s)
{
    // d is the count as well as the destination, so the count is read before d is released. A d of
    // 3 and the text "ab" give "ababab".
    int32_t count = RValue_ToInt32(d);
    const RefString* record = IsKind(s, KIND_STRING) ? s->str : nullptr;
    bool hasText = record != nullptr && record->text != nullptr;
    RefString* repeated =
        RefString_CreateRepeated(hasText ? record->text : "", hasText ? record->Length() : 0, count);
    // The new record holds its own copy, so releasing d cannot touch what it was made from.
    RValue_Free(d);
    d->str = repeated;
    d->flags = 0;
    d->kind = KIND_STRING;
}

RValue* RValue_AddInPlace(RValue* d, const RValue* s)
{
    switch (d->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        // A bool on the left becomes a number: true += true gives 2.0. A string on the right is
        // converted by RValue_ToReal, while a string on the left accepts only another string.
        double right = Real(s);
        RValue_SetReal(d, d->real + right);
        break;
    }
    case KIND_STRING:
        if (IsKind(s, KIND_STRING)) {
            RValue_Concat(d, s);
        } else {
            VM_Error("unable to add a number to string");
        }
        break;
    case KIND_INT32:
        // The right operand decides the result kind. 2147483647 plus the int64 1 gives the int64
        // 2147483648, but plus the int32 1 it wraps to -2147483648. The remaining kinds, bools and
        // strings among them, are converted to int32 first.
        if (IsKind(s, KIND_NUMBER)) {
            RValue_SetReal(d, static_cast<double>(d->i32) + s->real);
        } else if (IsKind(s, KIND_INT64)) {
            RValue_SetInt64(d, Int64_WrapAdd(d->i32, s->i64));
        } else {
            int32_t right = RValue_ToInt32(s);
            RValue_SetInt32(d, Int32_WrapAdd(d->i32, right));
        }
        break;
    case KIND_INT64:
        if (IsKind(s, KIND_NUMBER)) {
            RValue_SetReal(d, static_cast<double>(d->i64) + s->real);
        } else {
            int64_t right = RValue_ToInt64(s);
            RValue_SetInt64(d, Int64_WrapAdd(d->i64, right));
        }
        break;
    default:
        RValue_ErrorInvalidTypes("+=", d, s);
        break;
    }
    return d;
}

RValue* RValue_SubtractInPlace(RValue* d, const RValue* s, int32_t n)
{
    // The copy comes first, so the switch below sees the kind of s and all further work happens on
    // d.
    RValue_Set(d, s);
    switch (d->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        RValue_SetReal(d, d->real - n);
        break;
    case KIND_STRING: {
        // The text is converted before the number overwrites it.
        double left = Real(d);
        RValue_SetReal(d, left - n);
        break;
    }
    case KIND_INT32:
        RValue_SetInt32(d, Int32_WrapSubtract(d->i32, n));
        break;
    case KIND_INT64:
        RValue_SetInt64(d, Int64_WrapSubtract(d->i64, n));
        break;
    default: {
        // The error report takes two values, so n is wrapped in one. The left side it shows is the
        // copy of s that d holds by now.
        RValue right = RValue_MakeInt32(n);
        RValue_ErrorInvalidTypes("-=", d, &right);
        break;
    }
    }
    return d;
}

RValue* RValue_MultiplyInPlace(RValue* d, const RValue* s)
{
    // This must come before the switch, whose numeric cases would convert the string to a number
    // instead of repeating it.
    if (WholeKindIsNumeric(d) && IsKind(s, KIND_STRING)) {
        RValue_RepeatString(d, s);
        return d;
    }
    switch (d->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double right = Real(s);
        RValue_SetReal(d, d->real * right);
        break;
    }
    case KIND_INT32:
        // Two int32 values wrap in 32 bits, so 65536 * 65536 gives 0, while an int64 on the right
        // gives 4294967296. Unlike +=, a bool on the right gives a number.
        if (IsKind(s, KIND_INT32)) {
            RValue_SetInt32(d, Int32_WrapMultiply(d->i32, s->i32));
        } else if (IsKind(s, KIND_INT64)) {
            RValue_SetInt64(d, Int64_WrapMultiply(d->i32, s->i64));
        } else {
            double right = Real(s);
            RValue_SetReal(d, static_cast<double>(d->i32) * right);
        }
        break;
    case KIND_INT64:
        if (IsIntegerKind(s)) {
            RValue_SetInt64(d, Int64_WrapMultiply(d->i64, Wide(s)));
        } else {
            double right = Real(s);
            RValue_SetReal(d, static_cast<double>(d->i64) * right);
        }
        break;
    default:
        // A string on the left lands here, since only a string on the right is repeated.
        RValue_ErrorInvalidTypes("*=", d, s);
        break;
    }
    return d;
}

RValue* RValue_DivideInPlace(RValue* d, const RValue* s)
{
    uint32_t kind = d->Kind();
    // The pointer is refused before the switch, where Real would try to convert it.
    if ((kind == KIND_NUMBER || kind == KIND_BOOL || kind == KIND_INT64) && IsKind(s, KIND_PTR)) {
        RValue_ErrorInvalidTypes("/=", d, s);
        return d;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double right = Real(s);
        // Zero is no error for a real division: 1.0 / 0.0 gives infinity and 0.0 / 0.0 gives NaN.
        RValue_SetReal(d, d->real / right);
        break;
    }
    case KIND_STRING: {
        double left = Real(d);
        double right = Real(s);
        RValue_SetReal(d, left / right);
        break;
    }
    case KIND_INT32:
    case KIND_INT64:
        if (IsIntegerKind(s)) {
            // Zero is tested at 64 bits for either width before any integer division runs. Only
            // two int32 operands keep the result an int32: 7 / 2 gives 3 as an int32, or as an
            // int64 if either side is one.
            if (Wide(s) == 0) {
                VM_Error("divide by zero");
            } else if (kind == KIND_INT32 && IsKind(s, KIND_INT32)) {
                RValue_SetInt32(d, Int32_Divide(d->i32, s->i32));
            } else {
                RValue_SetInt64(d, Int64_Divide(Wide(d), Wide(s)));
            }
        } else {
            // With a right operand that is no integer the quotient keeps its fraction: the int32 7
            // by the number 2.0 gives 3.5.
            double right = Real(s);
            RValue_SetReal(d, static_cast<double>(Wide(d)) / right);
        }
        break;
    default:
        RValue_ErrorInvalidTypes("/=", d, s);
        break;
    }
    return d;
}

RValue* RValue_ModInPlace(RValue* d, const RValue* s)
{
    uint32_t kind = d->Kind();
    if (kind != KIND_STRING && IsKind(s, KIND_PTR)) {
        RValue_ErrorInvalidTypes("%=", d, s);
        return d;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double right = Real(s);
        SetRealRemainder(d, d->real, right);
        break;
    }
    case KIND_STRING: {
        double left = Real(d);
        double right = Real(s);
        // Both texts are already numbers at this point, so d can be overwritten, or left as the
        // string it was when the modulus is refused.
        SetRealRemainder(d, left, right);
        break;
    }
    case KIND_INT32:
    case KIND_INT64:
        if (IsIntegerKind(s)) {
            // Integer moduli are checked here, and the real path below leaves its zero check to
            // SetRealRemainder.
            if (Wide(s) == 0) {
                VM_Error("unable to mod by 0");
            } else if (kind == KIND_INT32 && IsKind(s, KIND_INT32)) {
                RValue_SetInt32(d, Int32_Remainder(d->i32, s->i32));
            } else {
                RValue_SetInt64(d, Int64_Remainder(Wide(d), Wide(s)));
            }
        } else {
            // An integer left operand becomes a number here: 7 with the modulus 2.5 gives 2.0.
            double right = Real(s);
            SetRealRemainder(d, static_cast<double>(Wide(d)), right);
        }
        break;
    default:
        RValue_ErrorInvalidTypes("%=", d, s);
        break;
    }
    return d;
}
