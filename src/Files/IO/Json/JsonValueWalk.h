// JsonValueWalk: the one walk from script values to JSON, handing what it meets to a sink (a json-c tree or JSON text).
#pragma once

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsValue.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonConvert.h"

// What a walk hands its sink, in document order:
//   Null(), Bool(b), Int(n), Double(d), String(text, length)  a value
//   BeginArray(), Element() before each element's value, EndArray()
//   BeginObject(), Key(name) before each member's value, EndObject()
// A value the walk gives up on (the call stopped) may leave a key or an element without its value:
// the caller then discards what the sink holds.
namespace json_walk {

// int64 values written as JSON integers; the range is the int32 range less its two end values.
constexpr int64_t kSmallestPlainInteger = -2147483647;
constexpr int64_t kLargestPlainInteger = 2147483646;
// 2^63: doubles at or beyond it (either sign) do not convert back to an int64.
constexpr double kInt64Limit = 9223372036854775808.0;
// What the asset name service gives for an asset without a name.
constexpr const char* kUnnamedAsset = "<undefined>";
// Room for a "%p" text, an int64 marker or a decimal index.
constexpr int kScratchTextBytes = 64;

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

// "@ref <type>", then "(<asset name or -1>)" for assets or "(<index>)" for the groups written by number.
inline std::string RefText(const RValue* value)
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
    return text;
}

// The name a ds_map key gives a JSON member: a string's text, any other key's text form.
inline std::string MemberName(const RValue& stored)
{
    RValue key = stored;
    key.kind &= KIND_MASK;
    const char* name = key.Kind() == KIND_STRING ? RValue_StringText(&key) : KVGetString(&key, 0);
    return name != nullptr ? name : "";
}

inline bool IsStructMember(int32_t id, const RValue* value)
{
    if (value->Kind() == KIND_UNSET || id == CODE_STATIC_INIT_MARKER_ID) {
        return false;
    }
    return value->Kind() != KIND_OBJECT || value->obj == nullptr || value->obj->kind != OBJECT_KIND_METHOD;
}

// The map at index when it is still the one with that serial (a filter may destroy it, and a new
// map may take its index and its address).
inline const CDS_Map* LiveMap(int32_t index, uint64_t serial)
{
    const auto* map = static_cast<const CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
    return map != nullptr && map->Serial() == serial ? map : nullptr;
}

// Copies of the keys of a map as they are when its walk starts; released with the snapshot.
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

}  // namespace json_walk

template <typename Sink>
class JsonValueWalk {
public:
    JsonValueWalk(JsonCallState& call, Sink& sink) : m_call(call), m_sink(sink) {}

    // One value under key: the stringify filter's answer in its place when one is set; then, under
    // "DsMutex" (taken by the top of the walk for all of it), the value by its kind.
    void Value(const char* key, const RValue* value)
    {
        if (m_call.Stopped()) {
            return;
        }
        ScopedRValue filtered;
        if (m_call.HasStringifyFilter()) {
            if (!m_call.CallFilter(m_call.stringifyFilter, key, value, &filtered.value)) {
                return;
            }
            value = &filtered.value;
        }
        if (m_call.depth == 0) {
            DsMutexGuard lock;
            ByKind(value);
        } else {
            ByKind(value);
        }
    }

    // A struct's members, then those of its prototypes (a name once, the nearest first): every set
    // variable that is not a method or the static-initialisation marker, read through property
    // getters. With a filter the names are taken first and each value looked up again, so the
    // filter may add or delete members under the walk.
    void Struct(KVObjectBase* object)
    {
        if (object == nullptr || RecursionGuard_Contains(object)) {
            m_sink.Null();
            return;
        }
        RecursionGuardScope guard(object);
        JsonDepthScope depth(m_call);
        m_sink.BeginObject();
        int32_t links = 0;
        for (KVObjectBase* holder = object; holder != nullptr && links < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
             holder = holder->prototype, ++links) {
            if (holder->variables != nullptr) {
                HolderMembers(object, holder);
            }
        }
        m_sink.EndObject();
    }

    // The map at index as an object: its keys first, each value looked up again as the walk reaches
    // it; a map destroyed under the walk ends it. A name met again (two keys with one text form)
    // keeps its first value.
    void Map(int32_t index)
    {
        const auto* map = static_cast<const CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
        if (map == nullptr) {
            m_sink.Null();
            return;
        }
        const uint64_t serial = map->Serial();
        const json_walk::KeySnapshot snapshot(map);
        std::unordered_set<std::string> names;
        m_sink.BeginObject();
        for (const RValue& key : snapshot.Keys()) {
            const CDS_Map* live = json_walk::LiveMap(index, serial);
            if (live == nullptr || m_call.Stopped()) {
                break;
            }
            const MapEntry* entry = live->Find(&key);
            std::string name = json_walk::MemberName(key);
            if (entry == nullptr || !names.insert(name).second) {
                continue;
            }
            ScopedRValue value;
            RValue_CopyInit(&value.value, &entry->value);
            m_sink.Key(name.c_str());
            Value(name.c_str(), &value.value);
        }
        m_sink.EndObject();
    }

    // The list at index as an array, each value read as the list is when the walk reaches it; a list
    // destroyed under the walk ends it.
    void List(int32_t index)
    {
        const void* list = DS_Table(DS_KIND_LIST).Get(index);
        if (list == nullptr) {
            m_sink.Null();
            return;
        }
        m_sink.BeginArray();
        for (int32_t i = 0; !m_call.Stopped(); ++i) {
            const auto* live = static_cast<const CDS_List*>(DS_Table(DS_KIND_LIST).Get(index));
            if (live != list || i >= live->Size()) {
                break;
            }
            ScopedRValue value;
            RValue_CopyInit(&value.value, live->GetValue(i));
            const json_walk::IndexKey key(i);
            m_sink.Element();
            Value(key.Text(), &value.value);
        }
        m_sink.EndArray();
    }

private:
    void ByKind(const RValue* value)
    {
        if ((value->kind & (DS_MARK_LIST | DS_MARK_MAP)) != 0) {
            Marked(value);
            return;
        }
        switch (value->Kind()) {
        case KIND_INT32:
            m_sink.Int(value->i32);
            return;
        case KIND_INT64:
            Int64(value->i64);
            return;
        case KIND_REF: {
            const std::string text = json_walk::RefText(value);
            m_sink.String(text.data(), text.size());
            return;
        }
        case KIND_BOOL:
            m_sink.Bool(value->real != 0.0);
            return;
        case KIND_NUMBER:
            Real(value->real);
            return;
        case KIND_PTR:
            Pointer(value->ptr);
            return;
        case KIND_STRING: {
            const char* text = RValue_StringText(value);
            m_sink.String(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
            return;
        }
        case KIND_ARRAY:
            Array(value);
            return;
        case KIND_OBJECT:
            Struct(value->obj);
            return;
        default:
            m_sink.Null();
            return;
        }
    }

    void Int64(int64_t n)
    {
        if (n >= json_walk::kSmallestPlainInteger && n <= json_walk::kLargestPlainInteger) {
            m_sink.Int(n);
            return;
        }
        const auto d = static_cast<double>(n);
        if (d > -json_walk::kInt64Limit && d < json_walk::kInt64Limit && static_cast<int64_t>(d) == n) {
            m_sink.Double(d);
            return;
        }
        char text[json_walk::kScratchTextBytes];
        const int length = std::snprintf(text, sizeof(text), "%s%" PRIx64 "%s", JSON_INT64_PREFIX,
                                         static_cast<uint64_t>(n), JSON_INT64_SUFFIX);
        m_sink.String(text, static_cast<size_t>(length));
    }

    void Real(double d)
    {
        const char* marker = std::isnan(d)   ? JSON_NAN_MARKER
                             : std::isinf(d) ? (d > 0 ? JSON_INFINITY_MARKER : JSON_NEGATIVE_INFINITY_MARKER)
                                             : nullptr;
        if (marker != nullptr) {
            m_sink.String(marker, std::strlen(marker));
        } else {
            m_sink.Double(d);
        }
    }

    void Pointer(void* pointer)
    {
        if (pointer == nullptr) {
            m_sink.Null();
            return;
        }
        char text[json_walk::kScratchTextBytes];
        const int length = std::snprintf(text, sizeof(text), "%p", pointer);
        m_sink.String(text, static_cast<size_t>(length));
    }

    // The array is held by a reference of its own for the walk, and each element is read as it is
    // then: a filter may rewrite or shrink the array while its elements are converted.
    void Array(const RValue* value)
    {
        RefArray* record = value->arr;
        if (record == nullptr || RecursionGuard_Contains(record)) {
            m_sink.Null();
            return;
        }
        ScopedRValue hold;
        RValue_CopyInit(&hold.value, value);
        RecursionGuardScope guard(record);
        JsonDepthScope depth(m_call);
        m_sink.BeginArray();
        for (int32_t i = 0; !m_call.Stopped() && i < RefArray_Length(record); ++i) {
            m_sink.Element();
            if (!m_call.HasStringifyFilter()) {
                // No script runs under the walk: the element is read where it is.
                Value("", RefArray_ElementAt(record, i));
                continue;
            }
            ScopedRValue element;
            RValue_CopyInit(&element.value, RefArray_ElementAt(record, i));
            const json_walk::IndexKey key(i);
            Value(key.Text(), &element.value);
        }
        m_sink.EndArray();
    }

    // The structure a nested-map or nested-list mark names; null for a missing one or one already
    // being converted.
    void Marked(const RValue* value)
    {
        int32_t index = -1;
        if (!DS_MarkIndex(value, &index)) {
            m_sink.Null();
            return;
        }
        DsMutexGuard lock;
        const bool isMap = (value->kind & DS_MARK_MAP) != 0;
        const void* nested = DS_Table(isMap ? DS_KIND_MAP : DS_KIND_LIST).Get(index);
        if (nested == nullptr || RecursionGuard_Contains(nested)) {
            m_sink.Null();
            return;
        }
        RecursionGuardScope guard(nested);
        JsonDepthScope depth(m_call);
        if (isMap) {
            Map(index);
        } else {
            List(index);
        }
    }

    // Whether a holder nearer than this one along object's chain has a member of that id: its name
    // was written already.
    static bool ShadowedBefore(KVObjectBase* object, KVObjectBase* holder, int32_t id)
    {
        for (KVObjectBase* nearer = object; nearer != nullptr && nearer != holder; nearer = nearer->prototype) {
            const RValue* variable = nearer->variables != nullptr ? nearer->FindVar(id) : nullptr;
            if (variable != nullptr && json_walk::IsStructMember(id, variable)) {
                return true;
            }
        }
        return false;
    }

    // One member: skipped when it is no member or a nearer holder's member of the name was written.
    // Without a filter no script runs under the walk, so the name and a plain value are read where
    // they are; otherwise both are copied first (a filter that names new variables may move the
    // table the name lives in).
    void Member(KVObjectBase* object, KVObjectBase* holder, int32_t id, const RValue* variable)
    {
        if (!json_walk::IsStructMember(id, variable) || (holder != object && ShadowedBefore(object, holder, id))) {
            return;
        }
        if (!m_call.HasStringifyFilter() && !RValue_IsProperty(variable)) {
            const char* name = Code_Variable_GetName(holder, id);
            m_sink.Key(name);
            Value(name, variable);
            return;
        }
        const std::string name = Code_Variable_GetName(holder, id);
        ScopedRValue read;
        RValue_GetWithProperty(&read.value, variable, object, ARRAY_NO_INDEX);
        m_sink.Key(name.c_str());
        Value(name.c_str(), &read.value);
    }

    void HolderMembers(KVObjectBase* object, KVObjectBase* holder)
    {
        if (!m_call.HasStringifyFilter()) {
            for (auto& entry : *holder->variables) {
                Member(object, holder, entry.key, entry.value);
            }
            return;
        }
        // A filter may add or delete members: the ids as they are now, on a stack shared by the
        // levels of the walk, each looked up again when its turn comes.
        const size_t first = m_ids.size();
        for (auto& entry : *holder->variables) {
            m_ids.push_back(entry.key);
        }
        const size_t last = m_ids.size();
        for (size_t k = first; k < last && !m_call.Stopped(); ++k) {
            const RValue* variable = holder->variables != nullptr ? holder->FindVar(m_ids[k]) : nullptr;
            if (variable != nullptr) {
                Member(object, holder, m_ids[k], variable);
            }
        }
        m_ids.resize(first);
    }

    JsonCallState& m_call;
    Sink& m_sink;
    std::vector<int32_t> m_ids;
};
