// Script values as JSON trees and JSON trees as script values, with the stringify and parse filters.
#include "Files/IO/Json/JsonConvert.h"

#include "Files/Code/Script.h"
#include "Files/DS/DsMutex.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Json/StructJson.h"

#include <json-c/json.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// int64 values written as JSON integers; the range is the int32 range less its two end values.
constexpr int64_t kSmallestPlainInteger = -2147483647;
constexpr int64_t kLargestPlainInteger = 2147483646;
// 2^63: doubles at or beyond it (either sign) do not convert back to an int64.
constexpr double kInt64Limit = 9223372036854775808.0;
// JSON integers within this magnitude read as reals, beyond it as int64.
constexpr int64_t kRealIntegerLimit = 2147483647;
// Hexadecimal digits an int64 marker carries at most (64 bits).
constexpr size_t kInt64MarkerMaxDigits = 16;

// What the asset name service gives for an asset without a name.
constexpr const char* kUnnamedAsset = "<undefined>";

// Room for a "%p" text, an int64 marker or a decimal index.
constexpr int kScratchTextBytes = 64;

using OwnedJson = std::unique_ptr<json_object, int (*)(json_object*)>;

// The decimal text of an element index: what filters see as its key.
class IndexKey {
public:
    explicit IndexKey(int64_t index)
    {
        const auto end = std::to_chars(m_text, m_text + sizeof(m_text) - 1, index).ptr;
        *end = '\0';
    }
    const char* Text() const { return m_text; }

private:
    char m_text[24];
};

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
    std::snprintf(text, sizeof(text), "%s%" PRIx64 "%s", JSON_INT64_PREFIX, static_cast<uint64_t>(n),
                  JSON_INT64_SUFFIX);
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
    std::string text(JSON_REF_PREFIX);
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

// The array is held by a reference of its own for the walk, and each element is read as it is
// then: a filter may rewrite or shrink the array while its elements are converted.
json_object* ArrayToJSON(const RValue* value, JsonCallState& call)
{
    RefArray* record = value->arr;
    if (record == nullptr || RecursionGuard_Contains(record)) {
        return nullptr;
    }
    ScopedRValue hold;
    RValue_CopyInit(&hold.value, value);
    RecursionGuardScope guard(record);
    JsonDepthScope depth(call);
    OwnedJson array(json_object_new_array(), &json_object_put);
    for (int32_t i = 0; !call.Stopped() && i < RefArray_Length(record); ++i) {
        ScopedRValue element;
        RValue_CopyInit(&element.value, RefArray_ElementAt(record, i));
        const IndexKey key(i);
        json_object_array_add(array.get(), JSON_RValueToObject(key.Text(), &element.value));
    }
    return array.release();
}

json_object* ObjectToJSON(KVObjectBase* object, JsonCallState& call)
{
    if (object == nullptr || RecursionGuard_Contains(object)) {
        return nullptr;
    }
    RecursionGuardScope guard(object);
    JsonDepthScope depth(call);
    return Struct_ToJSON(object);
}

json_object* ValueToJSON(const RValue* value, JsonCallState& call)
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
        return ArrayToJSON(value, call);
    case KIND_OBJECT:
        return ObjectToJSON(value->obj, call);
    default:
        return nullptr;
    }
}

// "@i64@" + 1 to 16 hexadecimal digits + "$i64$": the int64 of those bits in *out.
bool ReadInt64Marker(const char* text, int64_t* out)
{
    const size_t prefix = std::strlen(JSON_INT64_PREFIX);
    const size_t suffix = std::strlen(JSON_INT64_SUFFIX);
    const size_t length = std::strlen(text);
    if (length <= prefix + suffix || std::strncmp(text, JSON_INT64_PREFIX, prefix) != 0 ||
        std::strcmp(text + length - suffix, JSON_INT64_SUFFIX) != 0) {
        return false;
    }
    const char* digits = text + prefix;
    const size_t count = length - prefix - suffix;
    uint64_t bits = 0;
    const auto read = std::from_chars(digits, digits + count, bits, 16);
    if (count > kInt64MarkerMaxDigits || read.ec != std::errc() || read.ptr != digits + count) {
        return false;
    }
    *out = static_cast<int64_t>(bits);
    return true;
}

void TreeToValue(RValue* out, json_object* tree, JsonCallState& call);

void ArrayToValue(RValue* out, json_object* tree, JsonCallState& call)
{
    JsonDepthScope depth(call);
    RValue_SetNewArray(out, GC_GetContextOrGlobal());
    // The last element first: the array takes its whole length with the first store.
    for (size_t i = json_object_array_length(tree); i-- > 0 && !call.Stopped();) {
        ScopedRValue element;
        const IndexKey key(static_cast<int64_t>(i));
        JSON_ObjectToRValue(&element.value, key.Text(), json_object_array_get_idx(tree, i));
        RefArray_EnsureIndex(out->arr, &element.value, nullptr, static_cast<int32_t>(i));
    }
}

void ObjectToValue(RValue* out, json_object* tree, JsonCallState& call)
{
    JsonDepthScope depth(call);
    KVObjectBase* target = Struct_Create(out);
    target->className = JSON_STRUCT_CLASS_NAME;
    json_object_object_foreach(tree, name, member)
    {
        if (call.Stopped()) {
            return;
        }
        ScopedRValue value;
        JSON_ObjectToRValue(&value.value, name, member);
        target->AddValue(name, &value.value);
    }
}

void TreeToValue(RValue* out, json_object* tree, JsonCallState& call)
{
    switch (json_object_get_type(tree)) {
    case json_type_boolean:
        *out = RValue_MakeBool(json_object_get_boolean(tree) != 0);
        return;
    case json_type_double:
        *out = RValue_MakeReal(json_object_get_double(tree));
        return;
    case json_type_int: {
        const int64_t n = json_object_get_int64(tree);
        *out = n > kRealIntegerLimit || n < -kRealIntegerLimit ? RValue_MakeInt64(n)
                                                                : RValue_MakeReal(static_cast<double>(n));
        return;
    }
    case json_type_string:
        JSON_StringToRValue(json_object_get_string(tree), out, call.keepStrings);
        return;
    case json_type_array:
        ArrayToValue(out, tree, call);
        return;
    case json_type_object:
        ObjectToValue(out, tree, call);
        return;
    default:
        return;
    }
}

}  // namespace

json_object* JSON_RValueToObject(const char* key, const RValue* value)
{
    JsonCallState& call = JsonCall_Current();
    if (call.Stopped()) {
        return nullptr;
    }
    ScopedRValue filtered;
    if (call.HasStringifyFilter()) {
        if (!call.CallFilter(call.stringifyFilter, key, value, &filtered.value)) {
            return nullptr;
        }
        value = &filtered.value;
    }
    // The top of a walk takes the lock for all of it; the levels below run inside.
    if (call.depth == 0) {
        DsMutexGuard lock;
        return ValueToJSON(value, call);
    }
    return ValueToJSON(value, call);
}

void JSON_ObjectToRValue(RValue* out, const char* key, json_object* tree)
{
    *out = RValue_MakeUndefined();
    JsonCallState& call = JsonCall_Current();
    if (call.Stopped()) {
        return;
    }
    TreeToValue(out, tree, call);
    if (call.HasParseFilter() && !call.Stopped()) {
        ScopedRValue answer;
        if (call.CallFilter(call.parseFilter, key, out, &answer.value)) {
            RValue_Assign(out, &answer.value);
        }
    }
}

void JSON_TreeToRValue(RValue* out, json_object* tree)
{
    JsonCallScope plain;
    JSON_ObjectToRValue(out, "", tree);
}

void JSON_StringToRValue(const char* text, RValue* out, bool keepStrings)
{
    if (keepStrings || text[0] != '@') {
        RValue_SetString(out, text);
        return;
    }
    if (std::strncmp(text, JSON_REF_PREFIX, std::strlen(JSON_REF_PREFIX)) == 0) {
        JSON_ParseRefText(out, text);
        return;
    }
    int64_t bits = 0;
    if (std::strcmp(text, JSON_NAN_MARKER) == 0) {
        RValue_SetReal(out, std::numeric_limits<double>::quiet_NaN());
    } else if (std::strcmp(text, JSON_INFINITY_MARKER) == 0) {
        RValue_SetReal(out, std::numeric_limits<double>::infinity());
    } else if (std::strcmp(text, JSON_NEGATIVE_INFINITY_MARKER) == 0) {
        RValue_SetReal(out, -std::numeric_limits<double>::infinity());
    } else if (ReadInt64Marker(text, &bits)) {
        RValue_SetInt64(out, bits);
    } else {
        RValue_SetString(out, text);
    }
}
