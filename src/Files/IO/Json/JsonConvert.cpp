// Script values as JSON trees.
#include "Files/IO/Json/JsonConvert.h"

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Json/StructJson.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// int64 values written as JSON integers; the range is the int32 range less its two end values.
constexpr int64_t kSmallestPlainInteger = -2147483647;
constexpr int64_t kLargestPlainInteger = 2147483646;
// 2^63: doubles at or beyond it (either sign) do not convert back to an int64.
constexpr double kInt64Limit = 9223372036854775808.0;

// What the asset name service gives for an asset without a name.
constexpr const char* kUnnamedAsset = "<undefined>";

// Room for a "%p" text, an int64 marker or a decimal index.
constexpr int kScratchTextBytes = 64;

using OwnedJson = std::unique_ptr<json_object, int (*)(json_object*)>;

using GuardScope = RecursionGuardScope;

json_object* Int64ToJSON(int64_t n)
{
    if (n >= kSmallestPlainInteger && n <= kLargestPlainInteger) {
        return json_object_new_int64(n);
    }
    const auto d = static_cast<double>(n);
    if (d > -kInt64Limit && d < kInt64Limit && static_cast<int64_t>(d) == n) {
        return json_object_new_double(d);
    }
    char text[kScratchTextBytes];
    std::snprintf(text, sizeof(text), "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(n));
    return json_object_new_string(text);
}

json_object* RealToJSON(double d)
{
    if (std::isnan(d)) {
        return json_object_new_string(JSON_NAN_MARKER);
    }
    if (std::isinf(d)) {
        return json_object_new_string(d > 0 ? JSON_INFINITY_MARKER : JSON_NEGATIVE_INFINITY_MARKER);
    }
    return json_object_new_double(d);
}

json_object* RefToJSON(const RValue* value)
{
    const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
    const int32_t index = value->i32;
    std::string text("@ref ");
    text.append(Ref_GetTypeName(static_cast<int32_t>(tag)));
    const uint32_t group = tag & kTagGroupMask;
    if (group == kAssetGroup) {
        const char* name = index >= 0 ? Value_GetAssetName(tag, index) : nullptr;
        const bool named = name != nullptr && std::strcmp(name, kUnnamedAsset) != 0;
        text.append("(").append(named ? name : "-1").append(")");
    } else if (group == kDataStructureGroup || group == kHandleGroup || group == kResourceGroup) {
        text.append("(").append(std::to_string(index)).append(")");
    }
    return json_object_new_string(text.c_str());
}

json_object* PointerToJSON(void* pointer)
{
    if (pointer == nullptr) {
        return nullptr;
    }
    char text[kScratchTextBytes];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return json_object_new_string(text);
}

json_object* ArrayToJSON(RefArray* record)
{
    if (record == nullptr || RecursionGuard_Contains(record)) {
        return nullptr;
    }
    GuardScope guard(record);
    OwnedJson array(json_object_new_array(), &json_object_put);
    for (int32_t i = 0; i < RefArray_Length(record); ++i) {
        const std::string key = std::to_string(i);
        json_object_array_add(array.get(), JSON_RValueToObject(key.c_str(), RefArray_ElementAt(record, i)));
    }
    return array.release();
}

json_object* ObjectToJSON(KVObjectBase* object)
{
    if (object == nullptr || RecursionGuard_Contains(object)) {
        return nullptr;
    }
    GuardScope guard(object);
    return Struct_ToJSON(object);
}

}  // namespace

json_object* JSON_RValueToObject(const char* /*key*/, const RValue* value)
{
    json_object* nested = nullptr;
    if (JSON_MarkedToObject(value, &nested)) {
        return nested;
    }
    switch (value->Kind()) {
    case KIND_INT32:
        return json_object_new_int64(value->i32);
    case KIND_INT64:
        return Int64ToJSON(value->i64);
    case KIND_REF:
        return RefToJSON(value);
    case KIND_BOOL:
        return json_object_new_boolean(value->real != 0.0);
    case KIND_NUMBER:
        return RealToJSON(value->real);
    case KIND_PTR:
        return PointerToJSON(value->ptr);
    case KIND_STRING: {
        const char* text = RValue_StringText(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case KIND_ARRAY:
        return ArrayToJSON(value->arr);
    case KIND_OBJECT:
        return ObjectToJSON(value->obj);
    default:
        return nullptr;
    }
}

void JSON_ObjectToRValue(RValue* out, json_object* object)
{
    *out = RValue_MakeUndefined();
    switch (json_object_get_type(object)) {
    case json_type_boolean:
        *out = RValue_MakeBool(json_object_get_boolean(object) != 0);
        break;
    case json_type_double:
    case json_type_int:
        *out = RValue_MakeReal(json_object_get_double(object));
        break;
    case json_type_string:
        RValue_InitString(out, json_object_get_string(object));
        break;
    case json_type_array: {
        RValue_SetNewArray(out, GC_GetContextOrGlobal());
        const size_t length = json_object_array_length(object);
        for (size_t i = 0; i < length; ++i) {
            RValue element = RValue_MakeUndefined();
            JSON_ObjectToRValue(&element, json_object_array_get_idx(object, i));
            RefArray_EnsureIndex(out->arr, &element, nullptr, static_cast<int32_t>(i));
            RValue_Free(&element);
        }
        break;
    }
    case json_type_object: {
        KVObjectBase* target = Struct_Create(out);
        json_object_object_foreach(object, name, member)
        {
            RValue value = RValue_MakeUndefined();
            JSON_ObjectToRValue(&value, member);
            target->AddValueById(Code_Variable_FindOrAdd(target, name), &value);
            RValue_Free(&value);
        }
        break;
    }
    default:
        break;
    }
}
