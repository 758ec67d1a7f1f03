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

// Flag bit of a "ptr" value that owns the object it points to.
constexpr uint32_t RVALUE_FLAG_OWNS_PTR = 8;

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
};

// RValue stays a plain 16-byte record: copies that take references are explicit (RValue_Copy...).
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(std::is_trivially_copyable_v<RValue>, "RValue is copied bytewise by compiled code");
static_assert(std::is_standard_layout_v<RValue>, "RValue has a fixed layout");
