// Benchmarks of the engine hash map against std::unordered_map: insert, find hit, find miss and remove.
#include "Platform/CHashMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Stand-ins for collected objects: 64-byte blocks, as the object sets see them.
struct BenchObject {
    alignas(64) char bytes[64];
};

// Keys present in the map (in a shuffled insertion order), the same keys in another order for
// lookups (so that node-based maps do not find their nodes in allocation order), and absent keys.
template <class Key>
struct KeySet {
    std::vector<Key> present;
    std::vector<Key> lookups;
    std::vector<Key> absent;

    void ShuffleLookups()
    {
        lookups = present;
        std::mt19937 random(4242);
        std::shuffle(lookups.begin(), lookups.end(), random);
    }
};

std::vector<int> ShuffledInts(int count, int base)
{
    std::vector<int> keys(static_cast<size_t>(count));
    std::mt19937 random(12345);
    for (int i = 0; i < count; ++i) {
        // Spread-out keys rather than 0..n-1, which would flatter both hashes.
        keys[static_cast<size_t>(i)] = base + i * 13;
    }
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

// The keys of a run, made for it rather than kept for the program's life (the million-key sets and
// their objects take about 170 MB).
KeySet<int> IntKeys(int count)
{
    KeySet<int> set;
    set.present = ShuffledInts(count, 1);
    set.absent = ShuffledInts(count, 1 + 13 * count);
    set.ShuffleLookups();
    return set;
}

// Pointer keys into objects the set owns: present keys at even slots, absent ones at odd slots.
struct PointerKeySet : KeySet<BenchObject*> {
    std::unique_ptr<BenchObject[]> objects;
};

PointerKeySet PointerKeys(int count)
{
    PointerKeySet set;
    set.objects.reset(new BenchObject[2 * static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) {
        set.present.push_back(&set.objects[2 * static_cast<size_t>(i)]);
        set.absent.push_back(&set.objects[2 * static_cast<size_t>(i) + 1]);
    }
    std::mt19937 random(777);
    std::shuffle(set.present.begin(), set.present.end(), random);
    std::shuffle(set.absent.begin(), set.absent.end(), random);
    set.ShuffleLookups();
    return set;
}

// The same four operations over either container.
template <class Key>
struct EngineMap {
    using Policy = std::conditional_t<std::is_pointer_v<Key>, ObjectSetKeys, CHashMapIntKeys>;
    CHashMap<Key, Key, Policy> map;
    void Insert(Key key) { map.Insert(key, key); }
    bool Find(Key key) { return map.Find(key) != nullptr; }
    void Remove(Key key) { map.Remove(key); }
};

template <class Key>
struct StdMap {
    std::unordered_map<Key, Key> map;
    void Insert(Key key) { map[key] = key; }
    bool Find(Key key) { return map.find(key) != map.end(); }
    void Remove(Key key) { map.erase(key); }
};

template <class Key>
auto KeysFor(int count)
{
    if constexpr (std::is_pointer_v<Key>) {
        return PointerKeys(count);
    } else {
        return IntKeys(count);
    }
}

template <template <class> class Map, class Key>
void BM_Insert(benchmark::State& state)
{
    const auto keys = KeysFor<Key>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Map<Key> map;
        for (Key key : keys.present) {
            map.Insert(key);
        }
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.present.size()));
}

template <template <class> class Map, class Key, bool Hit>
void BM_Find(benchmark::State& state)
{
    const auto keys = KeysFor<Key>(static_cast<int>(state.range(0)));
    Map<Key> map;
    for (Key key : keys.present) {
        map.Insert(key);
    }
    const auto& probes = Hit ? keys.lookups : keys.absent;
    for (auto _ : state) {
        int found = 0;
        for (Key key : probes) {
            found += map.Find(key);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

// Removals per timed stretch: pausing the timer costs microseconds, so small maps are removed in batches.
constexpr int64_t kRemovalsPerBatch = 100000;

template <template <class> class Map, class Key>
void BM_Remove(benchmark::State& state)
{
    const auto keys = KeysFor<Key>(static_cast<int>(state.range(0)));
    const int64_t count = static_cast<int64_t>(keys.present.size());
    const size_t batch = static_cast<size_t>(std::max<int64_t>(1, kRemovalsPerBatch / count));
    std::vector<std::unique_ptr<Map<Key>>> maps(batch);
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& map : maps) {
            map = std::make_unique<Map<Key>>();
            for (Key key : keys.present) {
                map->Insert(key);
            }
        }
        state.ResumeTiming();
        for (auto& map : maps) {
            for (Key key : keys.lookups) {
                map->Remove(key);
            }
        }
        state.PauseTiming();
        for (auto& map : maps) {
            map.reset();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count * static_cast<int64_t>(batch));
}

// 1e3 entries stay in cache; 1e6 entries do not.
#define CHASHMAP_BENCH_SIZES ->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_Insert<EngineMap, int>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Insert<StdMap, int>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Insert<EngineMap, BenchObject*>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Insert<StdMap, BenchObject*>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<EngineMap, int, true>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<StdMap, int, true>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<EngineMap, BenchObject*, true>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<StdMap, BenchObject*, true>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<EngineMap, int, false>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<StdMap, int, false>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<EngineMap, BenchObject*, false>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Find<StdMap, BenchObject*, false>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Remove<EngineMap, int>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Remove<StdMap, int>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Remove<EngineMap, BenchObject*>) CHASHMAP_BENCH_SIZES;
BENCHMARK(BM_Remove<StdMap, BenchObject*>) CHASHMAP_BENCH_SIZES;

}  // namespace
