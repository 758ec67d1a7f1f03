// Argument readers of built-in functions: accepted kinds, script-level number texts and the error texts.
#include "Files/Code/Value/ArgumentReaders.h"

#include <cstring>

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Value/ValueServices.h"

namespace {

// The reference type of scripts: such a reference names a function that a method can wrap.
constexpr uint32_t kScriptRefTag = 0x01000005;

// Plain ASCII range test: a sign, a point, a space or the terminator is no digit.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A string whose text starts with a decimal digit (or, with allowMinus, with "-" and a digit).
bool IsNumberText(const RValue* v, bool allowMinus)
{
    // The number readers call this for values of other kinds too, so a null text simply means "no
    // number text".
    const char* text = RValue_StringText(v);
    if (text == nullptr) {
        return false;
    }
    // Only the start is looked at: "12abc" passes, ".5" and " 7" do not, and "-5" does with
    // allowMinus alone. text[1] is read after a "-" has matched, so the test does not run past the
    // end of an empty text.
    return IsDigit(text[0]) || (allowMinus && text[0] == '-' && IsDigit(text[1]));
}

// The script-level number of a number text (a number or an int64 value: never a string again).
RValue NumberOfText(const RValue* v)
{
    RValue number;
    String_ToScriptNumber(&number, RValue_StringText(v), false);
    return number;
}

// index counts from 0 and the message from 1, so args[0] is reported as argument 1.
void ReportType(const RValue* v, int index, const char* expecting)
{
    VM_Error("%s argument %d incorrect type (%s) %s", RFunction_GetName(), index + 1, RValue_KindName(v), expecting);
}

// Going through unsigned makes this a plain cut modulo 2^32: 4294967301 gives 5 and -1 gives
// 4294967295.
uint32_t Low32(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

// Readers over one value; index only names the argument in messages.

bool ReadBool(const RValue* v, int index)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
        // The limit is one half, not zero: 0.5 and negative numbers are false, 0.6 is true.
        return v->real > 0.5;
    case KIND_BOOL:
        return v->real != 0.0;
    case KIND_INT32:
    case KIND_REF:
        // A reference is judged by its index half, so one with index 0 is false whatever its type.
        return v->i32 > 0;
    case KIND_INT64:
        return v->i64 > 0;
    case KIND_PTR:
    case KIND_OBJECT:
        return v->ptr != nullptr;
    case KIND_UNDEFINED:
        // Undefined is false without a message, unlike the kinds that reach the default.
        return false;
    default:
        // Strings end up here as well: "1" is not parsed as a Boolean, though the number readers
        // would accept it.
        ReportType(v, index, "expecting a Boolean (KVGB)");
        return false;
    }
}

// The kinds shared by the integer readers. It reports nothing and leaves out untouched on false,
// so each caller words its own error. Number texts must be dealt with before the call, as strings
// fail here.
bool ReadInt64Common(const RValue* v, int64_t* out)
{
    int32_t id = 0;
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *out = Real_ToInt64Truncated(v->real);
        return true;
    case KIND_INT32:
    // For a reference this takes the index in the low half; the type in the upper half is not
    // looked at.
    case KIND_REF:
        *out = v->i32;
        return true;
    case KIND_INT64:
        *out = v->i64;
        return true;
    case KIND_OBJECT:
        // An object counts as a number when it has an instance id to give; others are refused.
        if (RValue_InstanceId(v, &id)) {
            *out = id;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The result tells whether a number was read; false means the error was reported and out is 0.
// KVGetRefIndex relies on this to avoid a second message.
bool ReadInt32(const RValue* v, int index, int32_t* out)
{
    if (IsNumberText(v, false)) {
        RValue number = NumberOfText(v);
        // The recursion goes one level deep, since the converted value is no longer a string.
        return ReadInt32(&number, index, out);
    }
    int64_t value = 0;
    if (!ReadInt64Common(v, &value)) {
        ReportType(v, index, "expecting a Number (KVGI32)");
        *out = 0;
        return false;
    }
    *out = static_cast<int32_t>(Low32(value));
    return true;
}

// Numbers from 0 up take the 64-bit path, so 3000000000 arrives whole although it does not fit an
// int32.
uint32_t ReadUint32(const RValue* v, int index)
{
    if (IsNumberText(v, false)) {
        RValue number = NumberOfText(v);
        return ReadUint32(&number, index);
    }
    uint32_t kind = v->Kind();
    // Written as a negated comparison because NaN fails every ordered comparison and so lands here
    // too. -1.0 gives 4294967295.
    if ((kind == KIND_NUMBER || kind == KIND_BOOL) && !(v->real >= 0.0)) {
        // Negative numbers (and NaN) keep their two's-complement form.
        return static_cast<uint32_t>(Real_ToInt32Truncated(v->real));
    }
    int64_t value = 0;
    if (!ReadInt64Common(v, &value)) {
        ReportType(v, index, "expecting a Number (KVGU32)");
        return 0;
    }
    return Low32(value);
}

// Unlike the 32-bit readers this hands on the full value without cutting it.
int64_t ReadInt64(const RValue* v, int index)
{
    if (IsNumberText(v, false)) {
        RValue number = NumberOfText(v);
        return ReadInt64(&number, index);
    }
    int64_t value = 0;
    if (!ReadInt64Common(v, &value)) {
        ReportType(v, index, "expecting a Number");
        return 0;
    }
    return value;
}

// Real numbers are tried before texts, so the usual case costs one switch. Objects are not
// accepted here, even those with an instance id. An int64 beyond 2^53 is rounded to the nearest
// double.
double ReadReal(const RValue* v, int index)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real;
    case KIND_INT32:
    case KIND_REF:
        return static_cast<double>(v->i32);
    case KIND_INT64:
        return static_cast<double>(v->i64);
    default:
        break;
    }
    if (IsNumberText(v, false)) {
        RValue number = NumberOfText(v);
        return ReadReal(&number, index);
    }
    ReportType(v, index, "expecting a Number (KVGR)");
    return 0.0;
}

float ReadFloat(const RValue* v, int index)
{
    int32_t id = 0;
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return static_cast<float>(v->real);
    case KIND_INT32:
    case KIND_REF:
        return static_cast<float>(v->i32);
    case KIND_INT64:
        return static_cast<float>(v->i64);
    case KIND_OBJECT:
        // An instance stands for its id here, as it does in the integer readers.
        if (RValue_InstanceId(v, &id)) {
            return static_cast<float>(id);
        }
        break;
    default:
        break;
    }
    // This reader also takes texts with a leading minus, so "-2" is converted here while the other
    // readers report it.
    if (IsNumberText(v, true)) {
        RValue number = NumberOfText(v);
        return ReadFloat(&number, index);
    }
    ReportType(v, index, "expecting a Number (KVGF)");
    return 0.0f;
}

// The registered "method" built-in, which turns a function number into a method value; null before
// it is registered.
BuiltinFunction MethodMaker()
{
    int32_t id = -1;
    // Looked up by name on each call, so it starts to work as soon as the function is registered.
    // An id outside the built-in range gives null as well.
    if (!Function_Find("method", &id) || !Function_IsBuiltinRange(id)) {
        return nullptr;
    }
    const FunctionRecord* record = Function_GetRecord(id);
    return record != nullptr ? record->function : nullptr;
}

// Kinds whose text form KVGetString gives.
constexpr uint32_t kTextFormKinds = (1u << KIND_NUMBER) | (1u << KIND_ARRAY) | (1u << KIND_PTR) |
                                    (1u << KIND_UNDEFINED) | (1u << KIND_OBJECT) | (1u << KIND_INT32) |
                                    (1u << KIND_INT64) | (1u << KIND_BOOL) | (1u << KIND_REF);

// length leaves out the terminator, so a text of 5 characters takes 6 bytes. Without memory the
// result is a constant empty text, which spares callers a null check.
const char* CopyToNursery(const char* text, int32_t length)
{
    char* copy = Nursery_Alloc(length + 1);
    if (copy == nullptr) {
        return "";
    }
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

// Rejects a reference that names another type, undefined and objects.
bool RefKindMismatch(const RValue* v, uint32_t tag, int index, bool lenient, bool* reported)
{
    // True means the value cannot stand for the wanted type. Numbers, texts and the remaining
    // kinds give false, which leaves them to ReadInt32 as plain indices.
    uint32_t kind = v->Kind();
    const char* found = nullptr;
    if (kind == KIND_REF) {
        // The type sits in the upper 32 bits and the index in the lower: 0x0100000500000007 is
        // index 7 of type 0x01000005. The unsigned cast keeps a set top bit from being spread by
        // the shift.
        auto valueTag = static_cast<uint32_t>(static_cast<uint64_t>(v->i64) >> 32);
        if (valueTag == tag) {
            return false;
        }
        found = Ref_GetTypeName(static_cast<int32_t>(valueTag));
    } else if (kind == KIND_UNDEFINED || kind == KIND_OBJECT) {
        found = RValue_KindName(v);
    } else {
        return false;
    }
    // In the lenient form the mismatch stays silent and reported keeps its value, so the caller
    // may still raise an error of its own.
    if (!lenient) {
        VM_Error("%s argument %d incorrect type (%s) expecting a %s", RFunction_GetName(), index + 1, found,
                 Ref_GetTypeName(static_cast<int32_t>(tag)));
        *reported = true;
    }
    return true;
}

}  // namespace

// This and the readers below are not given the argument count, so the caller must make sure that
// args[index] exists.
bool KVGetBool(RValue* args, int index)
{
    return ReadBool(&args[index], index);
}

// Gives 0 after a reported error, which the caller cannot tell from a real 0.
int32_t KVGetInt32(RValue* args, int index)
{
    int32_t value = 0;
    ReadInt32(&args[index], index, &value);
    return value;
}

uint32_t KVGetUint32(RValue* args, int index)
{
    return ReadUint32(&args[index], index);
}

int64_t KVGetInt64(RValue* args, int index)
{
    return ReadInt64(&args[index], index);
}

double KVGetReal(RValue* args, int index)
{
    return ReadReal(&args[index], index);
}

float KVGetFloat(RValue* args, int index)
{
    return ReadFloat(&args[index], index);
}

// Only a pointer value will do; numbers are reported rather than turned into an address.
void* KVGetPtr(RValue* args, int index)
{
    const RValue* v = &args[index];
    if (v->Kind() == KIND_PTR) {
        return v->ptr;
    }
    ReportType(v, index, "expecting a Pointer");
    return nullptr;
}

// Texts and Booleans are refused here. The -1 that follows an error can also be a genuine
// argument.
int64_t KVGetPtrOrInt(RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (v->Kind()) {
    case KIND_NUMBER:
        return Real_ToInt64Truncated(v->real);
    case KIND_PTR:
    case KIND_INT64:
        // Both kinds fill the same 64 bits, so the pointer is passed on as its bit pattern.
        return v->i64;
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    default:
        ReportType(v, index, "expecting a Number or Pointer");
        return -1;
    }
}

const char* KVGetStringOrNull(RValue* args, int index)
{
    const RValue* v = &args[index];
    if (v->Kind() == KIND_STRING) {
        // A string's own text is returned without a copy, so it must not be used after the
        // argument's text is released.
        const char* text = RValue_StringText(v);
        return text != nullptr ? text : "";
    }
    // The second test turns away kind numbers above KIND_REF without relying on the mask for them.
    if (!v->KindIn(kTextFormKinds) || v->Kind() > KIND_REF) {
        ReportType(v, index, "expecting a String (KVGS)");
        return nullptr;
    }
    TextBuilder text;
    text.AppendValue(v);
    // The builder dies on return and takes its text with it, so the caller gets a copy from the
    // nursery.
    return CopyToNursery(text.Text(), text.Length());
}

// Same reader for callers that cannot handle null: a refused argument is reported and reads as an
// empty text.
const char* KVGetString(RValue* args, int index)
{
    const char* text = KVGetStringOrNull(args, index);
    return text != nullptr ? text : "";
}

// Matches the struct kind exactly, so a method is not a struct here, while KVGetStruct lets it
// through.
bool RValue_IsStruct(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_OBJECT && value->obj != nullptr &&
           value->obj->kind == OBJECT_KIND_STRUCT;
}

KVObjectBase* KVGetStruct(RValue* args, int index)
{
    const RValue* v = &args[index];
    if (v->kind == KIND_OBJECT && v->obj != nullptr) {
        // Every object kind except an instance passes, and the pointer returned is the argument's
        // own object.
        if (v->obj->kind != OBJECT_KIND_INSTANCE) {
            return v->obj;
        }
        VM_Error("%s argument %d cannot be an instance", RFunction_GetName(), index + 1);
        return nullptr;
    }
    VM_Error("%s argument %d incorrect type (%s) needs to be a struct", RFunction_GetName(), index + 1,
             RValue_KindName(v));
    return nullptr;
}

RefArray* KVGetArray(RValue* args, int index, bool mustBeMutable)
{
    const RValue* v = &args[index];
    if (v->Kind() != KIND_ARRAY || v->arr == nullptr) {
        VM_Error("%s :: argument %d is not an array", RFunction_GetName(), index);
        return nullptr;
    }
    // Checked on request only, so functions that just read accept immutable arrays. The array
    // returned is the argument's own, and changes to it reach the script's array.
    if (mustBeMutable && (v->arr->flags & REFARRAY_FLAG_IMMUTABLE) != 0) {
        VM_Error("%s :: argument %d cannot be an immutable array", RFunction_GetName(), index);
        return nullptr;
    }
    return v->arr;
}

// A method value is handed back in place. A function number or script reference is first wrapped
// in a new method held in the nursery, so the result may or may not point into args.
RValue* KVGetMethodOrFunction(RValue* args, int index, KVObjectBase* self, KVObjectBase* other)
{
    RValue* v = &args[index];
    uint32_t kind = v->Kind();
    if (kind == KIND_OBJECT && v->obj != nullptr && v->obj->kind == OBJECT_KIND_METHOD) {
        return v;
    }
    bool namesFunction = v->KindIn(KIND_MASK_NUMERIC) ||
                         (kind == KIND_REF && static_cast<uint64_t>(v->i64) >> 32 == kScriptRefTag);
    // Without a registered maker the value cannot be wrapped and ends in the error below.
    BuiltinFunction maker = namesFunction ? MethodMaker() : nullptr;
    if (maker != nullptr) {
        auto* method = reinterpret_cast<RValue*>(Nursery_Alloc(sizeof(RValue)));
        if (method != nullptr) {
            *method = RValue_MakeUndefined();
            // The same call as method(undefined, function) in a script: the first argument binds
            // no object.
            RValue makerArgs[2] = {RValue_MakeUndefined(), *v};
            maker(*method, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), 2, makerArgs);
            // The slot was set to undefined before the call, so a maker that produced nothing is
            // noticed here and leads to the error.
            if (method->Kind() == KIND_OBJECT && method->obj != nullptr) {
                return method;
            }
        }
    }
    VM_Error("%s :: argument %d is neither a method or a function", RFunction_GetName(), index);
    return nullptr;
}

// On failure the result is -1 for a wrong type and 0 when ReadInt32 refused the value, so reported
// is the sign to go by, not the number.
int32_t KVGetRefIndex(RValue* args, int index, uint32_t tag, bool lenient, bool* reported)
{
    bool raised = false;
    const RValue* v = &args[index];
    int32_t result = -1;
    // A reference of the wanted type gives its index directly; anything else is first checked for
    // a mismatch and then read as a plain number.
    if (v->Kind() == KIND_REF && static_cast<uint64_t>(v->i64) >> 32 == tag) {
        result = v->i32;
    } else if (!RefKindMismatch(v, tag, index, lenient, &raised)) {
        raised = !ReadInt32(v, index, &result);
    }
    if (reported != nullptr) {
        *reported = raised;
    }
    return result;
}

int32_t KVGetRef(RValue* args, int index, uint32_t tag, int32_t count, void* const* table, bool silent,
                 bool lenient)
{
    bool reported = false;
    int32_t ref = KVGetRefIndex(args, index, tag, lenient, &reported);
    // silent leaves out the range check as well as its message. After a reported error the check
    // is skipped so that one bad argument does not raise two messages.
    if (silent || reported) {
        return ref;
    }
    // The range is tested first, which keeps table[ref] inside the table. With count 10 the
    // indices 0 to 9 pass; a lenient mismatch arrives as -1 and is reported here.
    if (ref < 0 || ref >= count || (table != nullptr && table[ref] == nullptr)) {
        VM_Error("%s argument %d invalid reference to (%s) - requested %d max is %d", RFunction_GetName(), index + 1,
                 Ref_GetTypeName(static_cast<int32_t>(tag)), ref, count);
    }
    // The index is returned even when it was found invalid, should the report return.
    return ref;
}

int32_t KVGetRefUnbounded(RValue* args, int index, uint32_t tag, RefValidator validator, bool silent, bool lenient)
{
    bool reported = false;
    int32_t ref = KVGetRefIndex(args, index, tag, lenient, &reported);
    // Without a validator any index is accepted, as there is no count to test against.
    if (silent || reported || validator == nullptr) {
        return ref;
    }
    if (!validator(ref)) {
        VM_Error("%s argument %d invalid reference to (%s) - requested %d", RFunction_GetName(), index + 1,
                 Ref_GetTypeName(static_cast<int32_t>(tag)), ref);
    }
    return ref;
}

// Guard for built-ins that need an instance: null, structs and methods are refused. On false the
// error has been raised, and the caller should do no more than return.
bool Builtin_RequireInstance(const KVObjectBase* self)
{
    if (self != nullptr && self->kind == OBJECT_KIND_INSTANCE) {
        return true;
    }
    VM_Error("%s() must be called in an instance context", RFunction_GetName());
    return false;
}
