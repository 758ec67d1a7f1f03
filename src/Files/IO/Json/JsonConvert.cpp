// Script values as json-c trees (through the value walk) and json-c trees as script values, with the parse filter.
#include "Files/IO/Json/JsonConvert.h"

#include "Files/Code/Script.h"
#include "Files/DS/DsMutex.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonTreeSink.h"
#include "Files/IO/Json/JsonValueWalk.h"

#include <json-c/json.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// JSON integers within this magnitude read as reals, beyond it as int64.
constexpr int64_t kRealIntegerLimit = 2147483647;
// Hexadecimal digits an int64 marker carries at most (64 bits).
constexpr size_t kInt64MarkerMaxDigits = 16;

using json_walk::IndexKey;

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

// Moves a converted value into a member or element that holds nothing yet, with the write barrier
// the store needs: a new struct or array belongs to nobody else, so it takes the value as it is.
void MoveInto(KVObjectBase* holder, RValue* slot, ScopedRValue* value)
{
    RValue_Free(slot);
    *slot = value->value;
    value->value = RValue_MakeUndefined();
    if (slot->Kind() == KIND_ARRAY && slot->arr != nullptr) {
        GC_WriteBarrier(holder, RefArray_HolderObject(slot->arr));
    } else if (slot->Kind() == KIND_OBJECT && slot->obj != nullptr) {
        GC_WriteBarrier(holder, slot->obj);
    }
}

// The key a member or element is converted with: only a parse filter reads it.
const char* ElementKey(const JsonCallState& call, const IndexKey& key)
{
    return call.HasParseFilter() ? key.Text() : "";
}

// The elements from the last to the first: the array takes its whole length before the first one.
void ArrayToValue(RValue* out, json_object* tree, JsonCallState& call)
{
    JsonDepthScope depth(call);
    RValue_SetNewArray(out, GC_GetContextOrGlobal());
    RefArray* record = out->arr;
    const size_t length = json_object_array_length(tree);
    if (record == nullptr || length == 0 || !RefArray_GrowToInclude(record, static_cast<int32_t>(length - 1))) {
        return;
    }
    for (size_t i = length; i-- > 0 && !call.Stopped();) {
        ScopedRValue element;
        JSON_ObjectToRValue(&element.value, ElementKey(call, IndexKey(static_cast<int64_t>(i))),
                            json_object_array_get_idx(tree, i));
        // The slot is found once the element is made: nothing the conversion runs can reach this array.
        MoveInto(RefArray_HolderObject(record), RefArray_ElementAt(record, static_cast<int32_t>(i)), &element);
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
        MoveInto(target, target->GetOrCreateVarById(Code_Variable_FindOrAdd(target, name)), &value);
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
    JsonTreeSink sink;
    JsonValueWalk<JsonTreeSink>(JsonCall_Current(), sink).Value(key, value);
    return sink.Release();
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
            RValue_Set(out, &answer.value);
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
