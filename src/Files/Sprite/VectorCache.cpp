// The vector-sprite cache: per-shape key maps, entries in key lists and one LRU list, pruning by room and by age.
#include "Files/Sprite/VectorCache.h"

#include <d3d11.h>

#include <algorithm>
#include <cmath>

#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/CHashMap.h"

// A cached mesh, linked into two lists at once: its key's list, searched by VectorCache_Find, and
// the global LRU list, from which entries are freed. An entry may lose its key while it stays in
// the LRU list; it then can't be found, but its bytes count as used until it is freed.
struct VectorCacheEntry {
    float scale = 0.0f;
    ID3D11Buffer* buffer = nullptr;
    int32_t vertexCount = 0;
    // Vertex bytes only; kVectorCacheEntryOverhead is added wherever used is raised or lowered.
    int64_t bytes = 0;
    uint64_t lastUse = 0;
    VectorCacheKey* key = nullptr;
    VectorCacheEntry* keyPrev = nullptr;
    VectorCacheEntry* keyNext = nullptr;
    VectorCacheEntry* lruPrev = nullptr;
    VectorCacheEntry* lruNext = nullptr;
};

// Owned by the shape's key map. The values are repeated here so that an emptied key can remove
// itself from the map, and count may be 0 after a missed lookup.
struct VectorCacheKey {
    VectorShape* shape = nullptr;
    VectorCacheKeyValues values = {};
    VectorCacheEntry* head = nullptr;  // most recently used first
    int32_t count = 0;
};

namespace {

struct KeyPolicy {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(const VectorCacheKeyValues& key) { return VectorCache_KeyHash(key); }
    // Compares field by field, so padding after textured can't make equal keys differ.
    static bool Equal(const VectorCacheKeyValues& a, const VectorCacheKeyValues& b)
    {
        return std::equal(a.multiply, a.multiply + 4, b.multiply) && std::equal(a.add, a.add + 4, b.add) &&
               a.textured == b.textured;
    }
};

// New maps start with room for a few colourings.
constexpr int kKeyMapCapacity = 8;

// Anti-alias scales within this window of an entry's share its fringe.
constexpr float kScaleWindowLow = 0.8f;
// The reciprocal of the low bound: an entry made at scale 2 serves scales from 1.6 to 2.5.
constexpr float kScaleWindowHigh = 1.25f;

struct Lru {
    VectorCacheEntry* head = nullptr;  // least recently used
    VectorCacheEntry* tail = nullptr;
    int32_t count = 0;
};

VectorCacheSettings g_Settings;
Lru g_Lru;
VectorCacheClock g_Clock = nullptr;

// Without a clock the frame stays 0, so each entry counts as recent and pruning that spares recent
// ones frees nothing.
uint64_t Now()
{
    return g_Clock != nullptr ? g_Clock() : 0;
}

// The entry must be in the list: with both links null it is taken for the sole element, and head
// and tail are cleared. The count is left to the caller, since Touch only moves entries.
void LruUnlink(VectorCacheEntry* e)
{
    (e->lruPrev != nullptr ? e->lruPrev->lruNext : g_Lru.head) = e->lruNext;
    (e->lruNext != nullptr ? e->lruNext->lruPrev : g_Lru.tail) = e->lruPrev;
    e->lruPrev = e->lruNext = nullptr;
}

void LruAppend(VectorCacheEntry* e)
{
    e->lruPrev = g_Lru.tail;
    e->lruNext = nullptr;
    (g_Lru.tail != nullptr ? g_Lru.tail->lruNext : g_Lru.head) = e;
    g_Lru.tail = e;
}

// Leaves e->key and the key's count alone, because VectorCache_Find uses this just to reorder;
// VectorCache_RemoveEntry updates both.
void KeyUnlink(VectorCacheEntry* e)
{
    VectorCacheKey* key = e->key;
    (e->keyPrev != nullptr ? e->keyPrev->keyNext : key->head) = e->keyNext;
    if (e->keyNext != nullptr) {
        e->keyNext->keyPrev = e->keyPrev;
    }
    e->keyPrev = e->keyNext = nullptr;
}

void KeyPushFront(VectorCacheKey* key, VectorCacheEntry* e)
{
    e->key = key;
    e->keyPrev = nullptr;
    e->keyNext = key->head;
    if (key->head != nullptr) {
        key->head->keyPrev = e;
    }
    key->head = e;
}

// Moving the entry to the tail together with the new time keeps the LRU list sorted by lastUse,
// which FreeFromHead relies on to stop early.
void Touch(VectorCacheEntry* e)
{
    e->lastUse = Now();
    LruUnlink(e);
    LruAppend(e);
}

// The entry must already be out of both lists. Release gives up the buffer reference that
// VectorCache_Insert took over.
void FreeEntry(VectorCacheEntry* e)
{
    if (e->buffer != nullptr) {
        VertexBuilder_Flush();  // the batch may still draw from it
        e->buffer->Release();
    }
    delete e;
}

// Unlinks the entry from its key, deleting the key when it empties unless it is keep.
void Detach(VectorCacheEntry* e, VectorCacheKey* keep)
{
    if (e->key != nullptr) {
        VectorCache_RemoveEntry(*e->key->shape, e, e->key != keep);
    }
}

// Frees entries from the LRU head: toFree bytes at most, stopping at an entry used after cut when sparing.
int64_t FreeFromHead(int64_t toFree, VectorCacheKey* keep, bool spareRecent, uint64_t cut, bool hasCut,
                     int64_t maxCount)
{
    // Only the LRU count is adjusted here; the callers subtract the returned bytes from used. The
    // total is tested before each entry, so it can overshoot: asked for 100 with entries charged
    // 80 each, it frees 160.
    int64_t freed = 0, walked = 0;
    while (g_Lru.head != nullptr && freed < toFree && (maxCount < 0 || walked < maxCount)) {
        VectorCacheEntry* e = g_Lru.head;
        // The list is ordered by last use, so everything behind the first recent entry is recent
        // too.
        if (spareRecent && (!hasCut || e->lastUse > cut)) {
            break;
        }
        freed += e->bytes + kVectorCacheEntryOverhead;
        Detach(e, keep);
        LruUnlink(e);
        FreeEntry(e);
        --g_Lru.count;
        ++walked;
    }
    return freed;
}

// Entries used after the result are recent; hasCut false when every entry is (early frames).
uint64_t RecentCut(int64_t ageCut, bool* hasCut)
{
    const uint64_t now = Now();
    *hasCut = now >= kVectorCacheRecentFrames;
    // At frame 100 the cut is 97: an entry used at 97 may go, one used at 98 stays. Before frame 3
    // the unsigned subtraction would wrap, hence hasCut. An older ageCut lowers the cut further.
    uint64_t cut = *hasCut ? now - kVectorCacheRecentFrames : 0;
    if (*hasCut && ageCut >= 0 && static_cast<uint64_t>(ageCut) < cut) {
        cut = static_cast<uint64_t>(ageCut);
    }
    return cut;
}

void OnDeviceRelease()
{
    VectorCache_DropAll(false);
}

}  // namespace

// Holds pointers, so a key keeps its address, which its entries store, when the map moves its
// slots.
struct VectorCacheKeyMap {
    CHashMap<VectorCacheKeyValues, VectorCacheKey*, KeyPolicy> map{kKeyMapCapacity};
};

VectorCacheSettings& VectorCache_Settings()
{
    return g_Settings;
}

void VectorCache_SetClock(VectorCacheClock clock)
{
    g_Clock = clock;
}

// The casts wrap, so -16 is stored as 65520, and terms that differ by a multiple of 65536 share a
// key.
VectorCacheKeyValues VectorCache_MakeKey(const int32_t multiply[4], const int32_t add[4], bool textured)
{
    VectorCacheKeyValues key = {};
    for (int k = 0; k < 4; ++k) {
        key.multiply[k] = static_cast<uint16_t>(multiply[k]);
        key.add[k] = static_cast<uint16_t>(add[k]);
    }
    key.textured = textured ? 1 : 0;
    return key;
}

uint32_t VectorCache_KeyHash(const VectorCacheKeyValues& key)
{
    const auto pack = [](const uint16_t v[4]) {
        return static_cast<uint64_t>(v[0]) << 48 | static_cast<uint64_t>(v[1]) << 32 |
               static_cast<uint64_t>(v[2]) << 16 | v[3];
    };
    const uint64_t adds = pack(key.add);
    // Rotated by one byte so that equal additive and multiply terms do not cancel out in the XOR.
    uint64_t h = (adds << 8) | (adds >> 56);
    h ^= pack(key.multiply);
    h ^= key.textured;
    // Folds both halves into 31 bits: four multiply terms of 256 with zero adds give 0x02000200,
    // or 0x02000201 when textured.
    return static_cast<uint32_t>((static_cast<uint32_t>(h) + static_cast<uint32_t>(h >> 32)) & 0x7FFFFFFFu);
}

// A miss still leaves the shape with a key map and a key for these values, which
// VectorCache_MakeRoom can protect and VectorCache_Insert fills. Call it before those two.
VectorCacheEntry* VectorCache_Find(VectorShape& shape, const VectorCacheKeyValues& values, float scale)
{
    if (shape.keyMap == nullptr) {
        shape.keyMap = new VectorCacheKeyMap();
    }
    VectorCacheKey** found = shape.keyMap->map.Find(values);
    if (found == nullptr) {
        auto* key = new VectorCacheKey();
        key->shape = &shape;
        key->values = values;
        shape.keyMap->map.Insert(values, key);
        return nullptr;
    }
    VectorCacheKey* key = *found;
    for (VectorCacheEntry* e = key->head; e != nullptr; e = e->keyNext) {
        // Scale 0 matches only entries made at 0, since both bounds of such an entry are 0.
        if (e->buffer != nullptr && e->scale * kScaleWindowLow <= scale && scale <= e->scale * kScaleWindowHigh) {
            KeyUnlink(e);
            KeyPushFront(key, e);
            Touch(e);
            return e;
        }
    }
    return nullptr;
}

// Nothing is reserved: used grows only in VectorCache_Insert. It also returns false when too much
// of the cache is recent, and what was freed by then stays freed.
bool VectorCache_MakeRoom(VectorShape& shape, const VectorCacheKeyValues& values, int64_t bytes)
{
    const int64_t charge = bytes + kVectorCacheEntryOverhead;
    if (charge > g_Settings.limit) {
        return false;  // could never fit: drawn on the CPU without emptying the cache for nothing
    }
    if (g_Settings.used + charge <= g_Settings.limit) {
        return true;
    }
    // The key about to receive the new entry is passed on, so pruning its last old entry does not
    // delete it.
    VectorCacheKey* const* keep = shape.keyMap != nullptr ? shape.keyMap->map.Find(values) : nullptr;
    return VectorCache_Prune(charge, keep != nullptr ? *keep : nullptr, true, -1, -1);
}

VectorCacheEntry* VectorCache_Insert(VectorShape& shape, const VectorCacheKeyValues& values, float scale,
                                     ID3D11Buffer* buffer, int32_t vertexCount, int64_t bytes)
{
    // The map is made by VectorCache_Find, so a lookup must have come first, and again after
    // VectorCache_ReleaseShape.
    SUPPORT_ASSERT(shape.keyMap != nullptr);
    VectorCacheKey** found = shape.keyMap->map.Find(values);
    if (found == nullptr) {
        auto* key = new VectorCacheKey();
        key->shape = &shape;
        key->values = values;
        shape.keyMap->map.Insert(values, key);
        found = shape.keyMap->map.Find(values);
    }
    // Told at every device release from now on (set again each time: a reset may have cleared it).
    GR_Draw_ListenForDeviceRelease(&OnDeviceRelease);
    auto* e = new VectorCacheEntry();
    e->scale = scale;
    e->buffer = buffer;
    e->vertexCount = vertexCount;
    e->bytes = bytes;
    e->lastUse = Now();
    KeyPushFront(*found, e);
    ++(*found)->count;
    LruAppend(e);
    ++g_Lru.count;
    g_Settings.used += bytes + kVectorCacheEntryOverhead;
    g_Settings.maxUsed = std::max(g_Settings.maxUsed, g_Settings.used);
    return e;
}

ID3D11Buffer* VectorCache_EntryBuffer(const VectorCacheEntry* entry)
{
    return entry->buffer;
}

int32_t VectorCache_EntryVertexCount(const VectorCacheEntry* entry)
{
    return entry->vertexCount;
}

bool VectorCache_Prune(int64_t needed, VectorCacheKey* keep, bool spareRecent, int64_t ageCut, int64_t maxCount)
{
    // Only what the free room lacks: with limit 1000 and used 900, needing 150 frees 50. A
    // negative needed asks for the whole limit, which comes to everything used.
    const int64_t toFree = (needed < 0 ? g_Settings.limit : needed) - (g_Settings.limit - g_Settings.used);
    if (toFree <= 0) {
        return true;
    }
    bool hasCut = false;
    const uint64_t cut = RecentCut(ageCut, &hasCut);
    const int64_t freed = FreeFromHead(toFree, keep, spareRecent, cut, hasCut, maxCount);
    g_Settings.used -= freed;
    return freed >= toFree;
}

bool VectorCache_RemoveEntry(VectorShape& shape, VectorCacheEntry* entry, bool removeKeyWhenEmpty)
{
    VectorCacheKey* key = entry->key;
    // Also refuses an entry that was already detached.
    if (key == nullptr || key->shape != &shape) {
        return false;
    }
    KeyUnlink(entry);
    --key->count;
    entry->key = nullptr;
    if (key->count == 0 && removeKeyWhenEmpty) {
        // The map is searched with the key's own values, so the key is deleted only afterwards.
        shape.keyMap->map.Remove(key->values);
        delete key;
    }
    return true;
}

void VectorCache_PruneFrame()
{
    const int64_t u0 = g_Settings.used;
    const int64_t ageCut = static_cast<int64_t>(Now()) - g_Settings.pruneAge;
    const bool byAge = ageCut >= 0;
    if (byAge) {
        const auto share = static_cast<int64_t>(static_cast<double>(g_Settings.limit) * g_Settings.pruneFraction);
        const int64_t step = std::min(std::max<int64_t>(share, 1), u0);
        // Unspent allowance does not pile up beyond one step, but a debt carries over: with a step
        // of 335544, -500000 becomes -164456 and nothing is pruned by age that frame.
        g_Settings.allowance = std::min(g_Settings.allowance + step, step);
    }
    int64_t freedOver = 0;
    // Happens when the limit was lowered while recent entries filled the cache; these go once they
    // are no longer recent.
    if (u0 > g_Settings.limit) {
        bool hasCut = false;
        const uint64_t cut = RecentCut(-1, &hasCut);
        freedOver = FreeFromHead(u0 - g_Settings.limit, nullptr, true, cut, hasCut, -1);
        g_Settings.used -= freedOver;
        g_Settings.maxUsed = g_Settings.used;
    }
    if (byAge) {
        // Bytes freed for being over the limit count against the allowance, so one frame does not
        // pay for both in full.
        g_Settings.allowance -= freedOver;
        if (g_Settings.allowance > 0) {
            const int64_t before = g_Settings.used;
            // Adding the free room cancels the subtraction in VectorCache_Prune: allowance 500,
            // limit 1000 and used 900 ask for 600, and 500 are freed. Overshoot then turns the
            // allowance negative.
            VectorCache_Prune(g_Settings.allowance + (g_Settings.limit - g_Settings.used), nullptr, true, ageCut, -1);
            g_Settings.allowance -= before - g_Settings.used;
        }
    }
}

void VectorCache_SetLimit(int32_t limit)
{
    if (limit != g_Settings.limit) {
        g_Settings.maxUsed = 0;
    }
    if (limit >= g_Settings.limit) {
        g_Settings.limit = limit;
        return;
    }
    const int32_t target = std::max(limit, 0);
    // Must run before the new limit is stored, as the amount is worked out against the old one:
    // limit 1000, used 900 and target 600 ask for 400, which frees 300.
    if (g_Settings.used > target && !VectorCache_Prune(g_Settings.limit - target, nullptr, true, -1, -1)) {
        // What is recent stays until the frame pruning frees it, but can no longer be found.
        int64_t over = g_Settings.used - target;
        // Detaching leaves the LRU links and used unchanged, so the walk can go on and the bytes
        // stay charged.
        for (VectorCacheEntry* e = g_Lru.head; e != nullptr && over > 0; e = e->lruNext) {
            over -= e->bytes + kVectorCacheEntryOverhead;
            Detach(e, nullptr);
        }
    }
    g_Settings.limit = target;
}

int64_t VectorCache_GetOldestEntryAge()
{
    return g_Lru.head == nullptr ? -1 : static_cast<int64_t>(Now() - g_Lru.head->lastUse);
}

// Includes detached entries, as the count drops only when an entry is freed.
int32_t VectorCache_EntryCount()
{
    return g_Lru.count;
}

// Must run before the shape is destroyed, because its keys point back to it and Detach follows
// that pointer.
void VectorCache_ReleaseShape(VectorShape& shape)
{
    if (shape.keyMap == nullptr) {
        return;
    }
    for (auto& slot : shape.keyMap->map) {
        VectorCacheKey* key = slot.value;
        for (VectorCacheEntry* e = key->head; e != nullptr;) {
            VectorCacheEntry* next = e->keyNext;
            // A null key tells Detach to skip the key list when the entry is pruned later.
            e->key = nullptr;
            e->keyPrev = e->keyNext = nullptr;
            e = next;
        }
        delete key;
    }
    delete shape.keyMap;
    shape.keyMap = nullptr;
}

void VectorCache_DropAll(bool resetSettings)
{
    while (g_Lru.head != nullptr) {
        VectorCacheEntry* e = g_Lru.head;
        Detach(e, nullptr);
        LruUnlink(e);
        FreeEntry(e);
    }
    // The loop does not lower the count, so the whole list is reset here. Unlike pruning, it frees
    // recent entries too, and entry pointers held by callers become invalid.
    g_Lru = Lru{};
    g_Settings.used = 0;
    if (resetSettings) {
        g_Settings = VectorCacheSettings{};
    }
}
