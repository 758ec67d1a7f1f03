// Script-language conversions: to primitive, to string, to number; callable test and strict equality.
#include "Files/Code/Struct/JSConversions.h"

#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Support/NumberFormat.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Room for any number text: the shortest round-trip form of a double stays far below this.
constexpr int kNumberTextBytes = 256;

// Date objects answer "toString" first even without the string hint.
constexpr const char* kDateClassName = "Date";

// Objects, arrays, accessors and unset values answer false. F_JS_ToPrimitive relies on this to
// copy a value straight away, and TryConversionMethod to reject what a method returned.
bool IsPrimitive(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_REF:
        return true;
    default:
        return false;
    }
}

void SetNumberText(RValue* out, double d)
{
    if (std::isnan(d)) {
        RValue_SetString(out, "NaN");
    } else if (std::isinf(d)) {
        RValue_SetString(out, d > 0 ? "Infinity" : "-Infinity");
    } else if (d == 0.0) {
        RValue_SetString(out, "0");  // also for -0
    } else {
        char text[kNumberTextBytes];
        // When the formatter gives null the buffer is not used, and "NaN" is stored instead.
        RValue_SetString(out, Number_FormatShortest(text, d, 0, sizeof(text)) != nullptr ? text : "NaN");
    }
}

void SetIntegerText(RValue* out, int64_t n)
{
    // The longest int64 text, -9223372036854775808, takes 20 characters and a terminator, so the
    // buffer has ample room.
    char text[kNumberTextBytes];
    std::snprintf(text, sizeof(text), "%" PRId64, n);
    RValue_SetString(out, text);
}

// Calls "toString" or "valueOf" of the object: DONE with a primitive in out, FAILED when the
// property is no method or gives no primitive, UNWINDING when the call left an exception.
int TryConversionMethod(KVObjectBase* object, const char* name, RValue* out)
{
    RValue function = RValue_MakeUnset();
    JS_GetValue(object, &function, name);
    if (function.Kind() != KIND_OBJECT || function.obj == nullptr || function.obj->kind != OBJECT_KIND_METHOD) {
        RValue_Free(&function);
        return JS_CONVERT_FAILED;
    }
    auto* method = static_cast<CScriptRef*>(function.obj);
    // A bound self replaces the object as self, while the object is still passed as the second
    // argument.
    KVObjectBase* self = method->boundSelf.Kind() == KIND_OBJECT && method->boundSelf.obj != nullptr
                             ? method->boundSelf.obj
                             : object;
    RValue result = RValue_MakeUndefined();
    const int32_t outcome = CScriptRef_Invoke(self, object, &result, method, 0, nullptr);
    // Released only after the call, because method points at the object that function holds.
    RValue_Free(&function);
    if (outcome == VM_INVOKE_UNWINDING) {
        RValue_Free(&result);
        return JS_CONVERT_UNWINDING;
    }
    // A result that is no primitive counts as failure, so JS_DefaultValue goes on to its next
    // method, if there is one.
    if (!IsPrimitive(&result)) {
        RValue_Free(&result);
        return JS_CONVERT_FAILED;
    }
    // The old content of out goes first, then the plain copy hands over the reference; freeing
    // result afterwards would release it twice.
    RValue_Free(out);
    *out = result;  // the reference moves into out
    return JS_CONVERT_DONE;
}

}  // namespace

// Tries the methods in order until one gives a primitive. With JS_HINT_STRING, or for a "Date"
// without the number hint, that is toString, then valueOf; otherwise it is valueOf alone. When
// none succeeds, the string hint reports JS_CONVERT_FAILED, while other hints store NaN and report
// JS_CONVERT_DONE, so DONE does not prove that a method answered.
int JS_DefaultValue(KVObjectBase* object, RValue* out, int hint)
{
    const bool stringFirst = hint == JS_HINT_STRING ||
                             (hint != JS_HINT_NUMBER && object != nullptr && object->className != nullptr &&
                              std::strcmp(object->className, kDateClassName) == 0);
    const char* const stringOrder[] = {"toString", "valueOf"};
    const char* const numberOrder[] = {"valueOf"};
    const char* const* names = stringFirst ? stringOrder : numberOrder;
    const int count = stringFirst ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        const int outcome = TryConversionMethod(object, names[i], out);
        // Unwinding ends the loop just as success does, so no further script method runs while an
        // exception is pending.
        if (outcome != JS_CONVERT_FAILED) {
            return outcome;
        }
    }
    if (hint == JS_HINT_STRING) {
        return JS_CONVERT_FAILED;
    }
    RValue_SetReal(out, std::numeric_limits<double>::quiet_NaN());
    return JS_CONVERT_DONE;
}

// Primitives are copied without running script code, and the hint matters only for objects. The
// kinds left over, such as arrays and unset values, raise the VM error.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint)
{
    if (IsPrimitive(value)) {
        RValue_Set(out, value);
        return JS_CONVERT_DONE;
    }
    if (value->Kind() == KIND_OBJECT) {
        return JS_DefaultValue(value->obj, out, hint);
    }
    VM_Error("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(value->Kind()));
    return JS_CONVERT_FAILED;
}

int F_JS_ToString(RValue* out, const RValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
        SetNumberText(out, value->real);
        return JS_CONVERT_DONE;
    case KIND_INT32:
    case KIND_REF:
        // A reference prints just its low 32 bits, so i64 0x0100000000000007 becomes "7" without
        // the tag.
        SetIntegerText(out, value->i32);
        return JS_CONVERT_DONE;
    case KIND_INT64:
        SetIntegerText(out, value->i64);
        return JS_CONVERT_DONE;
    case KIND_STRING:
        RValue_Set(out, value);
        return JS_CONVERT_DONE;
    case KIND_UNDEFINED:
        RValue_SetString(out, "undefined");
        return JS_CONVERT_DONE;
    case KIND_NULL:
        RValue_SetString(out, "null");
        return JS_CONVERT_DONE;
    case KIND_BOOL:
        RValue_SetString(out, value->real == 0.0 ? "false" : "true");
        return JS_CONVERT_DONE;
    case KIND_OBJECT: {
        RValue primitive = RValue_MakeUnset();
        int outcome = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
        if (outcome == JS_CONVERT_DONE) {
            // The recursion goes one level deep, since a primitive cannot reach the object case
            // again. The temporary is freed whether the conversion succeeded, failed or is
            // unwinding.
            outcome = F_JS_ToString(out, &primitive);
        }
        RValue_Free(&primitive);
        return outcome;
    }
    default:
        RValue_SetString(out, "[[unknown]]");
        return JS_CONVERT_DONE;
    }
}

int F_JS_ToNumber(RValue* out, const RValue* value, bool keepInt64)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        RValue_SetReal(out, value->real);
        return JS_CONVERT_DONE;
    case KIND_INT32:
    case KIND_REF:
        RValue_SetReal(out, value->i32);
        return JS_CONVERT_DONE;
    case KIND_INT64:
        // A double holds every integer exactly only up to 2^53, so 9007199254740993 arrives as
        // 9007199254740992.
        RValue_SetReal(out, static_cast<double>(value->i64));
        return JS_CONVERT_DONE;
    case KIND_NULL:
    case KIND_UNDEFINED:
        RValue_SetReal(out, 0.0);
        return JS_CONVERT_DONE;
    case KIND_STRING: {
        // Parsing into a local keeps the source text intact until it has been read, even if out
        // and value are the same value.
        RValue number = RValue_MakeUndefined();
        String_ToScriptNumber(&number, RValue_StringText(value), keepInt64);
        RValue_Free(out);
        *out = number;
        return JS_CONVERT_DONE;
    }
    case KIND_OBJECT: {
        // An instance becomes its id directly, without a valueOf call, so this test must come
        // before F_JS_ToPrimitive.
        if (value->obj != nullptr && value->obj->kind == OBJECT_KIND_INSTANCE) {
            RValue_SetReal(out, Value_GetInstanceId(value->obj));
            return JS_CONVERT_DONE;
        }
        RValue primitive = RValue_MakeUnset();
        int outcome = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
        if (outcome == JS_CONVERT_DONE) {
            outcome = F_JS_ToNumber(out, &primitive, keepInt64);
        }
        RValue_Free(&primitive);
        return outcome;
    }
    default:
        return JS_CONVERT_DONE;
    }
}

// Only method objects are callable. The listed kinds answer false quietly, whereas a kind without
// a case, such as array or unset, also raises a VM error.
bool JS_IsCallable(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT:
        return value->obj != nullptr && value->obj->kind == OBJECT_KIND_METHOD;
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_REF:
        return false;
    default:
        VM_Error("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
        return false;
    }
}

bool JS_StrictEquals(const RValue* a, const RValue* b)
{
    // Nothing is converted first, so int32 1 and the number 1.0 are unequal.
    if (a->Kind() != b->Kind()) {
        return false;
    }
    // Bools compare by truth and arrays by record, as the other kinds compare by value or identity:
    // otherwise true === true would be false, and redefining a property with the value it already
    // holds would count as a change.
    switch (a->Kind()) {
    case KIND_NUMBER:
        return a->real == b->real;  // false for NaN
    case KIND_INT32:
        return a->i32 == b->i32;
    case KIND_INT64:
    case KIND_REF:
        // All 64 bits count, so two references with the same id but different tags differ.
        return a->i64 == b->i64;
    case KIND_BOOL:
        return (a->real != 0.0) == (b->real != 0.0);
    case KIND_STRING: {
        const char* left = RValue_StringText(a);
        const char* right = RValue_StringText(b);
        // A null text compares as "", since strcmp must not be given null.
        return std::strcmp(left != nullptr ? left : "", right != nullptr ? right : "") == 0;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_OBJECT:
        return a->obj == b->obj;
    case KIND_ARRAY:
        return a->arr == b->arr;
    default:
        return false;
    }
}
