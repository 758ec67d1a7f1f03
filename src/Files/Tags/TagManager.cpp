// The tag manager: the tag map (interned texts) and the asset map (tag lists), filled from TAGS.
#include "Files/Tags/TagManager.h"

#include "Files/Code/Script.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/GameData.h"
#include "Platform/CHashMap.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both maps start with this many buckets whenever tags are loaded (they grow as maps do).
constexpr int kTagMapBuckets = 8;
// Result arrays of the look-ups start with room for this many assets and double.
constexpr int32_t kTagResultStart = 256;
// Counts and offsets in the chunk are 4 bytes each.
constexpr uint64_t kTagFieldBytes = 4;
// Asset reference tags are 0x1000000 + asset type.
constexpr uint32_t kAssetRefTagBase = 0x1000000;

using TagMap = CHashMap<const char*, const char*, CHashMapTextKeys>;
using AssetMap = CHashMap<int, TagList, CHashMapIntKeys>;

// Answers for the name hook until another is installed. The type becomes an asset reference tag,
// so type 5 is looked up under 0x1000005.
const char* DefaultAssetName(int32_t index, int32_t type)
{
    return Value_GetAssetName(kAssetRefTagBase + static_cast<uint32_t>(type), index);
}

// Knows scripts only. *type is written only on a hit, so a caller that reads it after a miss must
// set it beforehand.
int32_t DefaultFindByName(const char* name, int32_t* type)
{
    const int32_t id = Script_FindId(name);
    if (id >= 0) {
        *type = kTagAssetTypeScript;
    }
    return id;
}

// One instance serves every function here. In the tag map key and value are the same address, so
// looking up an equal text gives the one address that the tag lists hold. Texts from the chunk
// stay in the image; only those in ownedTexts are freed.
struct TagManagerState {
    std::unique_ptr<TagMap> tags = std::make_unique<TagMap>(kTagMapBuckets);
    std::unique_ptr<AssetMap> assets = std::make_unique<AssetMap>(kTagMapBuckets);
    std::vector<char*> ownedTexts;  // texts added at run time
    TagManagerAssetHooks hooks{&DefaultAssetName, &DefaultFindByName};
};

TagManagerState& State()
{
    static TagManagerState state;
    return state;
}

// TagList has no destructor, so the arrays must be freed before the asset map is replaced, or they
// would leak. The hooks stay as installed.
void FreeLists()
{
    TagManagerState& s = State();
    for (auto& slot : *s.assets) {
        MEMORY_FREE(slot.value.tags);
    }
    for (char* text : s.ownedTexts) {
        MEMORY_FREE(text);
    }
    s.ownedTexts.clear();
    s.tags = std::make_unique<TagMap>(kTagMapBuckets);
    s.assets = std::make_unique<AssetMap>(kTagMapBuckets);
}

// The chunk is refused whole (the reader reported why): no tag of it stays.
bool Refuse()
{
    FreeLists();
    return false;
}

// Compares addresses, not letters: the tag must come from the tag map, as an equal text at another
// address is not found.
bool ListHas(const TagList& list, const char* tag)
{
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.tags[i] == tag) {
            return true;
        }
    }
    return false;
}

bool CarriesAny(const TagList& list, const char* const* tags, int32_t m)
{
    for (int32_t i = 0; i < m; ++i) {
        if (ListHas(list, tags[i])) {
            return true;
        }
    }
    return false;
}

// Without the lower bound, -1 masked to 24 bits would land on the key of index 0xFFFFFF.
bool ValidAsset(int32_t index)
{
    return index >= 0 && index <= kTagAssetIndexLimit;
}

// The text at each of count offsets in the image: false when an offset is absent or its text does
// not end inside the image.
// count tag text references from the offset; a reference 0 names no tag and counts as damage. The
// count must have been checked against the reader's bytes.
bool ReadTexts(DataReader& reader, uint64_t at, uint32_t count, std::vector<const char*>* texts)
{
    texts->assign(count, nullptr);
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        (*texts)[i] = reader.Name(reader.U32(at + kTagFieldBytes * i, "a tag reference"), "a tag text");
        if ((*texts)[i] == nullptr) {
            reader.Fail("a tag text");
        }
    }
    return reader.Ok();
}

// One asset record: key, count k and k text offsets, all inside the image.
bool LoadAssetRecord(DataReader& reader, uint32_t offset)
{
    const uint32_t key = reader.U32(offset, "an asset record");
    const uint32_t k = reader.U32(uint64_t{offset} + kTagFieldBytes, "an asset record");
    // TagList counts in int32_t, so a larger k could not be stored.
    if (k > INT32_MAX) {
        reader.Fail("an asset's tag count");
    }
    const uint64_t textsAt = uint64_t{offset} + 2 * kTagFieldBytes;
    // Must come before ReadTexts, which sizes its vector by k: a damaged count is refused here
    // instead of becoming a huge allocation.
    reader.Records(textsAt, k, kTagFieldBytes, "an asset's tags");
    std::vector<const char*> texts;
    if (!reader.Ok() || !ReadTexts(reader, textsAt, k, &texts)) {
        return false;
    }
    TagManagerState& s = State();
    // A record may name a tag that the chunk's own tag list lacks. Adding it here means the Find
    // below has an entry to return.
    for (const char* text : texts) {
        if (!s.tags->Contains(text)) {
            s.tags->Insert(text, text);
        }
    }
    TagList list{static_cast<int32_t>(k), static_cast<int32_t>(k), nullptr};
    if (k > 0) {
        list.tags = static_cast<const char**>(MEMORY_ALLOC(sizeof(const char*) * k));
        for (uint32_t i = 0; i < k; ++i) {
            // Stores the tag map's address, not the record's own: two copies of a text in the
            // image must become one pointer for ListHas to match them.
            list.tags[i] = *s.tags->Find(texts[i]);
        }
    }
    // When a key comes a second time the later record's list takes over, and the earlier array is
    // freed here because nothing else would do it.
    if (TagList* old = s.assets->Find(static_cast<int>(key))) {
        MEMORY_FREE(old->tags);
    }
    s.assets->Insert(static_cast<int>(key), list);
    return true;
}

// Walks the asset map and appends, for every asset carrying one of the tags, what add gives.
template <class Add>
void ForEachTagged(const char* const* tags, int32_t m, Add add)
{
    // Results follow the map's own order. The add step runs in mid-walk, so a hook called from it
    // must not change the asset map.
    for (auto& slot : *State().assets) {
        if (CarriesAny(slot.value, tags, m)) {
            add(static_cast<uint32_t>(slot.key));
        }
    }
}

// Starts from a null array with capacity 0: the first value makes room for 256, the 257th for 512.
// Growth moves the values as raw bytes, so T must be a plain type.
template <class T>
void Append(T** array, int32_t* count, int32_t* capacity, T value)
{
    if (*count == *capacity) {
        *capacity = *capacity == 0 ? kTagResultStart : *capacity * 2;
        *array = static_cast<T*>(MEMORY_REALLOC(*array, sizeof(T) * static_cast<size_t>(*capacity)));
    }
    (*array)[(*count)++] = value;
}

int32_t KeyIndex(uint32_t key)
{
    return static_cast<int32_t>(key & kTagAssetIndexLimit);
}

// The shift is on a signed value, so the top byte keeps its sign: 0x05000003 gives 5 and
// 0xFF000003 gives -1.
int32_t KeyType(uint32_t key)
{
    return static_cast<int32_t>(key) >> 24;
}

}  // namespace

void TagManager_SetAssetHooks(const TagManagerAssetHooks& hooks)
{
    State().hooks = hooks;
}

const TagManagerAssetHooks& TagManager_GetAssetHooks()
{
    return State().hooks;
}

// Type 5 with index 3 gives 0x05000003. The index is masked, not checked; TagManager_AddTags and
// TagManager_GetAssetTags check it before they call this.
uint32_t TagManager_AssetKey(int32_t index, int32_t type)
{
    return (static_cast<uint32_t>(index) & kTagAssetIndexLimit) | (static_cast<uint32_t>(type) << 24);
}

bool TagManager_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // The old tags go before anything is read, so a payload turned away for its version also
    // leaves both maps empty.
    FreeLists();
    DataReader chunk("TAGS", payload, length);
    const uint32_t version = chunk.U32(0, "the version");
    // Ok() is asked first: a payload too short for a version counts as damaged, not as another
    // version, and ends in Refuse below.
    if (chunk.Ok() && version != kTagsVersion) {
        ReleaseConsole->Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int>(version),
                               static_cast<int>(kTagsVersion));
        return false;
    }
    const uint32_t tagCount = chunk.U32(kTagFieldBytes, "the tag count");
    // Worked out in 64 bits, as a damaged tag count could wrap in 32. With 3 tags the references
    // fill bytes 8 to 19 and the asset list starts at 20.
    const uint64_t assetListAt = 2 * kTagFieldBytes + kTagFieldBytes * uint64_t{tagCount};
    chunk.Records(2 * kTagFieldBytes, tagCount, kTagFieldBytes, "the tag list");
    const DataWords assets = chunk.List(assetListAt, "the asset list");
    std::vector<const char*> texts;
    if (!chunk.Ok() || !ReadTexts(chunk, 2 * kTagFieldBytes, tagCount, &texts)) {
        return Refuse();
    }
    for (const char* text : texts) {
        // The texts are not copied: the map points into the image, which must outlive these
        // entries.
        State().tags->Insert(text, text);
    }
    DataReader reader("TAGS");
    for (uint32_t i = 0; i < assets.count; ++i) {
        reader.SetRecord("asset", i);
        if (!LoadAssetRecord(reader, assets[i])) {
            return Refuse();
        }
    }
    return true;
}

// Null texts are skipped, and m never passes i, so compacting cannot overwrite a text still to be
// read. With only "a" known and no create, {null, "b", "a"} returns 1 with "a" in front; slots
// past the result are left as they were. A repeated text is stored and counted each time.
int32_t TagManager_InternTags(const char** texts, int32_t n, bool create)
{
    TagManagerState& s = State();
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (texts[i] == nullptr) {
            continue;
        }
        const char* const* found = s.tags->Find(texts[i]);
        if (found != nullptr) {
            texts[m++] = *found;
        } else if (create && texts[i][0] != '\0') {
            // The map keeps the pointer it is given, so it gets a copy of its own and not the
            // caller's text; ownedTexts holds that copy until FreeLists.
            const size_t size = std::strlen(texts[i]) + 1;
            char* copy = static_cast<char*>(MEMORY_ALLOC(size));
            std::memcpy(copy, texts[i], size);
            s.ownedTexts.push_back(copy);
            s.tags->Insert(copy, copy);
            texts[m++] = copy;
        }
    }
    return m;
}

bool TagManager_AddTags(int32_t index, int32_t type, const char** texts, int32_t n)
{
    if (!ValidAsset(index)) {
        return false;
    }
    AssetMap& assets = *State().assets;
    const int key = static_cast<int>(TagManager_AssetKey(index, type));
    // The entry is made even if no text proves usable; the asset then has an empty list and the
    // call returns false.
    if (!assets.Contains(key)) {
        assets.Insert(key, TagList{0, 0, nullptr});
    }
    const int32_t m = TagManager_InternTags(texts, n, true);
    TagList& list = *assets.Find(key);
    // Makes room for the worst case, all m tags being new: a full list of 2 with m = 3 grows to 5,
    // even if one is already there and the count ends at 4.
    if (list.count + m > list.capacity) {
        const int32_t capacity = list.count + m;
        auto* grown = static_cast<const char**>(MEMORY_ALLOC(sizeof(const char*) * static_cast<size_t>(capacity)));
        if (list.count > 0) {
            std::memcpy(grown, list.tags, sizeof(const char*) * static_cast<size_t>(list.count));
        }
        MEMORY_FREE(list.tags);
        list.tags = grown;
        list.capacity = capacity;
    }
    const int32_t before = list.count;
    for (int32_t i = 0; i < m; ++i) {
        // Looks at the list as it grows, so a text given twice is added once.
        if (!ListHas(list, texts[i])) {
            list.tags[list.count++] = texts[i];
        }
    }
    return list.count > before;
}

bool TagManager_RemoveTags(int32_t index, int32_t type, const char** texts, int32_t n)
{
    TagList* list = TagManager_GetAssetTags(index, type);
    if (list == nullptr) {
        return false;
    }
    // Interned without create: a text that is no tag yet cannot be on the list, and removing it
    // should not add it to the map.
    const int32_t m = TagManager_InternTags(texts, n, false);
    bool removed = false;
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = 0; j < list->count; ++j) {
            if (list->tags[j] == texts[i]) {
                // The last tag fills the gap, so order is not kept: taking a out of [a, b, c]
                // leaves [c, b].
                list->tags[j] = list->tags[--list->count];
                removed = true;
                break;
            }
        }
    }
    return removed;
}

bool TagManager_ClearTags(int32_t index, int32_t type)
{
    TagList* list = TagManager_GetAssetTags(index, type);
    if (list == nullptr) {
        return false;
    }
    // The array and its capacity stay for a later TagManager_AddTags. The entry stays too, so
    // clearing twice returns true both times.
    list->count = 0;
    return true;
}

// The result points at the map's own entry: TagManager_RemoveTags and TagManager_ClearTags edit
// the stored list through it.
TagList* TagManager_GetAssetTags(int32_t index, int32_t type)
{
    return ValidAsset(index) ? TagManager_FindAsset(TagManager_AssetKey(index, type)) : nullptr;
}

bool TagManager_HasTags(int32_t index, int32_t type, const char** texts, int32_t n, bool all)
{
    const TagList* list = TagManager_GetAssetTags(index, type);
    if (list == nullptr) {
        return false;
    }
    const int32_t m = TagManager_InternTags(texts, n, false);
    if (m == 0) {
        return all;
    }
    if (!all) {
        return CarriesAny(*list, texts, m);
    }
    // A null or unknown text was dropped by interning and cannot be on the list: 3 texts of which
    // 2 are known fail here without a comparison.
    if (m < n) {
        return false;
    }
    for (int32_t i = 0; i < m; ++i) {
        if (!ListHas(*list, texts[i])) {
            return false;
        }
    }
    return true;
}

// Only the array is the caller's to free; the names are the pointers the hook gave. Null with
// *count 0 also comes back when the tags are known but no asset yields a name.
const char** TagManager_GetAssetNames(const char** texts, int32_t n, int32_t* count)
{
    *count = 0;
    const int32_t m = TagManager_InternTags(texts, n, false);
    if (m == 0) {
        return nullptr;
    }
    const char** names = nullptr;
    int32_t capacity = 0;
    const TagManagerAssetHooks& hooks = State().hooks;
    ForEachTagged(texts, m, [&](uint32_t key) {
        const char* name = hooks.getName(KeyIndex(key), KeyType(key));
        if (name != nullptr) {
            Append(&names, count, &capacity, name);
        }
    });
    return names;
}

TagAssetId* TagManager_GetAssetIds(const char** texts, int32_t type, int32_t n, int32_t* count)
{
    *count = 0;
    const int32_t m = TagManager_InternTags(texts, n, false);
    if (m == 0) {
        return nullptr;
    }
    TagAssetId* ids = nullptr;
    int32_t capacity = 0;
    const TagManagerAssetHooks& hooks = State().hooks;
    ForEachTagged(texts, m, [&](uint32_t key) {
        if (type != -1 && KeyType(key) != type) {
            return;
        }
        const int32_t ownType = KeyType(key);
        int32_t id = KeyIndex(key);
        if (ownType == kTagAssetTypeScript) {
            // A script's id comes from looking up its name, so it can differ from the index in the
            // key. The type found is not used: the entry keeps the type of its key.
            int32_t foundType = ownType;
            id = hooks.findByName(Script_GetName(id), &foundType);
        }
        Append(&ids, count, &capacity, TagAssetId{id, ownType});
    });
    return ids;
}

// Takes a finished key and checks no index; TagManager_GetAssetTags is the checked way in.
TagList* TagManager_FindAsset(uint32_t key)
{
    return State().assets->Find(static_cast<int>(key));
}

const char* TagManager_FindTag(const char* text)
{
    const char* const* found = State().tags->Find(text);
    return found == nullptr ? nullptr : *found;
}

// List pointers and run-time tag addresses handed out earlier dangle after this.
void TagManager_Reset()
{
    FreeLists();
}
