// CHashMap: the engine's open-addressing hash map (Robin Hood probing, backward-shift removal).
#pragma once

#include "Files/Support/Support_Various.h"
#include "Platform/CHashMapKeys.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <type_traits>
#include <utility>

struct RValue;
class KVObjectBase;

// Stored hashes keep 31 bits; a stored hash of 0 marks an empty slot.
constexpr uint32_t kCHashMapHashMask = 0x7FFFFFFF;

// Stored in place of a key hash that masks to 0, so that the key does not look like an empty slot.
// Any non-zero value works: maps with this substitution also compare keys.
constexpr uint32_t kCHashMapZeroHashStandIn = 0x7FFFFFFF;

// Slot count of a new map: small enough for the many maps that stay tiny.
constexpr int kCHashMapInitialCapacity = 8;

// Load limits: grow above 60 % full (Robin Hood probes stay short below that); the 40 % mark
// allows early growth on long probes once the table holds enough entries for the cost to pay off.
constexpr float kCHashMapGrowLoad = 0.6f;
constexpr float kCHashMapShrinkLoad = 0.4f;

// A probe this long in a map with the full header means heavy clustering: grow early.
constexpr int kCHashMapProbeLimit = 17;

// Shrinking aims at a load of 60 % (count x 1/0.6), never below the initial capacity.
constexpr double kCHashMapShrinkSpread = 1.6666666;
// Shrinking only pays when the table is less than a quarter full.
constexpr int kCHashMapShrinkWhenCapacityOver = 4;

// Capacities stay within i32 and doubling stops here.
constexpr int kCHashMapMaxCapacity = 1 << 30;

// Keys and values are plain data (numbers and pointers). Text keys are not copied: the caller keeps
// them alive while they are in the map.
template <class Key, class Value, class Keys = CHashMapDefaultKeys<Key>>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
                  "slots move by plain copies");

public:
    struct Element {
        Value value;
        Key key;
        uint32_t hash;  // 0: empty slot
    };

    // Called with the entry's key and value when the entry is overwritten or removed.
    using ReleaseCallback = void (*)(Key* key, Value* value);

    explicit CHashMap(int capacity = kCHashMapInitialCapacity) { AllocateSlots(RoundCapacity(capacity)); }
    ~CHashMap()
    {
        if (m_elements != nullptr) {
            MemoryManager::Free(m_elements);
        }
    }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    int GetCapacity() const { return m_capacity; }
    int GetCount() const { return m_count; }
    int GetGrowMark() const { return m_growMark; }
    Element* GetElements() { return m_elements; }
    const Element* GetElements() const { return m_elements; }

    int GetShrinkMark() const requires Keys::kFullHeader { return m_full.shrinkMark; }
    int GetLongestProbe() const requires Keys::kFullHeader { return m_full.longestProbe; }
    void SetReleaseCallback(ReleaseCallback release) requires Keys::kFullHeader { m_full.release = release; }

    // Slot index of the key, or -1.
    int FindIndex(const Key& key) const;
    Value* Find(const Key& key)
    {
        int index = FindIndex(key);
        return index < 0 ? nullptr : &m_elements[index].value;
    }
    const Value* Find(const Key& key) const
    {
        int index = FindIndex(key);
        return index < 0 ? nullptr : &m_elements[index].value;
    }
    bool Contains(const Key& key) const { return FindIndex(key) >= 0; }

    // Adds or replaces. False only when the table is full and cannot grow (out of memory).
    bool Insert(const Key& key, const Value& value) { return InsertHashed(key, value, StoredHash(key)); }

    // Removes the key when present; the entries behind it move back one slot.
    bool Remove(const Key& key);

    // Reallocates a table that is less than a quarter full to suit its count.
    void ShrinkToFit() requires Keys::kFullHeader;

    // Marks every slot empty without releasing entries; slot array and capacity stay.
    void Empty();

    // Releases every entry and leaves an empty table of the same capacity.
    void Reset() requires Keys::kFullHeader;

    class Iterator {
    public:
        Iterator(Element* slot, Element* end) : m_slot(slot), m_end(end) { SkipEmpty(); }
        Element& operator*() const { return *m_slot; }
        Element* operator->() const { return m_slot; }
        Iterator& operator++()
        {
            ++m_slot;
            SkipEmpty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }

    private:
        void SkipEmpty()
        {
            while (m_slot != m_end && m_slot->hash == 0) {
                ++m_slot;
            }
        }
        Element* m_slot;
        Element* m_end;
    };

    // Live entries in slot order.
    Iterator begin() { return Iterator(m_elements, m_elements + m_capacity); }
    Iterator end() { return Iterator(m_elements + m_capacity, m_elements + m_capacity); }

private:
    struct FullHeader {
        ReleaseCallback release = nullptr;
        int longestProbe = 0;
        int shrinkMark = 0;
    };
    struct ShortHeader {};

    static uint32_t StoredHash(const Key& key)
    {
        uint32_t hash = Keys::Hash(key) & kCHashMapHashMask;
        if constexpr (Keys::kComparesKeys) {
            if (hash == 0) {
                hash = kCHashMapZeroHashStandIn;
            }
        }
        return hash;
    }

    // The power of two at or above capacity, from 1 up to the largest capacity.
    static int RoundCapacity(int capacity)
    {
        if (capacity <= 1) {
            return 1;
        }
        if (capacity >= kCHashMapMaxCapacity) {
            return kCHashMapMaxCapacity;
        }
        return static_cast<int>(Support_NextPowerOfTwo(static_cast<uint32_t>(capacity)));
    }

    // Distance of the entry in slot index from its home slot.
    uint32_t Displacement(uint32_t hash, uint32_t index) const { return (index - (hash & m_mask)) & m_mask; }

    bool SameKey(const Element& slot, const Key& key, uint32_t hash) const
    {
        if constexpr (Keys::kComparesKeys) {
            return slot.hash == hash && Keys::Equal(slot.key, key);
        } else {
            return slot.hash == hash;
        }
    }

    void Release(Element& slot)
    {
        if constexpr (Keys::kFullHeader) {
            if (m_full.release != nullptr) {
                m_full.release(&slot.key, &slot.value);
            }
        }
    }

    void NoteProbe(int probe)
    {
        if constexpr (Keys::kFullHeader) {
            if (probe > m_full.longestProbe) {
                m_full.longestProbe = probe;
            }
        }
    }

    bool NeedsGrowth() const
    {
        if (m_count > m_growMark) {
            return true;
        }
        if constexpr (Keys::kFullHeader) {
            return m_full.longestProbe >= kCHashMapProbeLimit && m_count > m_full.shrinkMark;
        }
        return false;
    }

    bool AllocateSlots(int capacity);
    bool Rebuild(int capacity);
    bool InsertHashed(const Key& key, const Value& value, uint32_t hash);
    void Place(const Key& key, const Value& value, uint32_t hash);

    int m_capacity = 0;
    int m_count = 0;
    int m_mask = 0;
    int m_growMark = 0;
    Element* m_elements = nullptr;
    [[no_unique_address]] std::conditional_t<Keys::kFullHeader, FullHeader, ShortHeader> m_full;
};

// Makes an empty slot array of capacity slots and takes it; the previous array is the caller's.
// On failure nothing changes.
template <class Key, class Value, class Keys>
bool CHashMap<Key, Value, Keys>::AllocateSlots(int capacity)
{
    auto* slots = static_cast<Element*>(MEMORY_ALLOC_CLEAR(sizeof(Element) * static_cast<uint64_t>(capacity)));
    if (slots == nullptr) {
        return false;
    }
    m_elements = slots;
    m_capacity = capacity;
    m_mask = capacity - 1;
    m_count = 0;
    m_growMark = static_cast<int>(static_cast<float>(capacity) * kCHashMapGrowLoad);
    if constexpr (Keys::kFullHeader) {
        m_full.shrinkMark = static_cast<int>(static_cast<float>(capacity) * kCHashMapShrinkLoad);
        m_full.longestProbe = 0;
    }
    return true;
}

// Moves every entry into a new array of capacity slots, in old slot order. On failure the map is unchanged.
template <class Key, class Value, class Keys>
bool CHashMap<Key, Value, Keys>::Rebuild(int capacity)
{
    Element* old = m_elements;
    int oldCapacity = m_capacity;
    if (!AllocateSlots(capacity)) {
        return false;
    }
    for (int i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) {
            // A rebuild may itself grow the new array (long probes); this loop keeps reading the old one.
            InsertHashed(old[i].key, old[i].value, old[i].hash);
        }
    }
    MemoryManager::Free(old);
    return true;
}

template <class Key, class Value, class Keys>
bool CHashMap<Key, Value, Keys>::InsertHashed(const Key& key, const Value& value, uint32_t hash)
{
    if (m_elements == nullptr) {
        if (!AllocateSlots(kCHashMapInitialCapacity)) {
            return false;
        }
    } else if (NeedsGrowth() && m_capacity < kCHashMapMaxCapacity) {
        Rebuild(m_capacity * 2);
    }
    if (m_count >= m_capacity) {
        // Full and unable to grow: only a replacement can go in.
        int index = FindIndex(key);
        if (index < 0) {
            return false;
        }
    }
    Place(key, value, hash);
    return true;
}

template <class Key, class Value, class Keys>
void CHashMap<Key, Value, Keys>::Place(const Key& key, const Value& value, uint32_t hash)
{
    ++m_count;
    Element carried{value, key, hash};
    uint32_t index = hash & m_mask;
    uint32_t distance = 0;
    int probe = 0;
    // Until the first swap the carried entry is the new key and may meet itself; afterwards it is an
    // entry already in the table, which cannot appear twice.
    bool lookingForKey = true;
    for (;;) {
        Element& slot = m_elements[index];
        if (slot.hash == 0) {
            slot = carried;
            NoteProbe(probe);
            return;
        }
        uint32_t slotDistance = Displacement(slot.hash, index);
        if (lookingForKey && SameKey(slot, carried.key, carried.hash)) {
            Release(slot);
            slot.value = carried.value;
            slot.key = carried.key;
            --m_count;
            NoteProbe(probe);
            return;
        }
        if (slotDistance < distance) {
            std::swap(carried, slot);
            distance = slotDistance;
            lookingForKey = false;
        }
        ++distance;
        ++probe;
        index = (index + 1) & m_mask;
    }
}

template <class Key, class Value, class Keys>
int CHashMap<Key, Value, Keys>::FindIndex(const Key& key) const
{
    if (m_count == 0) {
        return -1;
    }
    uint32_t hash = StoredHash(key);
    uint32_t index = hash & m_mask;
    uint32_t distance = 0;
    for (;;) {
        const Element& slot = m_elements[index];
        if (slot.hash == 0) {
            return -1;
        }
        if (SameKey(slot, key, hash)) {
            return static_cast<int>(index);
        }
        if (distance > Displacement(slot.hash, index)) {
            return -1;
        }
        index = (index + 1) & m_mask;
        ++distance;
    }
}

template <class Key, class Value, class Keys>
bool CHashMap<Key, Value, Keys>::Remove(const Key& key)
{
    int found = FindIndex(key);
    if (found < 0) {
        return false;
    }
    uint32_t index = static_cast<uint32_t>(found);
    Release(m_elements[index]);
    uint32_t next = (index + 1) & m_mask;
    while (m_elements[next].hash != 0 && Displacement(m_elements[next].hash, next) != 0) {
        m_elements[index] = m_elements[next];
        index = next;
        next = (next + 1) & m_mask;
    }
    m_elements[index].hash = 0;
    --m_count;
    return true;
}

template <class Key, class Value, class Keys>
void CHashMap<Key, Value, Keys>::ShrinkToFit() requires Keys::kFullHeader
{
    if (m_capacity <= kCHashMapShrinkWhenCapacityOver * m_count) {
        return;
    }
    int wanted = static_cast<int>(m_count * kCHashMapShrinkSpread);
    int target = RoundCapacity(wanted > kCHashMapInitialCapacity ? wanted : kCHashMapInitialCapacity);
    if (target <= m_capacity) {
        // Entries only move: they stay in the map, so they are not released.
        Rebuild(target);
    }
}

template <class Key, class Value, class Keys>
void CHashMap<Key, Value, Keys>::Empty()
{
    for (int i = 0; i < m_capacity && m_count > 0; ++i) {
        if (m_elements[i].hash != 0) {
            m_elements[i].hash = 0;
            --m_count;
        }
    }
}

template <class Key, class Value, class Keys>
void CHashMap<Key, Value, Keys>::Reset() requires Keys::kFullHeader
{
    for (int i = 0; i < m_capacity; ++i) {
        if (m_elements[i].hash != 0) {
            Release(m_elements[i]);
            m_elements[i].hash = 0;
        }
    }
    m_count = 0;
    m_full.longestProbe = 0;
}

// Per-object variables: slot id to the variable's value slot.
using VarMap = CHashMap<int, RValue*, VarMapKeys>;
// The collector's object sets: object to object.
using ObjectSet = CHashMap<KVObjectBase*, KVObjectBase*, ObjectSetKeys>;
// Names to indices or ids.
using TextMap = CHashMap<const char*, int, CHashMapTextKeys>;
