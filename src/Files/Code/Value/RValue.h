// RValue: the one 16-byte script value, its kinds, kind masks and basic operations.
#pragma once

#include <cstdint>
#include <type_traits>

class KVObjectBase;
struct RefString;
struct RefArray;

// Kind numbers: the low 24 bits of the kind word.
enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_REF = 15,
    KIND_UNSET = 0xFFFFFF,  // no value at all, distinct from undefined
};

constexpr uint32_t KIND_MASK = 0xFFFFFF;

// Kind sets, tested as (1 << (kind & 31)) & mask.
constexpr uint32_t KIND_MASK_REFERENCE = 0x46;  // string, array, object: copies count references
constexpr uint32_t KIND_MASK_COLLECTED = 0x844;  // array, object, accessor: lead to collected objects
constexpr uint32_t KIND_MASK_NUMERIC = 0x2481;   // number, int32, int64, bool
// number, undefined, int32, int64, null, bool: values whose copy, store and release are plain
// 16-byte moves (no reference, no collected target, no owned object, no property hook).
constexpr uint32_t KIND_MASK_SCALAR = 0x34A1;

// Flag bit of a "ptr" value that owns the object it points to.
constexpr uint32_t RVALUE_FLAG_OWNS_PTR = 8;

// Objects that a "ptr" value may own (flag RVALUE_FLAG_OWNS_PTR): releasing the value deletes them.
class RValueOwnedObject {
public:
    virtual ~RValueOwnedObject() = default;
};

struct RValue {
    union {
        double real;
        int32_t i32;
        int64_t i64;
        void* ptr;
        RefString* str;
        RefArray* arr;
        KVObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;  // the kind word; its low 24 bits are the kind

    uint32_t Kind() const { return kind & KIND_MASK; }
    bool KindIn(uint32_t mask) const { return ((1u << (kind & 31)) & mask) != 0; }
    // One of the KIND_MASK_SCALAR kinds (tested on the whole kind, so unset is no scalar).
    bool IsScalar() const { return Kind() < 32 && ((1u << Kind()) & KIND_MASK_SCALAR) != 0; }
};

// RValue stays a plain 16-byte record: copies that take references are explicit (RValue_Copy...).
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(std::is_trivially_copyable_v<RValue>, "RValue is copied bytewise by compiled code");
static_assert(std::is_standard_layout_v<RValue>, "RValue has a fixed layout");

// A reference value's payload: the type tag in the high 32 bits, the index in the low 32 bits.
constexpr int64_t RValue_RefPayload(uint32_t tag, int32_t index)
{
    return static_cast<int64_t>((static_cast<uint64_t>(tag) << 32) | static_cast<uint32_t>(index));
}

// Fresh values for slots that hold nothing yet (no release, no reference taken).
constexpr RValue RValue_MakeReal(double d) { RValue v{}; v.real = d; v.kind = KIND_NUMBER; return v; }
constexpr RValue RValue_MakeUndefined() { RValue v{}; v.i64 = 0; v.kind = KIND_UNDEFINED; return v; }
constexpr RValue RValue_MakeUnset() { RValue v{}; v.i64 = 0; v.kind = KIND_UNSET; return v; }
constexpr RValue RValue_MakeNull() { RValue v{}; v.i64 = 0; v.kind = KIND_NULL; return v; }
constexpr RValue RValue_MakeInt32(int32_t i) { RValue v{}; v.i64 = 0; v.i32 = i; v.kind = KIND_INT32; return v; }
constexpr RValue RValue_MakeInt64(int64_t i) { RValue v{}; v.i64 = i; v.kind = KIND_INT64; return v; }
constexpr RValue RValue_MakeBool(bool b) { RValue v{}; v.real = b ? 1.0 : 0.0; v.kind = KIND_BOOL; return v; }
constexpr RValue RValue_MakePtr(void* p) { RValue v{}; v.ptr = p; v.kind = KIND_PTR; return v; }
constexpr RValue RValue_MakeRef(uint32_t tag, int32_t index)
{
    RValue v{};
    v.i64 = RValue_RefPayload(tag, index);
    v.kind = KIND_REF;
    return v;
}

// Copy construction into a slot that holds nothing: payload zeroed, kind word and flags copied,
// reference kinds take their reference (RValue_CopyRef), other kinds copy the payload.
void RValue_CopyInit(RValue* dst, const RValue* src);

// Assignment over a slot that may hold a reference: releases the old content, copies the new one.
// Assigning a value to itself changes nothing. Undefined over an array, object or accessor tells
// the collector that the old target lost a reference from this slot.
void RValue_Set(RValue* dst, const RValue* src);

// Writes the payload of src into dst and takes src's reference: a string record gains a count, an
// array record gains one (with copy-on-write on) and its owner stamp when it has none, and array and
// object targets pass the write barrier against the current collector context. Kind and flags of
// dst are left to the caller.
void RValue_CopyRef(RValue* dst, const RValue* src);

// Releases what the value holds: a string reference (payload then 0), an array reference (payload
// kept), an owned "ptr" object (deleted). The kind word is not changed.
void RValue_Free(RValue* v);

// True when releasing the value does more than forget it: a string or array record loses a count,
// or an owned object is deleted. The collector thread parks such values for the main thread.
bool RValue_ReleaseTouchesShared(const RValue* v);

// RValue_Free for string, array and object values only.
void RValue_FreeIfOwning(RValue* v);

// Payload 0 and the unset kind word; flags stay.
void RValue_SetUnset(RValue* v);

// The payload of a number, else the general conversion.
double RValue_AsReal(const RValue* v);

// The kind's name for messages: "number", "string", ..., "method" or "struct" for objects, and
// "unknown" above kind 15 (so also for unset values).
const char* RValue_KindName(const RValue* v);

// Setters over a value that may hold a reference: the old content is released first, flags become 0.
void RValue_SetReal(RValue* v, double d);
void RValue_SetUndefined(RValue* v);
void RValue_SetNull(RValue* v);
void RValue_SetInt32(RValue* v, int32_t i);
void RValue_SetInt64(RValue* v, int64_t i);
void RValue_SetBool(RValue* v, bool b);
void RValue_SetPtr(RValue* v, void* p);
void RValue_SetRef(RValue* v, uint32_t tag, int32_t index);
// Stores the object (null allowed) and runs the write barrier against the current collector context.
void RValue_SetObject(RValue* v, KVObjectBase* object);

// A result place owned by one scope: undefined at first, released when the scope ends (also when a
// script error unwinds through it).
class ScopedRValue {
public:
    ScopedRValue() = default;
    ~ScopedRValue()
    {
        if (!value.IsScalar()) {
            RValue_Free(&value);
        }
    }
    ScopedRValue(const ScopedRValue&) = delete;
    ScopedRValue& operator=(const ScopedRValue&) = delete;
    RValue value = RValue_MakeUndefined();
};
