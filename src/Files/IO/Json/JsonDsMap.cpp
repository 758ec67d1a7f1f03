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
#include "Files/IO/Json/JsonTextSink.h"
#include "Files/IO/Json/JsonTreeSink.h"
#include "Files/IO/Json/JsonValueWalk.h"
#include "Platform/MemoryManager.h"

namespace {

// Integers within this magnitude read as reals; beyond it as int64.
constexpr int64_t kRealIntegerLimit = 2147483647;
// The key json_decode stores a value under when the text is not a JSON object.
constexpr const char* kDefaultKey = "default";

using OwnedJson = std::unique_ptr<json_object, int (*)(json_object*)>;
// Stores one JSON member or element: nested objects and arrays become marked structure indexes.
void JsonToStored(json_object* value, RValue* out)
{
    switch (json_object_get_type(value)) {
    case json_type_object:
        *out = RValue_MakeReal(JSON_ObjectToDsMap(value));
        // The mark goes on after the assignment, which sets the whole value. It tells a nested map
        // from a plain number: map index 3 is stored as the real 3 plus the mark, and
        // JsonValueWalk tests the marks before the kind.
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

// Runs in the settings of the call in progress, so a stringify filter set there applies. A walk
// that stops early still hands back the tree built so far, so the caller has to look at the call
// state.
json_object* JSON_DsMapToObject(int32_t mapIndex)
{
    JsonTreeSink sink;
    // Map looks the index up without locking, so the mutex has to be held before the walk starts.
    DsMutexGuard lock;
    JsonValueWalk<JsonTreeSink>(JsonCall_Current(), sink).Map(mapIndex);
    return sink.Release();
}

json_object* JSON_DsListToArray(int32_t listIndex)
{
    JsonTreeSink sink;
    DsMutexGuard lock;
    JsonValueWalk<JsonTreeSink>(JsonCall_Current(), sink).List(listIndex);
    return sink.Release();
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
        // The limit is symmetric: 2147483647 and -2147483647 become reals, while 2147483648 and
        // also -2147483648 become int64.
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
    // Keeps the foreach macro off anything but an object. JSON_DecodeToDsMap relies on this: the
    // text "[1]" parses, yet adds no members.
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

// The argument must be a JSON array, as the type is not tested here; JsonToStored tests it before
// coming this way. A null element still gets its own Add, as undefined.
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
    // Nested objects come back here through JSON_FillDsMap and JsonToStored while the outer lock
    // is held, so one thread must be able to take the mutex again.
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
    // For a missing map the walk would write "null" and the result would count as written, so the
    // index is looked up first.
    if (DS_Table(DS_KIND_MAP).Get(mapIndex) == nullptr) {
        return JsonEncodeOutcome::kNoMap;
    }
    JsonTextSink sink(pretty);
    {
        // The map itself is the first level of nesting.
        JsonDepthScope depth(JsonCall_Current());
        // Map, called directly, does not enter this map in the recursion guard; Marked does that
        // for nested ones. A map holding itself under "a" therefore comes out as {"a":{"a":null}}.
        JsonValueWalk<JsonTextSink>(JsonCall_Current(), sink).Map(mapIndex);
    }
    if (plain.State().tooDeep) {
        return JsonEncodeOutcome::kTooDeep;
    }
    text->swap(sink.Text());
    return JsonEncodeOutcome::kWritten;
}

void JSON_EncodeDsMap(int32_t mapIndex, char** text)
{
    std::string written;
    if (JSON_EncodeDsMapText(mapIndex, false, &written) != JsonEncodeOutcome::kWritten) {
        return;
    }
    // The extra cleared byte is the terminating zero, which the memcpy below does not copy.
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
    // A top-level JSON null parses without error but gives a null tree; it ends here like a parse
    // error.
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
    // Returned whether members were added, the index named no map or the text held no object, so
    // it does not tell these cases apart.
    return -1;
}

// The text must not be null: its length is measured even when parsing fails.
int32_t JSON_DecodeToNewDsMap(const char* text)
{
    std::string error;
    json_object* parsed = nullptr;
    const bool ok = JSON_Tokenize(text, kJsonTokenerDepth, false, &parsed, &error);
    // Released once the maps are filled (on a worker for a large text), however the filling ends.
    struct ReleasedTree {
        json_object* tree;
        size_t textBytes;
        ~ReleasedTree() { JSON_ReleaseTree(tree, textBytes); }
    } owned{parsed, std::strlen(text)};
    // Declared after the tree's owner, so the mutex is released before the tree is freed.
    DsMutexGuard lock;
    if (ok && json_object_get_type(owned.tree) == json_type_object) {
        return JSON_ObjectToDsMap(owned.tree);
    }
    auto* map = new CDS_Map();
    const int32_t index = DS_NewMapIndex(map);
    ScopedRValue key;
    RValue_SetString(&key.value, kDefaultKey);
    ScopedRValue value;
    // For example, [1,2] is stored as a marked list, 7 as a real and null as undefined, while [1,2
    // without its closing bracket does not parse and is kept as that string.
    if (ok) {
        JsonToStored(owned.tree, &value.value);
    } else {
        RValue_SetString(&value.value, text);
    }
    map->Add(&key.value, &value.value);
    return index;
}
