// Tests the path keys (copy, hash, equality) and the path-keyed table: replacement, colliding hashes, growth, backward-shift removal and the paths it frees.
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequencePathMap.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Stand-ins for the walked objects: only their addresses are keyed, never read.
KVObjectBase* Fake(uintptr_t address)
{
    return reinterpret_cast<KVObjectBase*>(address);
}

// A heap path of the items, as the table takes them.
SequencePathItems MakePath(std::vector<uintptr_t> items)
{
    std::vector<KVObjectBase*> objects;
    for (uintptr_t item : items) {
        objects.push_back(Fake(item));
    }
    SequencePathItems copy;
    SequencePath_Copy(SequencePathItems{static_cast<int32_t>(objects.size()), objects.data()}, &copy);
    return copy;
}

// Paths {k, 2k} all hash to 0: the second item's term cancels the first's, so every one of them shares
// one home slot and one stored hash.
SequencePathItems Colliding(int32_t n)
{
    const uintptr_t k = uintptr_t{1} << n;
    return MakePath({k, 2 * k});
}

int32_t g_released = 0;

void NoteRelease(SequenceInstanceEntry* value)
{
    ++g_released;
    value->instanceId = -99;
}

SequenceInstanceEntry Value(int32_t id)
{
    SequenceInstanceEntry entry;
    entry.instanceId = id;
    return entry;
}

TEST(SequencePathTest, HashFoldsEachItemRotatedByItsPlaceAndEqualityComparesTheWholePath)
{
    struct Case {
        std::vector<uintptr_t> items;
        uint32_t hash;
    };
    const Case cases[] = {
        {{}, 0u},
        {{1}, 0x01000000u},                  // 1 << 24
        {{0x80}, 0x80000001u},               // 0x80 << 24 | 0x80 >> 7
        {{1, 3}, 0x01000000u ^ 0x01800000u},  // the second item placed 23 to the left
        {{1, 2}, 0u},
    };
    for (const Case& c : cases) {
        SequencePathItems path = MakePath(c.items);
        EXPECT_EQ(SequencePath_Hash(path), c.hash) << c.items.size() << " items";
        SequencePath_Free(&path);
    }
    SequencePathItems a = MakePath({1, 2, 3});
    SequencePathItems same = MakePath({1, 2, 3});
    SequencePathItems reordered = MakePath({1, 3, 2});
    SequencePathItems prefix = MakePath({1, 2});
    EXPECT_NE(a.items, same.items) << "a copy owns fresh items";
    EXPECT_TRUE(SequencePath_Equal(a, same));
    EXPECT_FALSE(SequencePath_Equal(a, reordered));
    EXPECT_FALSE(SequencePath_Equal(a, prefix));
    EXPECT_EQ(a.count, 3) << "comparing leaves the paths whole";
    for (SequencePathItems* path : {&a, &same, &reordered, &prefix}) {
        SequencePath_Free(path);
        EXPECT_EQ(path->count, 0);
        EXPECT_EQ(path->items, nullptr);
    }
}

TEST(SequencePathMapTest, CollidingPathsAreKeptApartThroughGrowthReplacementAndRemoval)
{
    g_released = 0;
    SequenceInstanceMap map(&NoteRelease);
    EXPECT_EQ(map.Capacity(), 8);
    constexpr int32_t kPaths = 20;  // enough to double the table twice
    for (int32_t n = 0; n < kPaths; ++n) {
        SequencePathItems path = Colliding(n);
        map.Insert(&path, Value(n));
        EXPECT_EQ(path.items, nullptr) << "the table takes the path over";
    }
    EXPECT_EQ(map.Count(), kPaths);
    EXPECT_GE(map.Capacity(), 32);
    for (int32_t n = 0; n < kPaths; ++n) {
        SequencePathItems path = Colliding(n);
        const int32_t slot = map.Find(path);
        ASSERT_GE(slot, 0) << n;
        EXPECT_EQ(map.At(slot).value.instanceId, n);
        EXPECT_NE(map.At(slot).hash, 0u) << "a path hashing to 0 is not taken for an empty slot";
        SequencePath_Free(&path);
    }
    SequencePathItems absent = Colliding(kPaths);
    EXPECT_EQ(map.Find(absent), -1);
    EXPECT_EQ(map.FindEntry(absent), nullptr) << "a path that only shares the entries' hash finds none of them";
    SequencePath_Free(&absent);
    EXPECT_EQ(g_released, 0);

    // Replacing keeps the count and releases the old value.
    SequencePathItems again = Colliding(3);
    map.Insert(&again, Value(333));
    EXPECT_EQ(map.Count(), kPaths);
    EXPECT_EQ(g_released, 1);
    SequencePathItems probe = Colliding(3);
    EXPECT_EQ(map.At(map.Find(probe)).value.instanceId, 333);

    // Removing from the middle of the run shifts the followers back: all stay reachable.
    const void* freedItems = map.At(map.Find(probe)).path.items;
    map.EraseAt(map.Find(probe));
    EXPECT_FALSE(MemoryManager::IsAllocated(freedItems)) << "the erased entry's path is freed";
    EXPECT_EQ(map.Find(probe), -1);
    SequencePath_Free(&probe);
    EXPECT_EQ(map.Count(), kPaths - 1);
    EXPECT_EQ(g_released, 2);
    for (int32_t n = 0; n < kPaths; ++n) {
        SequencePathItems path = Colliding(n);
        EXPECT_EQ(map.Find(path) >= 0, n != 3) << n;
        SequencePath_Free(&path);
    }

    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(g_released, 2 + kPaths - 1);
    SequencePathItems after = Colliding(1);
    EXPECT_EQ(map.Find(after), -1);
    map.Insert(&after, Value(1));
    EXPECT_EQ(map.Count(), 1) << "a cleared table takes entries again";
}

TEST(SequencePathMapTest, SetSlotWritesACopyIntoAnEmptySlotThatLookupsFind)
{
    SequenceParticleMap map;
    SequencePathItems path = MakePath({0x1000, 0x2000, 0x2000});
    const uint32_t hash = SequenceParticleMap::StoredHash(path);
    const int32_t home = static_cast<int32_t>(hash & static_cast<uint32_t>(map.Capacity() - 1));
    SequenceParticleEntry value;
    value.particleSystemId = 4;
    map.SetSlot(home, hash, path, value);
    EXPECT_NE(map.At(home).path.items, path.items) << "the slot holds its own copy";
    EXPECT_EQ(map.Count(), 1);
    const SequenceParticleMap::Entry* found = map.FindEntry(path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value.particleSystemId, 4);
    SequencePath_Free(&path);
}

}  // namespace
