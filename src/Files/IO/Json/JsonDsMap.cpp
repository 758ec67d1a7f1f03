// JSON and the data structures: map and list trees both ways, markers of scalars, the map text calls.
#include "Files/IO/Json/JsonDsMap.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsValue.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Platform/MemoryManager.h"

namespace {

// Integers within this magnitude read as reals; beyond it as int64.
constexpr int64_t kRealIntegerLimit = 2147483647;
constexpr const char* kInt64Prefix = "@i64@";
constexpr const char* kRefPrefix = "@ref ";
constexpr const char* kInt64Suffix = "$i64$";
// An int64 marker is longer than this many bytes.
constexpr size_t kInt64MarkerMinimum = 10;

bool EndsWith(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// A string with the markers of values JSON cannot carry read back.
void StringToRValue(const char* text, RValue* out)
{
    if (std::strncmp(text, kRefPrefix, std::strlen(kRefPrefix)) == 0) {
        JSON_ParseRefText(out, text);
        return;
    }
    if (text[0] == '@') {
        if (std::strcmp(text, JSON_NAN_MARKER) == 0) {
            RValue_SetReal(out, std::numeric_limits<double>::quiet_NaN());
            return;
        }
        if (std::strcmp(text, JSON_INFINITY_MARKER) == 0) {
            RValue_SetReal(out, std::numeric_limits<double>::infinity());
            return;
        }
        if (std::strcmp(text, JSON_NEGATIVE_INFINITY_MARKER) == 0) {
            RValue_SetReal(out, -std::numeric_limits<double>::infinity());
            return;
        }
        uint64_t bits = 0;
        if (std::strncmp(text, kInt64Prefix, std::strlen(kInt64Prefix)) == 0 && std::strlen(text) > kInt64MarkerMinimum &&
            EndsWith(text, kInt64Suffix) && std::sscanf(text + std::strlen(kInt64Prefix), "%" SCNx64, &bits) == 1) {
            RValue_SetInt64(out, static_cast<int64_t>(bits));
            return;
        }
    }
    RValue_SetString(out, text);
}

// Stores one JSON member or element: nested objects and arrays become marked structure indexes.
void JsonToStored(json_object* value, RValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_object:
        *out = RValue_MakeReal(JSON_ObjectToDsMap(value));
        out->kind |= DS_MARK_MAP;
        return;
    case json_type_array:
        *out = RValue_MakeReal(JSON_ArrayToDsList(value));
        out->kind |= DS_MARK_LIST;
        return;
    default:
        JSON_ValueToRValue(value, out);
        return;
    }
}

}  // namespace

json_object* JSON_DsMapToObject(const CDS_Map* map)
{
    json_object* object = json_object_new_object();
    map->ForEach([object](const MapEntry& entry) {
        RValue key = entry.key;
        key.kind &= KIND_MASK;
        const char* name = key.Kind() == KIND_STRING ? RValue_StringText(&key) : KVGetString(&key, 0);
        name = name != nullptr ? name : "";
        json_object_object_add(object, name, JSON_RValueToObject(name, &entry.value));
    });
    return object;
}

json_object* JSON_DsListToArray(const CDS_List* list)
{
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) {
        const std::string key = std::to_string(i);
        json_object_array_add(array, JSON_RValueToObject(key.c_str(), list->GetValue(i)));
    }
    return array;
}

bool JSON_MarkedToObject(const RValue* value, json_object** out)
{
    if ((value->kind & (DS_MARK_LIST | DS_MARK_MAP)) == 0) {
        return false;
    }
    *out = nullptr;
    int32_t index = -1;
    if (!DS_MarkIndex(value, &index)) {
        return true;
    }
    DsMutexGuard lock;
    const bool isMap = (value->kind & DS_MARK_MAP) != 0;
    const void* nested = DS_Table(isMap ? DS_KIND_MAP : DS_KIND_LIST).Get(index);
    if (nested == nullptr || RecursionGuard_Contains(nested)) {
        return true;
    }
    RecursionGuardScope guard(nested);
    *out = isMap ? JSON_DsMapToObject(static_cast<const CDS_Map*>(nested))
                 : JSON_DsListToArray(static_cast<const CDS_List*>(nested));
    return true;
}

void JSON_ValueToRValue(json_object* value, RValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_boolean:
        RValue_SetReal(out, json_object_get_boolean(value) ? 1.0 : 0.0);
        return;
    case json_type_double:
        RValue_SetReal(out, json_object_get_double(value));
        return;
    case json_type_int: {
        const int64_t n = json_object_get_int64(value);
        if (n > kRealIntegerLimit || n < -kRealIntegerLimit) {
            RValue_SetInt64(out, n);
        } else {
            RValue_SetReal(out, static_cast<double>(n));
        }
        return;
    }
    case json_type_string:
        StringToRValue(json_object_get_string(value), out);
        return;
    default:
        RValue_SetUndefined(out);
        return;
    }
}

void JSON_FillDsMap(json_object* object, CDS_Map* map)
{
    if (json_object_get_type(object) != json_type_object) {
        return;
    }
    json_object_object_foreach(object, name, member)
    {
        ScopedRValue key;
        RValue_SetString(&key.value, name);
        ScopedRValue value;
        JsonToStored(member, &value.value);
        map->Add(&key.value, &value.value);
    }
}

void JSON_FillDsList(json_object* array, CDS_List* list)
{
    const size_t length = json_object_array_length(array);
    for (size_t i = 0; i < length; ++i) {
        ScopedRValue value;
        JsonToStored(json_object_array_get_idx(array, i), &value.value);
        list->Add(&value.value);
    }
}

int32_t JSON_ObjectToDsMap(json_object* object)
{
    DsMutexGuard lock;
    auto* map = new CDS_Map();
    const int32_t index = DS_NewMapIndex(map);
    JSON_FillDsMap(object, map);
    return index;
}

int32_t JSON_ArrayToDsList(json_object* array)
{
    DsMutexGuard lock;
    const int32_t index = CreateDsList();
    JSON_FillDsList(array, static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Get(index)));
    return index;
}

void JSON_EncodeDsMap(int32_t mapIndex, char** text)
{
    DsMutexGuard lock;
    const auto* map = static_cast<const CDS_Map*>(DS_Table(DS_KIND_MAP).Get(mapIndex));
    if (map == nullptr) {
        return;
    }
    json_object* object = JSON_DsMapToObject(map);
    const char* written = json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN);
    const size_t length = std::strlen(written);
    auto* copy = static_cast<char*>(MEMORY_ALLOC_CLEAR(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, written, length);
    }
    json_object_put(object);
    if (*text != nullptr) {
        MEMORY_FREE(*text);
    }
    *text = copy;
}

int32_t JSON_DecodeToDsMap(const char* text, int32_t mapIndex)
{
    json_object* object = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (object == nullptr) {
        return -1;
    }
    DsMutexGuard lock;
    int32_t result = -1;
    if (mapIndex < 0) {
        result = JSON_ObjectToDsMap(object);
    } else if (auto* map = static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Get(mapIndex))) {
        JSON_FillDsMap(object, map);
    }
    json_object_put(object);
    return result;
}
