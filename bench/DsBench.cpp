// Benchmarks of the data structures: map set and find with number and string keys, a find-next walk and a queue, each against the standard library.
#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/CDS_Queue.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kMapKeys = 1000000;
constexpr int kWalkKeys = 100000;
constexpr int kQueueValues = 1000000;
// Repeats per measurement: each one builds and empties a million-entry structure.
constexpr int kIterations = 3;

// Spread-out numbers, as script keys usually are not 0..n-1.
double NumberKey(int i)
{
    // Gives 0.5, 13.5, 26.5 and so on. A double holds each of these exactly and no two are equal,
    // so a key computed again for the lookup matches the one that was stored.
    return i * 13.0 + 0.5;
}

const std::vector<std::string>& TextKeys()
{
    // Built on the first call and shared afterwards, so the million strings are made once.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> made;
        made.reserve(kMapKeys);
        for (int i = 0; i < kMapKeys; ++i) {
            // The product needs 64 bits: the last key is 999,999 * 7919 = 7,918,992,081, beyond
            // the range of int. Distinct i give distinct keys.
            made.push_back("key_" + std::to_string(int64_t{i} * 7919));
        }
        return made;
    }();
    return keys;
}

const std::vector<RValue>& TextValues()
{
    static const std::vector<RValue> values = [] {
        std::vector<RValue> made;
        // Made from TextKeys in the same order, so the map and its anchor see identical texts in
        // an identical sequence.
        for (const std::string& key : TextKeys()) {
            RValue v = RValue_MakeUndefined();
            RValue_SetString(&v, key.c_str());
            made.push_back(v);
        }
        return made;
    }();
    return values;
}

void BM_DsMapNumberKeys(benchmark::State& state)
{
    for (auto _ : state) {
        // The map lives inside the timed loop, so its construction, growth and destruction all
        // count, as they do for the anchor.
        CDS_Map map;
        for (int i = 0; i < kMapKeys; ++i) {
            const RValue key = RValue_MakeReal(NumberKey(i));
            const RValue value = RValue_MakeReal(i);
            map.Set(&key, &value, nullptr);
        }
        double sum = 0.0;
        for (int i = 0; i < kMapKeys; ++i) {
            const RValue key = RValue_MakeReal(NumberKey(i));
            // The result is used without a null check because the loop above stored each of these
            // keys.
            sum += map.Find(&key)->value.real;
        }
        // Handing the sum to the benchmark library keeps the compiler from dropping the lookups as
        // unused work.
        benchmark::DoNotOptimize(sum);
    }
}
// The count is fixed at 3 instead of being left to the library, which would otherwise choose it
// from the running time.
BENCHMARK(BM_DsMapNumberKeys)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_DsMapNumberKeys_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        // No space is reserved, so rehashing while the map grows is part of the measurement.
        std::unordered_map<double, double> map;
        for (int i = 0; i < kMapKeys; ++i) {
            map[NumberKey(i)] = i;
        }
        double sum = 0.0;
        for (int i = 0; i < kMapKeys; ++i) {
            sum += map.find(NumberKey(i))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DsMapNumberKeys_Anchor)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_DsMapStringKeys(benchmark::State& state)
{
    // Fetched before the timed loop, because the first call has to build all the values.
    const std::vector<RValue>& keys = TextValues();
    for (auto _ : state) {
        CDS_Map map;
        for (int i = 0; i < kMapKeys; ++i) {
            const RValue value = RValue_MakeReal(i);
            map.Set(&keys[static_cast<size_t>(i)], &value, nullptr);
        }
        double sum = 0.0;
        for (const RValue& key : keys) {
            // Looks up with the very RValue objects used for storing, not with separately made
            // strings of equal text.
            sum += map.Find(&key)->value.real;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DsMapStringKeys)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_DsMapStringKeys_Anchor(benchmark::State& state)
{
    const std::vector<std::string>& keys = TextKeys();
    for (auto _ : state) {
        std::unordered_map<std::string, double> map;
        for (int i = 0; i < kMapKeys; ++i) {
            // A new entry copies the key's text into the map, so that copy is timed too.
            map[keys[static_cast<size_t>(i)]] = i;
        }
        double sum = 0.0;
        for (const std::string& key : keys) {
            sum += map.find(key)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DsMapStringKeys_Anchor)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// A whole walk by find-next from the first key: each step goes straight to its key.
void BM_DsMapFindNextWalk(benchmark::State& state)
{
    // Filled once outside the timed loop; the walk only reads it, so each iteration covers the
    // same 100,000 keys.
    CDS_Map map;
    for (int i = 0; i < kWalkKeys; ++i) {
        const RValue key = RValue_MakeReal(NumberKey(i));
        map.Add(&key, &key);
    }
    for (auto _ : state) {
        int steps = 0;
        // Each step hands back the key it was just given, and a null result after the last key
        // ends the walk.
        for (const RValue* key = map.FindFirst(); key != nullptr; key = map.FindNext(key)) {
            ++steps;
        }
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_DsMapFindNextWalk)->Unit(benchmark::kMillisecond);

// The same walk as a lookup of each key followed by a step of the iterator.
void BM_DsMapFindNextWalk_Anchor(benchmark::State& state)
{
    std::unordered_map<double, double> map;
    for (int i = 0; i < kWalkKeys; ++i) {
        map[NumberKey(i)] = NumberKey(i);
    }
    for (auto _ : state) {
        int steps = 0;
        // The lookup cannot miss, since the key comes from the map itself, so stepping past its
        // result is valid and reaches end() after the last entry.
        for (auto it = map.begin(); it != map.end(); it = std::next(map.find(it->first))) {
            ++steps;
        }
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_DsMapFindNextWalk_Anchor)->Unit(benchmark::kMillisecond);

void BM_DsQueue(benchmark::State& state)
{
    for (auto _ : state) {
        // All the values are queued before the first is taken, so the queue holds a million
        // entries at its fullest.
        CDS_Queue queue;
        for (int i = 0; i < kQueueValues; ++i) {
            const RValue value = RValue_MakeReal(i);
            queue.Enqueue(&value);
        }
        RValue out = RValue_MakeUndefined();
        double sum = 0.0;
        // Dequeue reports false once the queue is empty, which ends the loop. One output value is
        // reused throughout, and it only ever receives numbers.
        while (queue.Dequeue(&out)) {
            sum += out.real;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DsQueue)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_DsQueue_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        std::deque<double> queue;
        for (int i = 0; i < kQueueValues; ++i) {
            queue.push_back(i);
        }
        double sum = 0.0;
        while (!queue.empty()) {
            // The front is read before it is popped because pop_front returns nothing; the empty()
            // test guards both, as neither is defined on an empty deque.
            sum += queue.front();
            queue.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DsQueue_Anchor)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace
