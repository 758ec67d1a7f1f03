// Values inside data structures: precision, comparison, hashing and mark indexes.
#include "Files/DS/DsValue.h"

#include <cmath>

#include "Files/Support/CRC32.h"

namespace {

// Payload bytes hashed for reference kinds and numbers.
constexpr int kPayloadBytes = 8;

uint32_t HashDouble(double d)
{
    // The exact bit pattern is hashed and the ds precision plays no part, so 0.3 and 0.1 + 0.2
    // hash as different numbers.
    return CRC32_Buffer(&d, kPayloadBytes);
}

}  // namespace

double DS_Precision()
{
    return g_DataStructureEpsilon;
}

void DS_SetPrecision(double precision)
{
    g_DataStructureEpsilon = std::fabs(precision);
}

int32_t DS_Compare(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_DataStructureEpsilon, false);
}

uint32_t DS_HashValue(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_UNSET:
    case KIND_UNDEFINED:
        return 0;
    case KIND_STRING:
        return CRC32_String(RValue_StringText(value));
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
        // The payload itself is hashed, not the contents it refers to.
        return CRC32_Buffer(&value->i64, kPayloadBytes);
    case KIND_NUMBER:
        return HashDouble(value->real);
    default:
        // Going through a double makes an integer 5 hash like the number 5.0.
        return HashDouble(RValue_ToReal(value));
    }
}

bool DS_MarkIndex(const RValue* value, int32_t* index)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // The range check must come before the cast, which is undefined for a double outside
        // int32. NaN needs the finite test because both comparisons are false for it. The cast
        // then drops the fraction: 3.9 gives 3.
        if (!std::isfinite(value->real) || value->real < INT32_MIN || value->real > INT32_MAX) {
            return false;
        }
        *index = static_cast<int32_t>(value->real);
        return true;
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        *index = value->i32;
        return true;
    default:
        return false;
    }
}

void DS_ReturnCopy(RValue& result, const RValue* value)
{
    RValue_Set(&result, value);
    // Masks only the result, after the copy, so the stored value keeps its mark: a kind word of
    // 0x40000005 comes back as 0x00000005.
    result.kind &= DS_RETURN_KIND_MASK;
}
