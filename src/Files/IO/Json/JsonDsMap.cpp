// JSON and the data structures: map and list trees both ways, the map text calls and json_decode's map.
#include "Files/IO/Json/JsonDsMap.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsValue.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonConvert.h"
#include "Files/IO/Json/JsonText.h"
#include "Platform/MemoryManager.h"

namespace {

// Integers within this magnitude read as reals; beyond it as int64.
constexpr int64_t kRealIntegerLimit = 2147483647;
// The key json_decode stores a value under when the text is not a JSON object.
constexpr const char* kDefaultKey = "default";

using OwnedJson = std::unique_ptr<json_object, int (*)(json_object*)>;

// Copies of values that release themselves, for the keys a map walk takes first.
class KeySnapshot {
public:
    explicit KeySnapshot(const CDS_Map* map)
    {
        m_keys.reserve(static_cast<size_t>(map->Size()));
        map->ForEach([this](const MapEntry& entry) {
            RValue key = RValue_MakeUndefined();
            RValue_CopyInit(&key, &entry.key);
            m_keys.push_back(key);
        });
    }
    ~KeySnapshot()
    {
        for (RValue& key : m_keys) {
            RValue_Free(&key);
        }
    }
    KeySnapshot(const KeySnapshot&) = delete;
    KeySnapshot& operator=(const KeySnapshot&) = delete;
    const std::vector<RValue>& Keys() const { return m_keys; }

private:
    std::vector<RValue> m_keys;
};

// The map at index when it is still the one with that serial (a filter may destroy it, and a new
// map may take its index and its address).
const CDS_Map* LiveMap(int32_t index, uint64_t serial)
{
    const auto* map = static_cast<const CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
    return map != nullptr && map->Serial() == serial ? map : nullptr;
}

// The name a key gives a JSON member: a string's text, any other key's text form.
std::string MemberName(const RValue& stored)
{
    RValue key = stored;
    key.kind &= KIND_MASK;
    const char* name = key.Kind() == KIND_STRING ? RValue_StringText(&key) : KVGetString(&key, 0);
    return name != nullptr ? name : "";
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

json_object* JSON_DsMapToObject(int32_t mapIndex)
{
    const auto* map = static_cast<const CDS_Map*>(DS_Table(DS_KIND_MAP).Get(mapIndex));
    if (map == nullptr) {
        return nullptr;
    }
    const uint64_t serial = map->Serial();
    const KeySnapshot snapshot(map);
    JsonCallState& call = JsonCall_Current();
    OwnedJson object(json_object_new_object(), &json_object_put);
    for (const RValue& key : snapshot.Keys()) {
        const CDS_Map* live = LiveMap(mapIndex, serial);
        if (live == nullptr || call.Stopped()) {
            break;
        }
        const MapEntry* entry = live->Find(&key);
        if (entry == nullptr) {
            continue;
        }
        ScopedRValue value;
        RValue_CopyInit(&value.value, &entry->value);
        const std::string name = MemberName(key);
        json_object_object_add(object.get(), name.c_str(), JSON_RValueToObject(name.c_str(), &value.value));
    }
    return object.release();
}

json_object* JSON_DsListToArray(int32_t listIndex)
{
    const void* list = DS_Table(DS_KIND_LIST).Get(listIndex);
    if (list == nullptr) {
        return nullptr;
    }
    JsonCallState& call = JsonCall_Current();
    OwnedJson array(json_object_new_array(), &json_object_put);
    for (int32_t i = 0; !call.Stopped(); ++i) {
        const auto* live = static_cast<const CDS_List*>(DS_Table(DS_KIND_LIST).Get(listIndex));
        if (live != list || i >= live->Size()) {
            break;
        }
        ScopedRValue value;
        RValue_CopyInit(&value.value, live->GetValue(i));
        const std::string key = std::to_string(i);
        json_object_array_add(array.get(), JSON_RValueToObject(key.c_str(), &value.value));
    }
    return array.release();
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
    JsonDepthScope depth(JsonCall_Current());
    *out = isMap ? JSON_DsMapToObject(index) : JSON_DsListToArray(index);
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
        JSON_StringToRValue(json_object_get_string(value), out, false);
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

JsonEncodeOutcome JSON_EncodeDsMapText(int32_t mapIndex, bool pretty, std::string* text)
{
    JsonCallScope plain;
    DsMutexGuard lock;
    if (DS_Table(DS_KIND_MAP).Get(mapIndex) == nullptr) {
        return JsonEncodeOutcome::kNoMap;
    }
    OwnedJson object(nullptr, &json_object_put);
    {
        // The map itself is the first level of nesting.
        JsonDepthScope depth(JsonCall_Current());
        object.reset(JSON_DsMapToObject(mapIndex));
    }
    if (plain.State().tooDeep) {
        return JsonEncodeOutcome::kTooDeep;
    }
    *text = JSON_WriteTree(object.get(), pretty);
    return JsonEncodeOutcome::kWritten;
}

void JSON_EncodeDsMap(int32_t mapIndex, char** text)
{
    std::string written;
    if (JSON_EncodeDsMapText(mapIndex, false, &written) != JsonEncodeOutcome::kWritten) {
        return;
    }
    auto* copy = static_cast<char*>(MEMORY_ALLOC_CLEAR(written.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, written.data(), written.size());
    }
    if (*text != nullptr) {
        MEMORY_FREE(*text);
    }
    *text = copy;
}

int32_t JSON_DecodeToDsMap(const char* text, int32_t mapIndex)
{
    std::string error;
    json_object* parsed = nullptr;
    if (text == nullptr || !JSON_Tokenize(text, kJsonTokenerDepth, false, &parsed, &error) || parsed == nullptr) {
        return -1;
    }
    OwnedJson object(parsed, &json_object_put);
    DsMutexGuard lock;
    if (mapIndex < 0) {
        return JSON_ObjectToDsMap(object.get());
    }
    if (auto* map = static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Get(mapIndex))) {
        JSON_FillDsMap(object.get(), map);
    }
    return -1;
}

int32_t JSON_DecodeToNewDsMap(const char* text)
{
    std::string error;
    json_object* parsed = nullptr;
    const bool ok = JSON_Tokenize(text, kJsonTokenerDepth, false, &parsed, &error);
    OwnedJson tree(parsed, &json_object_put);
    DsMutexGuard lock;
    if (ok && json_object_get_type(tree.get()) == json_type_object) {
        return JSON_ObjectToDsMap(tree.get());
    }
    auto* map = new CDS_Map();
    const int32_t index = DS_NewMapIndex(map);
    ScopedRValue key;
    RValue_SetString(&key.value, kDefaultKey);
    ScopedRValue value;
    if (ok) {
        JsonToStored(tree.get(), &value.value);
    } else {
        RValue_SetString(&value.value, text);
    }
    map->Add(&key.value, &value.value);
    return index;
}
