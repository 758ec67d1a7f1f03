// Tests of the engine hash map: growth points, long-probe growth, replacement, backward-shift removal, shrinking.
#include "Platform/CHashMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- Key makers: one distinct key per number, for every instantiation -------------------------

struct FakeObject {
    // Neighbouring objects lie 64 bytes apart, so the low six bits of every address used as a key
    // are zero.
    alignas(64) char bytes[64];
};

// Objects for ObjectSet keys: real, distinct addresses.
FakeObject* ObjectAt(int n)
{
    // Built on the first call and never resized, so the addresses handed out stay valid. An index
    // of 65536 or more makes at() throw.
    static std::vector<FakeObject> objects(1 << 16);
    return &objects.at(static_cast<size_t>(n));
}

// A case names a map type and turns a number into a key and a value; the typed tests use nothing
// else, so a new map needs only these three members.
struct IntMapCase {
    using Map = CHashMap<int, int>;
    // Mixes negative and positive keys: 0 gives -100 and 15 gives 5.
    int MakeKey(int n) { return n * 7 - 100; }
    static int MakeValue(int n) { return n; }
};

struct VarMapCase {
    using Map = VarMap;
    // Keys come from two separate ranges: 49 stays 49, while 50 becomes 100050.
    int MakeKey(int n) { return n < 50 ? n : 100000 + n; }
    // These are made-up addresses that the tests only compare. Adding 1 keeps the value for 0 from
    // being null: it becomes 16.
    static RValue* MakeValue(int n) { return reinterpret_cast<RValue*>(static_cast<uintptr_t>(16 * (n + 1))); }
};

struct ObjectSetCase {
    using Map = ObjectSet;
    KVObjectBase* MakeKey(int n) { return reinterpret_cast<KVObjectBase*>(ObjectAt(n)); }
    // The value is the next object, never the key itself, so a mix-up of key and value would show.
    static KVObjectBase* MakeValue(int n) { return reinterpret_cast<KVObjectBase*>(ObjectAt(n + 1)); }
};

struct TextMapCase {
    using Map = TextMap;
    // A deque keeps its elements in place when it grows at the end. In a vector, short strings
    // would move and the map's key pointers would dangle.
    std::deque<std::string> texts;
    const char* MakeKey(int n)
    {
        texts.push_back("name_" + std::to_string(n));
        return texts.back().c_str();
    }
    static int MakeValue(int n) { return n; }
};

template <class Case>
class CHashMapGrowth : public testing::Test {
protected:
    // Held by the fixture, so the key texts outlive the map that a test body creates.
    Case keys;
};

using AllMaps = testing::Types<IntMapCase, VarMapCase, ObjectSetCase, TextMapCase>;
TYPED_TEST_SUITE(CHashMapGrowth, AllMaps);

// Capacity 8 holds 5 entries; the insertion that finds 5 present doubles first, and so on at 60 %.
TYPED_TEST(CHashMapGrowth, DoublesWhenCountPassesSixtyPercent)
{
    typename TypeParam::Map map;
    EXPECT_EQ(map.GetCapacity(), 8);
    // The mark is 60 % of the capacity cut to a whole number: 4.8 gives 4. Growth comes when the
    // count found before an insertion is above it.
    EXPECT_EQ(map.GetGrowMark(), 4);

    struct Step {
        int inserted;
        int capacity;
    };
    // The pairs stand on either side of each doubling. With 16 slots the mark is 9: the tenth
    // insertion finds 9 entries and leaves the size alone, the eleventh finds 10 and doubles it to
    // 32. With 64 the mark is 38, so the fortieth, finding 39, doubles.
    const Step steps[] = {{5, 8}, {6, 16}, {10, 16}, {11, 32}, {20, 32}, {21, 64}, {39, 64}, {40, 128}};
    int inserted = 0;
    for (const Step& step : steps) {
        while (inserted < step.inserted) {
            ASSERT_TRUE(map.Insert(this->keys.MakeKey(inserted), TypeParam::MakeValue(inserted)));
            ++inserted;
        }
        EXPECT_EQ(map.GetCapacity(), step.capacity) << "after " << inserted << " insertions";
        EXPECT_EQ(map.GetCount(), inserted);
    }
}

TYPED_TEST(CHashMapGrowth, EveryEntrySurvivesGrowth)
{
    typename TypeParam::Map map;
    std::vector<decltype(this->keys.MakeKey(0))> keys;
    // On load alone, 300 entries take the map from 8 to 512 slots in six doublings, and each one
    // must place all entries anew.
    for (int n = 0; n < 300; ++n) {
        keys.push_back(this->keys.MakeKey(n));
        map.Insert(keys.back(), TypeParam::MakeValue(n));
    }
    for (int n = 0; n < 300; ++n) {
        auto* value = map.Find(keys[static_cast<size_t>(n)]);
        ASSERT_NE(value, nullptr) << n;
        EXPECT_EQ(*value, TypeParam::MakeValue(n));
    }
    EXPECT_EQ(map.Find(this->keys.MakeKey(5000)), nullptr);
}

TYPED_TEST(CHashMapGrowth, ReplacingKeepsCount)
{
    typename TypeParam::Map map;
    auto key = this->keys.MakeKey(3);
    map.Insert(key, TypeParam::MakeValue(1));
    map.Insert(this->keys.MakeKey(4), TypeParam::MakeValue(2));
    // The third insertion meets a key already present, so it must change the value and leave the
    // count at 2.
    map.Insert(key, TypeParam::MakeValue(9));
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_NE(map.Find(key), nullptr);
    EXPECT_EQ(*map.Find(key), TypeParam::MakeValue(9));
}

TEST(CHashMapCreate, MarksFollowCapacity)
{
    struct Case {
        int asked;
        int capacity;
        int growMark;
        int shrinkMark;
    };
    // The capacity asked for is rounded up to a power of two, 5 to 8. The marks are 60 % and 40 %
    // of the result, cut to whole numbers: 1024 gives 614 and 409, and a single slot gives 0 and
    // 0.
    const Case cases[] = {{1, 1, 0, 0}, {4, 4, 2, 1}, {5, 8, 4, 3}, {8, 8, 4, 3}, {16, 16, 9, 6}, {1024, 1024, 614, 409}};
    for (const Case& c : cases) {
        CHashMap<int, int> map(c.asked);
        EXPECT_EQ(map.GetCapacity(), c.capacity) << c.asked;
        EXPECT_EQ(map.GetGrowMark(), c.growMark) << c.asked;
        EXPECT_EQ(map.GetShrinkMark(), c.shrinkMark) << c.asked;
        EXPECT_EQ(map.GetCount(), 0);
    }
}

// Maps that start with one slot (keyframe channel maps) grow from there.
TEST(CHashMapCreate, SingleSlotMapGrows)
{
    // A grow mark of 0 still admits the first entry. The second insertion finds 1 entry and
    // doubles to 2 slots, the third finds 2 above a mark of 1 and doubles to 4.
    CHashMap<int, int> map(1);
    for (int key = 0; key < 20; ++key) {
        ASSERT_TRUE(map.Insert(key, key * 2));
    }
    EXPECT_EQ(map.GetCount(), 20);
    for (int key = 0; key < 20; ++key) {
        ASSERT_NE(map.Find(key), nullptr);
        EXPECT_EQ(*map.Find(key), key * 2);
    }
}

// ---- Deliberate collisions -----------------------------------------------------------------------

// Every key's home slot is 1 (for capacities up to 1024), with distinct stored hashes.
template <bool FullHeader>
struct SameHomeKeys {
    static constexpr bool kFullHeader = FullHeader;
    static constexpr bool kComparesKeys = true;
    // Multiplying by 1024 leaves the low ten bits free, so adding 1 makes them 1 for every key:
    // keys 1 and 2 hash to 1025 and 2049, both at home in slot 1.
    static uint32_t Hash(int key) { return static_cast<uint32_t>(key) * 1024u + 1u; }
    static bool Equal(int a, int b) { return a == b; }
};

// The stored hash is the key itself: places entries on chosen home slots.
struct HashIsKey {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    // With 16 slots, keys 1 and 17 share home slot 1, and keys 15, 31 and 47 share home slot 15.
    static uint32_t Hash(int key) { return static_cast<uint32_t>(key); }
    static bool Equal(int a, int b) { return a == b; }
};

// All texts share one hash: only their content tells them apart.
struct OneHashTextKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    static uint32_t Hash(const char*) { return 5; }
    static bool Equal(const char* a, const char* b) { return HashMap_StringKeysEqual(a, b); }
};

// 18 keys on one home slot make the 18th insertion walk 17 slots. With 32 slots the count (18) is
// above the shrink mark (12), so the next insertion doubles although the load is under 60 %.
TEST(CHashMapProbeLimit, LongProbeGrowsFullHeaderMap)
{
    CHashMap<int, int, SameHomeKeys<true>> map(32);
    for (int key = 0; key < 18; ++key) {
        map.Insert(key, key);
    }
    // The 18 entries fill slots 1 to 18, so the last one sits 17 slots from home.
    EXPECT_EQ(map.GetLongestProbe(), 17);
    EXPECT_EQ(map.GetCapacity(), 32);
    // This insertion finds 18 entries, below the grow mark of 19, so only the long probe can cause
    // the doubling.
    map.Insert(18, 18);
    EXPECT_EQ(map.GetCapacity(), 64);
    for (int key = 0; key <= 18; ++key) {
        EXPECT_TRUE(map.Contains(key)) << key;
    }
}

TEST(CHashMapProbeLimit, NoEarlyGrowthAtOrBelowShrinkMark)
{
    CHashMap<int, int, SameHomeKeys<true>> map(64);
    for (int key = 0; key < 25; ++key) {
        map.Insert(key, key);
    }
    // The probes are already long enough to ask for growth, so what holds the map at 64 slots is
    // the shrink mark alone. The load would not matter until 39 entries.
    EXPECT_GE(map.GetLongestProbe(), 17);
    EXPECT_EQ(map.GetShrinkMark(), 25);
    map.Insert(25, 25);  // count 25 is not above the shrink mark
    EXPECT_EQ(map.GetCapacity(), 64);
    map.Insert(26, 26);  // count 26 is
    EXPECT_EQ(map.GetCapacity(), 128);
}

// The short header (variable maps) grows on load alone.
TEST(CHashMapProbeLimit, ShortHeaderIgnoresLongProbes)
{
    CHashMap<int, int, SameHomeKeys<false>> map(32);
    for (int key = 0; key < 20; ++key) {
        map.Insert(key, key);
    }
    EXPECT_EQ(map.GetCapacity(), 32);
    // The twentieth key already sat 19 slots from home without any effect. This insertion finds 20
    // entries above the mark of 19 and doubles on load.
    map.Insert(20, 20);
    EXPECT_EQ(map.GetCapacity(), 64);
    for (int key = 0; key <= 20; ++key) {
        EXPECT_TRUE(map.Contains(key)) << key;
    }
}

TEST(CHashMapTextKeys, KeysCompareByContent)
{
    TextMap map;
    // Two arrays with equal text have different addresses, so comparing the pointers would miss
    // the match.
    char first[] = "speed";
    char second[] = "speed";
    map.Insert(first, 1);
    ASSERT_NE(map.Find(second), nullptr);
    EXPECT_EQ(*map.Find(second), 1);
    map.Insert(second, 2);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(*map.Find("speed"), 2);
    EXPECT_EQ(map.Find("Speed"), nullptr);
    EXPECT_EQ(map.Find("spee"), nullptr);
}

TEST(CHashMapTextKeys, EqualHashesStillCompareContent)
{
    CHashMap<const char*, int, OneHashTextKeys> map;
    const char* names[] = {"alpha", "beta", "gamma", "delta"};
    for (int i = 0; i < 4; ++i) {
        map.Insert(names[i], i);
    }
    EXPECT_EQ(map.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // The copy has an address of its own, so a hit can only come from comparing the text.
        std::string copy = names[i];
        ASSERT_NE(map.Find(copy.c_str()), nullptr);
        EXPECT_EQ(*map.Find(copy.c_str()), i);
    }
    EXPECT_EQ(map.Find("epsilon"), nullptr);
    // All four names form one run of neighbouring slots. Taking out the second entry must not cut
    // off those after it, so a later one is looked up next.
    EXPECT_TRUE(map.Remove("beta"));
    EXPECT_EQ(*map.Find("gamma"), 2);
}

// A key whose hash masks to 0 must not look like an empty slot.
TEST(CHashMapZeroHash, KeyHashingToZeroIsStoredAndFound)
{
    // The inverse of the odd multiplier modulo 2^32 (Newton's iteration doubles the good bits).
    uint32_t inverse = kHashMapIntMultiplier;
    // An odd number is its own inverse modulo 8, so the start has 3 good bits. The rounds raise
    // that to 6, 12, 24, 48 and 96, past the 32 needed.
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - kHashMapIntMultiplier * inverse;
    }
    // Times the multiplier this key gives 0xFFFFFFFF, which is -1 in 32 bits; the assertion below
    // confirms that its hash then masks to 0.
    const int zeroKey = static_cast<int>(0xFFFFFFFFu * inverse);
    ASSERT_EQ(HashMap_IntHash(zeroKey) & kCHashMapHashMask, 0u);

    CHashMap<int, int> map;
    map.Insert(1, 10);
    map.Insert(zeroKey, 20);
    map.Insert(2, 30);
    EXPECT_EQ(map.GetCount(), 3);
    ASSERT_NE(map.Find(zeroKey), nullptr);
    EXPECT_EQ(*map.Find(zeroKey), 20);
    // If the stored entry looked empty, this would add a second copy and not replace the first.
    map.Insert(zeroKey, 21);
    EXPECT_EQ(map.GetCount(), 3);
    int seen = 0;
    for (auto& element : map) {
        // Iteration passes over empty slots, so an entry stored with hash 0 would be missed here.
        seen += element.key == zeroKey;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(map.Remove(zeroKey));
    EXPECT_FALSE(map.Contains(zeroKey));
    EXPECT_EQ(*map.Find(2), 30);
}

// ---- Release callback ---------------------------------------------------------------------------

struct ReleaseLog {
    static std::vector<std::pair<int, int>> released;
    // Copies the pair during the call, because the pointers lead into a slot that the map may
    // reuse afterwards.
    static void Record(int* key, int* value) { released.emplace_back(*key, *value); }
};
std::vector<std::pair<int, int>> ReleaseLog::released;

class CHashMapRelease : public testing::Test {
protected:
    void SetUp() override
    {
        // The log is static and shared by the tests, so entries from an earlier test must go
        // first.
        ReleaseLog::released.clear();
        map.SetReleaseCallback(&ReleaseLog::Record);
    }
    CHashMap<int, int> map;
};

TEST_F(CHashMapRelease, ReplacementReleasesOldEntryOnce)
{
    map.Insert(7, 70);
    map.Insert(7, 71);
    EXPECT_EQ(map.GetCount(), 1);
    ASSERT_EQ(ReleaseLog::released.size(), 1u);
    // The callback gets the pair that is leaving the map, with the old value 70, and not the new
    // one.
    EXPECT_EQ(ReleaseLog::released[0], std::make_pair(7, 70));
    EXPECT_EQ(*map.Find(7), 71);
}

TEST_F(CHashMapRelease, RemovalReleasesAndAbsentKeyDoesNot)
{
    map.Insert(7, 70);
    map.Insert(8, 80);
    EXPECT_FALSE(map.Remove(9));
    EXPECT_TRUE(ReleaseLog::released.empty());
    EXPECT_TRUE(map.Remove(7));
    ASSERT_EQ(ReleaseLog::released.size(), 1u);
    EXPECT_EQ(ReleaseLog::released[0], std::make_pair(7, 70));
    EXPECT_EQ(map.GetCount(), 1);
}

// Growing and shrinking move entries without releasing them: they are still in the map.
TEST_F(CHashMapRelease, MovesDoNotRelease)
{
    for (int key = 0; key < 40; ++key) {
        map.Insert(key, key);
    }
    for (int key = 0; key < 36; ++key) {
        map.Remove(key);
    }
    // The 36 removals did call back, so the log is cleared to leave only what shrinking might add.
    // The 4 entries left would need 6 slots, which the minimum raises to 8.
    ReleaseLog::released.clear();
    map.ShrinkToFit();
    EXPECT_EQ(map.GetCapacity(), 8);
    EXPECT_TRUE(ReleaseLog::released.empty());
}

TEST_F(CHashMapRelease, ResetReleasesEveryEntry)
{
    for (int key = 0; key < 12; ++key) {
        map.Insert(key, key * 3);
    }
    int capacity = map.GetCapacity();
    // Reset calls back for each entry yet keeps the slots, and it also sets the longest probe to 0
    // so that old collisions cannot trigger growth later.
    map.Reset();
    EXPECT_EQ(ReleaseLog::released.size(), 12u);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetCapacity(), capacity);
    EXPECT_EQ(map.GetLongestProbe(), 0);
    EXPECT_FALSE(map.Contains(3));
}

// ---- Removal by backward shift --------------------------------------------------------------------

// Slots 1 and 2 hold a cluster on home 1; slot 3 holds an entry at home. Removing the cluster's head
// shifts its second entry back and stops before slot 3.
TEST(CHashMapRemove, ShiftStopsAtEntryAtHome)
{
    CHashMap<int, int, HashIsKey> map(16);  // 16 slots: five entries do not grow it
    map.Insert(1, 1);
    // Home slot 1 is taken, so 17 goes one further, into slot 2.
    map.Insert(17, 17);
    map.Insert(3, 3);
    map.Insert(5, 5);
    ASSERT_EQ(map.FindIndex(17), 2);
    ASSERT_EQ(map.FindIndex(3), 3);

    EXPECT_TRUE(map.Remove(1));
    EXPECT_EQ(map.FindIndex(17), 1);
    EXPECT_EQ(map.GetElements()[2].hash, 0u);
    // Key 3 must stay: moved back to slot 2 it would lie before its home, where a search starting
    // at slot 3 would not look.
    EXPECT_EQ(map.FindIndex(3), 3);
    EXPECT_EQ(map.FindIndex(5), 5);
    EXPECT_EQ(map.GetCount(), 3);
}

// A cluster that wraps past the last slot shifts back across the wrap.
TEST(CHashMapRemove, ShiftWrapsAround)
{
    CHashMap<int, int, HashIsKey> map(16);
    map.Insert(15, 15);
    map.Insert(31, 31);  // home 15, lands in slot 0
    map.Insert(47, 47);  // home 15, lands in slot 1
    ASSERT_EQ(map.FindIndex(47), 1);
    // Key 31 moves from slot 0 back to 15, key 47 from 1 to 0, and slot 1 is left empty.
    EXPECT_TRUE(map.Remove(15));
    EXPECT_EQ(map.FindIndex(31), 15);
    EXPECT_EQ(map.FindIndex(47), 0);
    EXPECT_EQ(map.GetElements()[1].hash, 0u);
}

// Robin Hood order: along the table, an entry's distance from home grows by at most one per slot.
template <class Map>
void ExpectRobinHoodOrder(Map& map)
{
    const int capacity = map.GetCapacity();
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    auto distance = [&](int i) {
        const auto& slot = map.GetElements()[i];
        // Unsigned subtraction and the mask make the distance right across the wrap: with 16
        // slots, hash 47 in slot 1 gives (1 - 15) & 15 = 2. An empty slot counts as -1.
        return slot.hash == 0 ? -1 : static_cast<int>((static_cast<uint32_t>(i) - (slot.hash & mask)) & mask);
    };
    for (int i = 0; i < capacity; ++i) {
        int next = distance((i + 1) % capacity);
        // Entries at home and empty slots need no check. After an empty slot the limit is -1 + 1 =
        // 0, so a displaced entry there fails: a search would stop at the gap before reaching it.
        if (next > 0) {
            ASSERT_LE(next, distance(i) + 1) << "slot " << i;
        }
    }
}

// Random inserts, replacements and removals checked against std::unordered_map after every step batch.
template <class Map, class KeyOf>
void RunAgainstOracle(Map& map, KeyOf keyOf, int keyRange, int steps, unsigned seed)
{
    // A fixed seed repeats the same operations on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pickKey(0, keyRange - 1);
    std::uniform_int_distribution<int> pickOp(0, 9);
    std::unordered_map<int, int> oracle;
    for (int step = 0; step < steps; ++step) {
        int n = pickKey(random);
        int op = pickOp(random);
        // Of ten equally likely numbers, five insert, four remove and one shrinks, so the map
        // keeps filling, thinning out and changing size.
        if (op < 5) {
            // The step number serves as the value, so a value left over from an earlier insertion
            // of the same key is noticed.
            map.Insert(keyOf(n), step);
            oracle[n] = step;
        } else if (op < 9) {
            // Remove must report whether the key was there, which the oracle knows from its erase
            // count of 1 or 0.
            ASSERT_EQ(map.Remove(keyOf(n)), oracle.erase(n) == 1) << "step " << step;
        } else {
            map.ShrinkToFit();
        }
        // The full check looks up the whole key range, so it runs every 97 steps and once more
        // after the last.
        if (step % 97 == 0 || step == steps - 1) {
            ASSERT_EQ(map.GetCount(), static_cast<int>(oracle.size()));
            ExpectRobinHoodOrder(map);
            for (int k = 0; k < keyRange; ++k) {
                auto found = oracle.find(k);
                auto* value = map.Find(keyOf(k));
                if (found == oracle.end()) {
                    ASSERT_EQ(value, nullptr) << "key " << k << " step " << step;
                } else {
                    ASSERT_NE(value, nullptr) << "key " << k << " step " << step;
                    ASSERT_EQ(*value, found->second);
                }
            }
            int visited = 0;
            // Walking the slots is compared with the stored count, which catches entries that
            // lookups by key would not reveal, such as duplicates.
            for (auto& element : map) {
                (void)element;
                ++visited;
            }
            ASSERT_EQ(visited, map.GetCount());
        }
    }
}

TEST(CHashMapOracle, IntegerKeys)
{
    CHashMap<int, int> map;
    RunAgainstOracle(map, [](int n) { return n * 3 - 500; }, 600, 20000, 1);
}

TEST(CHashMapOracle, ObjectKeys)
{
    CHashMap<KVObjectBase*, int, ObjectSetKeys> map;
    RunAgainstOracle(map, [](int n) { return reinterpret_cast<KVObjectBase*>(ObjectAt(n)); }, 600, 20000, 2);
}

// Heavy clustering: only 8 home slots for 300 keys, many probe-limit growths and long shifts.
struct EightHomesKeys {
    static constexpr bool kFullHeader = true;
    static constexpr bool kComparesKeys = true;
    // Whole hashes repeat here, not just home slots: keys 1 and 9 both give 2. Growing cannot
    // spread them, so about 38 keys share each home at worst and Equal must tell them apart.
    static uint32_t Hash(int key) { return static_cast<uint32_t>(key % 8) + 1u; }
    static bool Equal(int a, int b) { return a == b; }
};

TEST(CHashMapOracle, ClusteredKeys)
{
    CHashMap<int, int, EightHomesKeys> map;
    RunAgainstOracle(map, [](int n) { return n; }, 300, 20000, 3);
}

TEST(CHashMapOracle, TextKeys)
{
    // The names are complete before the first key pointer is taken, and being declared before the
    // map they also outlive it.
    std::vector<std::string> names;
    for (int n = 0; n < 400; ++n) {
        names.push_back("variable" + std::to_string(n));
    }
    TextMap map;
    RunAgainstOracle(map, [&](int n) { return names[static_cast<size_t>(n)].c_str(); }, 400, 20000, 4);
}

// ---- Shrinking, iteration, emptying -------------------------------------------------------------

// Fills to 64 slots with 21 entries, then removes down to count entries.
CHashMap<int, int>* MapOf64SlotsWith(int count)
{
    // The caller owns the map and must delete it; the test below puts it in a unique_ptr.
    auto* map = new CHashMap<int, int>();
    // The 21st insertion finds 20 entries above the mark of 19 and brings the capacity to 64.
    // Removing does not shrink it again, so the tests start from a thinly filled map.
    for (int key = 0; key < 21; ++key) {
        map->Insert(key, key);
    }
    for (int key = count; key < 21; ++key) {
        map->Remove(key);
    }
    return map;
}

TEST(CHashMapShrink, ShrinksToSixtyPercentLoad)
{
    struct Case {
        int count;
        int capacity;
    };
    // 10 entries: trunc(16.67) = 16; 4 entries: trunc(6.67) -> at least 8; 16 entries: 64 <= 4 x 16, no change.
    const Case cases[] = {{10, 16}, {4, 8}, {0, 8}, {15, 32}, {16, 64}, {20, 64}};
    // A size that is not a power of two is rounded up: 15 entries need 25 slots and get 32.
    // Shrinking starts only when the capacity is more than four times the count, so 64 slots stay
    // for 16 entries but not for 15.
    for (const Case& c : cases) {
        std::unique_ptr<CHashMap<int, int>> map(MapOf64SlotsWith(c.count));
        ASSERT_EQ(map->GetCapacity(), 64);
        map->ShrinkToFit();
        EXPECT_EQ(map->GetCapacity(), c.capacity) << c.count << " entries";
        EXPECT_EQ(map->GetCount(), c.count);
        for (int key = 0; key < 21; ++key) {
            EXPECT_EQ(map->Contains(key), key < c.count) << key;
        }
        // The mark must follow the new capacity: 32 slots give 12, not the 25 that belonged to 64.
        EXPECT_EQ(map->GetShrinkMark(), static_cast<int>(c.capacity * 0.4f));
    }
}

TEST(CHashMapIterate, VisitsLiveEntriesOnceInSlotOrder)
{
    CHashMap<int, int> map(64);
    for (int key = 0; key < 30; ++key) {
        map.Insert(key, key + 1000);
    }
    for (int key = 0; key < 30; key += 3) {
        map.Remove(key);
    }
    std::vector<int> keys;
    // Taken after the last insertion, because growth would move the slots and leave this pointer
    // stale.
    const auto* first = map.GetElements();
    const void* previous = nullptr;
    for (auto& element : map) {
        EXPECT_NE(element.hash, 0u);
        EXPECT_EQ(element.value, element.key + 1000);
        // Strictly rising addresses prove both the slot order and that no entry is visited twice.
        EXPECT_TRUE(previous == nullptr || &element > previous);
        EXPECT_EQ(map.FindIndex(element.key), &element - first);
        previous = &element;
        keys.push_back(element.key);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int> expected;
    for (int key = 0; key < 30; ++key) {
        if (key % 3 != 0) {
            expected.push_back(key);
        }
    }
    EXPECT_EQ(keys, expected);
}

TEST(CHashMapEmpty, EmptiesInPlaceAndStaysUsable)
{
    VarMap map;
    for (int id = 0; id < 12; ++id) {
        map.Insert(100000 + id, VarMapCase::MakeValue(id));
    }
    int capacity = map.GetCapacity();
    const auto* slots = map.GetElements();
    map.Empty();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetCapacity(), capacity);
    // The same slot array must remain: emptying clears it in place and allocates nothing new.
    EXPECT_EQ(map.GetElements(), slots);
    EXPECT_EQ(map.Find(100003), nullptr);
    // With no live entry, begin must run past all the empty slots to the end.
    EXPECT_TRUE(map.begin() == map.end());
    map.Insert(100003, VarMapCase::MakeValue(3));
    EXPECT_EQ(*map.Find(100003), VarMapCase::MakeValue(3));
}

// Variable maps keep the four-field header: slot lookups touch one cache line of map state.
static_assert(sizeof(VarMap) == 24);
// A pointer of 8 bytes, an int key and a 32-bit hash fill 16 bytes. With a pointer as key too the
// sum is 20, which alignment to 8 rounds up to 24. The sizes hold for 64-bit builds.
static_assert(sizeof(VarMap::Element) == 16);
static_assert(sizeof(ObjectSet::Element) == 24);

}  // namespace
