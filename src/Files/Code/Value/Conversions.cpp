// Conversions of script values with their accepted kinds and error texts.
#include "Files/Code/Value/Conversions.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Support/CRC32.h"

namespace {

// The error text prefix of each conversion, for the shared messages.
struct ConversionNames {
    const char* shortName;  // "bool", "I32", ... in "... argument is unset" and "incorrect type"
    const char* arrayName;  // in "... argument is array"
};

// Raises the message for a kind the conversion does not take.
void ReportKind(const RValue* v, const ConversionNames& names)
{
    // Conversions come here only for kinds their own switch has turned away, so the last branch
    // covers objects that are not instances as well as unlisted kinds, and prints the bare kind
    // number.
    uint32_t kind = v->Kind();
    if (kind == KIND_UNSET) {
        VM_Error("%s argument is unset", names.shortName);
    } else if (kind == KIND_ARRAY) {
        VM_Error("%s argument is array", names.arrayName);
    } else if (kind == KIND_UNDEFINED) {
        VM_Error("%s argument is undefined", names.shortName);
    } else {
        VM_Error("%s argument incorrect type %d", names.shortName, static_cast<int>(kind));
    }
}

constexpr ConversionNames kInt32Names = {"I32", "I32"};
// The two names differ here: an unset value reads "I64 argument is unset", an array "INT64
// argument is array".
constexpr ConversionNames kInt64Names = {"I64", "INT64"};
constexpr ConversionNames kPtrNames = {"PTR", "PTR"};

}  // namespace

// On false *id is left untouched, so it may be read only after a true result.
bool RValue_InstanceId(const RValue* v, int32_t* id)
{
    // The kind is tested first because obj is meaningful only for objects, and null before the
    // object's own kind is read.
    if (v->Kind() != KIND_OBJECT || v->obj == nullptr || v->obj->kind != OBJECT_KIND_INSTANCE) {
        return false;
    }
    *id = Value_GetInstanceId(v->obj);
    return true;
}

bool RValue_ToBool(const RValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // 0.5 itself, negative numbers and NaN all give false.
        return v->real > 0.5;
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        bool result = false;
        // A string without text skips the parser and gives false with no error.
        if (text != nullptr && !String_ParseBool(text, &result)) {
            VM_Error("unable to convert string \"%s\" to bool", text);
        }
        return result;
    }
    case KIND_INT32:
    case KIND_REF:
        // This is a test for positive, not for non-zero: -1 is false.
        return v->i32 > 0;
    case KIND_INT64:
        return v->i64 > 0;
    case KIND_PTR:
    case KIND_OBJECT:
        return v->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    case KIND_ARRAY:
        VM_Error("bool argument is array");
        return false;
    case KIND_UNSET:
        VM_Error("bool argument is unset");
        return false;
    default:
        VM_Error("bool argument incorrect type %d", static_cast<int>(v->Kind()));
        return false;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    int32_t id = 0;
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // 3.9 gives 3 and -3.9 gives -3; 3000000000.0 does not fit and gives -2147483648 without
        // an error.
        return Real_ToInt32Truncated(v->real);
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        int32_t result = 0;
        if (text != nullptr && !String_ParseInt32(text, &result)) {
            VM_Error("unable to convert string \"%s\" to integer", text);
            return 0;
        }
        return result;
    }
    case KIND_INT32:
    case KIND_REF:
    case KIND_INT64:
    case KIND_PTR:
        // All four kinds are read through i64, so i32 must occupy the low half of the payload. The
        // int64 value 4294967298 (2^32 + 2) gives 2.
        return static_cast<int32_t>(static_cast<uint32_t>(v->i64));
    case KIND_OBJECT:
        if (RValue_InstanceId(v, &id)) {
            return id;
        }
        // An object that is not an instance has no id and goes on to the error below.
        break;
    default:
        break;
    }
    ReportKind(v, kInt32Names);
    return 0;
}

int64_t RValue_ToInt64(const RValue* v)
{
    int32_t id = 0;
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // NaN must be caught here, since the truncation helper would turn it into the most
        // negative int64.
        if (std::isnan(v->real)) {
            return 0;
        }
        // Only true infinities saturate: positive infinity gives the largest int64, but a finite
        // 1e19 falls through to the helper and gives the most negative one.
        if (std::isinf(v->real)) {
            return v->real > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        }
        return Real_ToInt64Truncated(v->real);
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        int64_t result = 0;
        if (text != nullptr && !String_ParseInt64(text, &result)) {
            VM_Error("unable to convert string \"%s\" to int64", text);
            return 0;
        }
        return result;
    }
    case KIND_INT32:
    case KIND_REF:
        // Reading i32 rather than i64 extends the sign and ignores the upper half of the payload.
        return v->i32;
    case KIND_INT64:
    case KIND_PTR:
        return v->i64;
    case KIND_OBJECT:
        if (RValue_InstanceId(v, &id)) {
            return id;
        }
        break;
    default:
        break;
    }
    ReportKind(v, kInt64Names);
    return 0;
}

double RValue_ToReal(const RValue* v)
{
    int32_t id = 0;
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real;
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        double result = 0.0;
        if (text != nullptr && !String_ParseReal(text, &result)) {
            VM_Error("unable to convert string \"%s\" to number", text);
            return 0.0;
        }
        return result;
    }
    case KIND_INT32:
    case KIND_REF:
        return static_cast<double>(v->i32);
    case KIND_INT64:
        // Beyond 2^53 a double cannot hold every integer: 9007199254740993 becomes
        // 9007199254740992.
        return static_cast<double>(v->i64);
    case KIND_OBJECT:
        if (RValue_InstanceId(v, &id)) {
            return static_cast<double>(id);
        }
        break;
    case KIND_UNSET:
        VM_Error("REAL argument is unset");
        return 0.0;
    default:
        break;
    }
    // Pointers, arrays, undefined and objects without an instance id end here; the message gives
    // the kind's name where the integer conversions print its number.
    VM_Error("REAL argument incorrect type %s", RValue_KindName(v));
    return 0.0;
}

void* RValue_ToPtr(const RValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return reinterpret_cast<void*>(static_cast<intptr_t>(Real_ToInt64Truncated(v->real)));
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        // Parsing stops at the first character that is not a hexadecimal digit and reports
        // nothing: "10" gives 16, "1Fz" gives 31 and "zz" gives null.
        uint64_t address = text != nullptr ? std::strtoull(text, nullptr, 16) : 0;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    }
    case KIND_INT32:
    case KIND_REF:
        return reinterpret_cast<void*>(static_cast<intptr_t>(v->i32));
    case KIND_INT64:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_ARRAY:
        // An instance gives the object's address here, not its id as in the numeric conversions.
        return v->ptr;
    default:
        ReportKind(v, kPtrNames);
        return nullptr;
    }
}

int64_t RValue_ToHash(const RValue* v)
{
    switch (v->Kind()) {
    case KIND_STRING:
        // The hash depends on the text alone, so equal texts in different string records match.
        return v->str != nullptr ? static_cast<int64_t>(CRC32_String(v->str->text)) : 0;
    case KIND_UNDEFINED:
        return 1;
    case KIND_INT32:
        // Sign extension makes int32 -1 hash like int64 -1.
        return v->i32;
    case KIND_UNSET:
        VM_Error("HASH argument is unset");
        return v->i64;
    default:
        // A number gives the bits of its double, so 1.0 hashes to 0x3FF0000000000000 and does not
        // match int32 1, which hashes to 1.
        return v->i64;
    }
}
