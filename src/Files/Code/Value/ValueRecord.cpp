// Writing and reading the value record, with every length checked against the data left.
#include "Files/Code/Value/ValueRecord.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"

namespace {

// Arrays nested deeper than this are taken as damaged data: real saves nest a few levels, and the
// limit keeps a hostile record from exhausting the stack.
constexpr int32_t kMaxNesting = 1024;
// An array element takes at least its 4-byte kind word, which bounds a length by the bytes left.
constexpr uint32_t kMinElementBytes = 4;

// The result is 64 bits wide because the buffer may hand back an int64. Callers can then check the
// range before they narrow it.
bool ReadInt32(IBuffer* buffer, int type, int64_t* result)
{
    RValue value = RValue_MakeUndefined();
    if (buffer->Read(type, &value) != BUFFER_OK) {
        return false;
    }
    *result = value.Kind() == KIND_INT64 ? value.i64 : value.i32;
    return true;
}

// A double holds every 32-bit kind word and length exactly. 64-bit payloads do not fit that way
// and are written as int64 values instead.
void WriteNumber(IBuffer* buffer, int type, double number)
{
    RValue value = RValue_MakeReal(number);
    buffer->Write(type, &value);
}

void WriteArray(IBuffer* buffer, const RValue* value)
{
    RefArray* record = value->arr;
    int32_t length = record != nullptr ? record->length : 0;
    // The undefined kind word takes the place of the element, so the count written for the outer
    // array still holds. An array a = [1, a] is written as an array of length 2 holding the number
    // 1 and undefined.
    if (record != nullptr && RecursionGuard_Contains(record)) {
        WriteNumber(buffer, BUFFER_U32, KIND_UNDEFINED);
        return;
    }
    WriteNumber(buffer, BUFFER_U32, value->kind);
    WriteNumber(buffer, BUFFER_S32, length);
    if (record == nullptr) {
        return;
    }
    // The record stays on the guard only while its own elements are written. An array that appears
    // twice side by side is thus written in full both times.
    int32_t guard = RecursionGuard_Push(record);
    for (int32_t i = 0; i < length; ++i) {
        ValueRecord_Write(buffer, RefArray_ElementAt(record, i));
    }
    RecursionGuard_Pop(guard, record);
}

// Declared ahead because ReadArray and ReadValue call each other.
bool ReadValue(IBuffer* buffer, RValue* out, uint32_t* recordedKind, int32_t depth);

bool ReadArray(IBuffer* buffer, RValue* out, int32_t depth)
{
    int64_t length = 0;
    // All checks run before anything is created. The sign is tested before the cast to unsigned,
    // and the bytes left bound the count: 40 bytes allow at most 10 elements. Depth starts at 0,
    // so 1024 nested arrays pass and the next one is refused.
    if (depth >= kMaxNesting || !ReadInt32(buffer, BUFFER_S32, &length) || length < 0 ||
        length > REFARRAY_MAX_LENGTH || static_cast<uint64_t>(length) > buffer->GetBytesLeft() / kMinElementBytes) {
        return false;
    }
    RefArray* record = RefArray_Create();
    // The record is attached to out before its elements are read, so that ReadValue can release a
    // half-filled array through out when an element fails.
    out->arr = record;
    out->flags = 0;
    out->kind = KIND_ARRAY;
    if (record == nullptr) {
        return length == 0;
    }
    KVObjectBase* holder = RefArray_HolderObject(record);
    for (int32_t i = 0; i < static_cast<int32_t>(length); ++i) {
        RValue element = RValue_MakeUndefined();
        // Only the outermost value reports its recorded kind, so elements pass null.
        bool read = ReadValue(buffer, &element, nullptr, depth + 1);
        if (read) {
            RefArray_EnsureIndex(record, &element, holder, i);
        }
        // The local element is released on both paths, before a failed read returns.
        RValue_Free(&element);
        if (!read) {
            return false;
        }
    }
    return true;
}

bool ReadValue(IBuffer* buffer, RValue* out, uint32_t* recordedKind, int32_t depth)
{
    // The old content is released, so out must hold a valid value on entry. Setting it to
    // undefined at once gives the early failure returns below the result they promise.
    RValue_Free(out);
    *out = RValue_MakeUndefined();
    int64_t word = 0;
    if (!ReadInt32(buffer, BUFFER_S32, &word)) {
        return false;
    }
    uint32_t kindWord = static_cast<uint32_t>(word);
    // Any bit outside the kind mask marks the record as damaged, and recordedKind is then left
    // unwritten.
    if ((kindWord & ~KIND_MASK) != 0) {
        return false;
    }
    if (recordedKind != nullptr) {
        *recordedKind = kindWord;
    }
    RValue read = RValue_MakeUndefined();
    switch (kindWord) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (buffer->Read(BUFFER_F64, &read) != BUFFER_OK) {
            return false;
        }
        // Only the payload is taken over and the kind comes from the record, because a bool is
        // stored as the same f64 as a number.
        out->real = read.real;
        out->kind = kindWord;
        return true;
    case KIND_STRING:
        if (buffer->Read(BUFFER_STRING, &read) != BUFFER_OK) {
            return false;
        }
        *out = read;
        return true;
    case KIND_ARRAY:
        // A failed array may already hold elements, so it is released and out goes back to
        // undefined.
        if (!ReadArray(buffer, out, depth)) {
            RValue_Free(out);
            *out = RValue_MakeUndefined();
            return false;
        }
        return true;
    case KIND_INT32: {
        int64_t value = 0;
        if (!ReadInt32(buffer, BUFFER_S32, &value)) {
            return false;
        }
        *out = RValue_MakeInt32(static_cast<int32_t>(value));
        return true;
    }
    case KIND_INT64:
    case KIND_REF:
        if (buffer->Read(BUFFER_U64, &read) != BUFFER_OK) {
            return false;
        }
        // References and int64 values share one payload form, and the recorded kind tells them
        // apart again.
        out->i64 = read.i64;
        out->kind = kindWord;
        return true;
    case KIND_PTR:
        // The address is read past and dropped.
        return buffer->Read(BUFFER_U64, &read) == BUFFER_OK;
    // These kinds have no payload in the record, so nothing more is read and out stays undefined.
    case KIND_UNDEFINED:
    case KIND_OBJECT:
    case KIND_ACCESSOR:
    case KIND_VEC3:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ITERATOR:
        return true;
    case KIND_NULL:
        *out = RValue_MakeNull();
        return true;
    case KIND_UNSET:
        *out = RValue_MakeUnset();
        return true;
    default:
        // The payload size of an unknown kind is not known, so the reader could not find the start
        // of the next value.
        return false;
    }
}

}  // namespace

void ValueRecord_Write(IBuffer* buffer, const RValue* value)
{
    uint32_t kind = value->Kind();
    // Arrays branch off before the kind word is written, because WriteArray may have to write
    // undefined in its place.
    if (kind == KIND_ARRAY) {
        WriteArray(buffer, value);
        return;
    }
    WriteNumber(buffer, BUFFER_U32, value->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        WriteNumber(buffer, BUFFER_F64, value->real);
        break;
    case KIND_STRING:
        buffer->Write(BUFFER_STRING, value);
        break;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF: {
        // The payload goes out as an int64 value, since a double would round integers beyond 2 to
        // the power 53.
        RValue payload = RValue_MakeInt64(value->i64);
        buffer->Write(BUFFER_U64, &payload);
        break;
    }
    case KIND_INT32: {
        RValue payload = RValue_MakeInt32(value->i32);
        buffer->Write(BUFFER_S32, &payload);
        break;
    }
    default:
        break;
    }
}

bool ValueRecord_Read(IBuffer* buffer, RValue* out, uint32_t* recordedKind)
{
    return ReadValue(buffer, out, recordedKind, 0);
}
