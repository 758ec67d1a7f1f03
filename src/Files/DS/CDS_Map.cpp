// CDS_Map: adding, setting, replacing, walking, clearing with nested destruction, copies and the text form.
#include "Files/DS/CDS_Map.h"

#include <atomic>

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsText.h"
#include "Files/DS/DsValue.h"
#include "Platform/MemoryManager.h"

namespace {

// Text record version of a map.
constexpr int32_t kMapVersionBase = 400;
// Key kinds Set accepts: number, string, array, ptr, undefined, object, int32, int64, bool, ref.
constexpr uint32_t kKeyKinds = 0xA4EF;
// A legacy map text has ':' as its second character.
constexpr char kLegacySeparator = ':';
// Flag-digit bits of a legacy entry: the key is a string, the value is a string.
constexpr int kLegacyKeyString = 1;
// A digit '3' sets both bits, making key and value strings; '0' makes both numbers.
constexpr int kLegacyValueString = 2;

// An unusable count falls back to the default and is not clamped: one above the maximum gets
// kDefaultBuckets.
int32_t UsableBuckets(int32_t count)
{
    return count >= 1 && count <= CDS_Map::kMaxBuckets ? count : CDS_Map::kDefaultBuckets;
}

// Decodes one field and moves the cursor past it. out is initialised without releasing anything,
// so it must not own a value yet.
void ReadLegacyField(const char** cursor, bool isString, RValue* out)
{
    if (isString) {
        char* text = DS_LegacyHexToText(cursor);
        RValue_InitString(out, text != nullptr ? text : "");
        if (text != nullptr) {
            MEMORY_FREE(text);
        }
        return;
    }
    *out = RValue_MakeReal(DS_LegacyHexToDouble(cursor));
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(UsableBuckets(bucketCount))
{
    // Maps are made on workers too (asynchronous events): the counter is shared.
    static std::atomic<uint64_t> s_made{0};
    // Counts before assigning, so the first map gets serial 1.
    m_serial = ++s_made;
}

CDS_Map::~CDS_Map()
{
    Clear();
}

// Writes key and value into a node the caller has found or inserted under this key's hash. Both go
// to ForStore because both are written while the scope is open.
void CDS_Map::Store(DsMapHash::Node* node, const RValue* key, const RValue* value)
{
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_MAP, this, key, value));
    RValue_Set(&node->entry.key, key);
    RValue_Set(&node->entry.value, value);
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = DS_HashValue(key);
    // A key already present keeps its old value and the call returns false. The hash is computed
    // once for both lookup and insertion.
    if (m_hash.Find(key, hash) != nullptr) {
        return false;
    }
    Store(m_hash.Insert(hash), key, value);
    return true;
}

bool CDS_Map::AddNamedValue(const char* key, double number, const char* text)
{
    ScopedRValue keyValue;
    RValue_SetString(&keyValue.value, key);
    ScopedRValue value;
    // A non-null text wins and number is then ignored.
    if (text != nullptr) {
        RValue_SetString(&value.value, text);
    } else {
        value.value = RValue_MakeReal(number);
    }
    return Add(&keyValue.value, &value.value);
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    // The range test comes first because shifting by 32 or more is undefined. Bit 4 of the mask is
    // clear, so kind 4 is refused, while kind 5 passes.
    if (key->Kind() > KIND_REF || ((1u << key->Kind()) & kKeyKinds) == 0) {
        VM_Error("Illegal key type for ds_map");
        return;
    }
    const uint32_t hash = DS_HashValue(key);
    DsMapHash::Node* node = m_hash.Find(key, hash);
    if (node == nullptr) {
        if (out != nullptr) {
            // For a new key out receives the new value, since there is no earlier one; for an
            // existing key it receives the old one.
            RValue_Set(out, value);
        }
        Store(m_hash.Insert(hash), key, value);
        return;
    }
    if (out != nullptr) {
        RValue_Set(out, &node->entry.value);
    }
    Store(node, key, value);
}

// Returns true only if the key was there. A missing key is added all the same, and an existing
// entry keeps its own key object, whereas Set rewrites the key too.
bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    DsMapHash::Node* node = m_hash.Find(key, DS_HashValue(key));
    if (node == nullptr) {
        Add(key, value);
        return false;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_MAP, this, value));
    RValue_Set(&node->entry.value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    DsMapHash::Node* node = m_hash.Find(key, DS_HashValue(key));
    if (node != nullptr) {
        m_hash.Remove(node);
    }
}

// Returns a pointer to the map's own entry, not a copy, so writes through it change the map.
MapEntry* CDS_Map::Find(const RValue* key) const
{
    DsMapHash::Node* node = m_hash.Find(key, DS_HashValue(key));
    return node != nullptr ? &node->entry : nullptr;
}

RValue* CDS_Map::FindText(const char* key) const
{
    ScopedRValue keyValue;
    RValue_SetString(&keyValue.value, key);
    MapEntry* entry = Find(&keyValue.value);
    // The temporary key is released on return; the result stays usable because it points into the
    // map's entry.
    return entry != nullptr ? &entry->value : nullptr;
}

RValue* CDS_Map::FindFirst() const
{
    DsMapHash::Node* node = m_hash.First();
    return node != nullptr ? &node->entry.key : nullptr;
}

RValue* CDS_Map::FindLast() const
{
    DsMapHash::Node* node = m_hash.Last();
    return node != nullptr ? &node->entry.key : nullptr;
}

// Looks the key up again at each step. Null means either that the key was last or that it is not
// in the map, so removing the current key during a walk loses the place.
RValue* CDS_Map::FindNext(const RValue* key) const
{
    DsMapHash::Node* node = m_hash.Find(key, DS_HashValue(key));
    DsMapHash::Node* next = node != nullptr ? m_hash.Next(node) : nullptr;
    return next != nullptr ? &next->entry.key : nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key) const
{
    DsMapHash::Node* node = m_hash.Find(key, DS_HashValue(key));
    DsMapHash::Node* previous = node != nullptr ? m_hash.Previous(node) : nullptr;
    return previous != nullptr ? &previous->entry.key : nullptr;
}

void CDS_Map::Clear()
{
    DsMutexGuard lock;
    // The lock is already held here, so only one thread can find the flag unset; a nested call
    // that comes back to this map returns at once.
    if (m_clearing) {
        return;
    }
    m_clearing = true;
    ForEach([](MapEntry& entry) { DS_DestroyMarked(&entry.value); });
    // Entries go only after their marked structures are destroyed, since the loop reads the marks
    // from them.
    m_hash.Clear();
    DS_GCProxy::Detach(m_proxy);
    m_clearing = false;
}

// Skips the search for an existing key, so equal keys can end up in the map twice. Use Add where
// keys must stay unique.
void CDS_Map::AppendRaw(const RValue* key, const RValue* value)
{
    Store(m_hash.Insert(DS_HashValue(key)), key, value);
}

void CDS_Map::Assign(const CDS_Map* source)
{
    // A null source leaves this map as it is, whereas CDS_List::Assign clears the list.
    if (source == this || source == nullptr) {
        return;
    }
    m_hash.Clear();
    DS_GCProxy::Detach(m_proxy);
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_MAP, this, source->m_proxy));
    source->ForEach([this](const MapEntry& entry) {
        // Inserts without a lookup, so repeated keys in the source are carried over as they are.
        DsMapHash::Node* node = m_hash.Insert(DS_HashValue(&entry.key));
        RValue_Set(&node->entry.key, &entry.key);
        RValue_Set(&node->entry.value, &entry.value);
    });
}

void CDS_Map::WriteText(char** text) const
{
    DsTextWriter writer(kMapVersionBase);
    // The count comes first, then key and value in turn; ReadText relies on this order.
    writer.Stream().WriteInt32(Size());
    ForEach([&writer](const MapEntry& entry) {
        WriteValue(&writer.Stream(), &entry.key);
        WriteValue(&writer.Stream(), &entry.value);
    });
    *text = writer.Finish();
}

bool CDS_Map::ReadText(const char* text)
{
    // Runs before any check, so even refused text leaves the map empty.
    Clear();
    // Tested left to right, so text[1] is read only when text[0] is not the terminator.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') {
        return false;
    }
    if (text[1] == kLegacySeparator) {
        ReadLegacy(text);
        return true;
    }
    DsTextReader reader(text, kMapVersionBase, false);
    int32_t count = 0;
    // Each entry takes two values, hence the 2 where a list passes 1.
    if (!reader.VersionAccepted() || !reader.ReadCount(2, &count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ScopedRValue key;
        ScopedRValue value;
        if (!reader.Read(&key.value) || !reader.Read(&value.value)) {
            return false;
        }
        // If a key is repeated in the text, the first entry stays. Entries read before a failure
        // also remain.
        Add(&key.value, &value.value);
    }
    return true;
}

void CDS_Map::ReadLegacy(const char* text)
{
    GCContextScope scope(m_proxy);
    const char* cursor = text;
    // Requires two characters, so skipping the flag digit and its separator cannot pass the
    // terminator.
    while (*cursor != '\0' && cursor[1] != '\0') {
        const int flags = *cursor - '0';
        cursor += 2;
        ScopedRValue key;
        ScopedRValue value;
        ReadLegacyField(&cursor, (flags & kLegacyKeyString) != 0, &key.value);
        // Skips the separator between key and value, unless the text ends after the key.
        if (*cursor != '\0') {
            ++cursor;
        }
        ReadLegacyField(&cursor, (flags & kLegacyValueString) != 0, &value.value);
        AppendRaw(&key.value, &value.value);
        // A single character left over after the value cannot start another entry, so a trailing
        // separator ends the loop.
        if (*cursor == '\0' || cursor[1] == '\0') {
            break;
        }
        ++cursor;
    }
}

// Keys are marked as well as values, since a key may itself be an array or object.
void CDS_Map::MarkValues() const
{
    ForEach([](const MapEntry& entry) {
        GC_MarkRValue(&entry.key);
        GC_MarkRValue(&entry.value);
    });
}
