// Rollback game state: saving and loading the instance section of 1,000 managed instances with ten variables each, against a copy of the same bytes.
#include "BenchScript.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Harness/TestRoom.h"
#include "multiplayer/RollbackGameState.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times writing a room's instances into a byte buffer and loading them back, with a plain copy of
// equally many bytes as the yardstick for both. Each benchmark builds its own world and saves it
// once before the timed loop, which yields the section's bytes and the id list that a load needs
// beside them. The save loop then writes that section over and over into one buffer, while the
// load loop reads the same bytes into the same live room. After the loop, the save checks the
// section's size and the load saves again and compares bytes, so a wrong result is reported as an
// error.
constexpr int32_t kInstanceCount = 1000;
constexpr int32_t kManagedObject = 0;
constexpr int32_t kInternalObject = 1;
// Loads leave the values they replaced to the collector: it runs (outside the timing) this often.
constexpr int64_t kCollectEvery = 8;
// A state's first capacity, as the session makes it.
constexpr int kStateStartBytes = 128;

// A room of managed instances, each with seven numbers, a string, a small struct and an array of four
// numbers.
class StateWorld {
public:
    // The object is defined and linked before the loop, because every instance is created from its
    // index.
    StateWorld()
    {
        m_room = m_testRoom.Open();
        auto* managed = new CObject(kManagedObject);
        managed->flags |= OBJECT_FLAG_MANAGED;
        Object_AddDefinition(managed);
        Object_AddInternal(kInternalObject);
        Object_LinkAll();
        const char* const numbers[] = {"bench_hp", "bench_mp", "bench_speed", "bench_score", "bench_level",
                                       "bench_timer", "bench_combo"};
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            CInstance* instance = m_room->CreateInstanceAtDepth(static_cast<float>(i), 0.0f, 0, kManagedObject);
            for (int32_t n = 0; n < 7; ++n) {
                // No two numbers in the room are equal, since n stays below 7: instance 2 gives
                // its fourth variable 2 * 7 + 3 = 17, and the largest value is 999 * 7 + 6 = 6999.
                instance->AddReal(numbers[n], i * 7 + n);
            }
            instance->AddString("bench_name", ("unit " + std::to_string(i)).c_str());
            RValue bag = RValue_MakeUndefined();
            KVObjectBase* small = RValue_SetNewStruct(&bag);
            small->AddReal("bench_gold", i);
            small->AddString("bench_item", "sword");
            instance->AddValue("bench_bag", &bag);
            RValue path = RValue_MakeUndefined();
            RValue_SetNewArray(&path, nullptr);
            for (int32_t k = 0; k < 4; ++k) {
                const RValue step = RValue_MakeReal(i + k);
                // Instance 5 gets the path 5, 6, 7, 8.
                RefArray_EnsureIndex(path.arr, &step, nullptr, k);
            }
            instance->AddValue("bench_path", &path);
            RValue_Free(&path);
        }
    }
    ~StateWorld()
    {
        // The instances go to the test room before it closes, and the collector runs last, when
        // the room is gone.
        for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
            m_testRoom.Own(instance);
        }
        m_testRoom.Close();
        GC_CollectAll();
    }
    StateWorld(const StateWorld&) = delete;
    StateWorld& operator=(const StateWorld&) = delete;

    // The section as it is now, with its id list.
    void Save(std::vector<uint8_t>* bytes, std::vector<uint8_t>* idList)
    {
        // The buffer starts small and grows as needed, so only usedSize tells how much of it is
        // the section.
        IBuffer buffer(kStateStartBytes, buffer_grow, 1);
        uint8_t* list = nullptr;
        uint32_t listSize = 0;
        uint32_t count = 0;
        Rollback_SaveInstances(&buffer, &list, &listSize, &count);
        bytes->assign(buffer.data, buffer.data + buffer.usedSize);
        idList->assign(list, list + listSize);
        // The save call allocates the list and leaves it to the caller, so it is freed here once
        // its bytes are copied.
        MEMORY_FREE(list);
    }

private:
    // Declared first, so it is constructed before the test room and destroyed after it.
    BenchScriptScope m_scope;
    TestRoom m_testRoom;
    CRoom* m_room = nullptr;
};

void SectionCounters(benchmark::State& state, size_t bytes)
{
    state.counters["state_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_RollbackSaveInstances(benchmark::State& state)
{
    StateWorld world;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> idList;
    world.Save(&bytes, &idList);
    // Sized from the first save, so the timed passes begin with room for the whole section.
    IBuffer buffer(static_cast<int>(bytes.size()), buffer_grow, 1);
    for (auto _ : state) {
        // Without this rewind each pass would write behind the one before, and the size check
        // below would fail.
        buffer.position = 0;
        buffer.usedSize = 0;
        uint8_t* list = nullptr;
        uint32_t listSize = 0;
        uint32_t count = 0;
        benchmark::DoNotOptimize(Rollback_SaveInstances(&buffer, &list, &listSize, &count));
        MEMORY_FREE(list);
    }
    if (buffer.usedSize != bytes.size()) {
        state.SkipWithError("the saved section changed size");
    }
    SectionCounters(state, bytes.size());
}

// The same number of bytes copied once.
void BM_RollbackSaveInstances_Anchor(benchmark::State& state)
{
    StateWorld world;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> idList;
    world.Save(&bytes, &idList);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Nothing reads the copy, so these two calls keep the compiler from dropping the memcpy.
        benchmark::ClobberMemory();
    }
    SectionCounters(state, bytes.size());
}

void BM_RollbackLoadInstances(benchmark::State& state)
{
    StateWorld world;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> idList;
    world.Save(&bytes, &idList);
    bool loaded = true;
    int64_t loads = 0;
    for (auto _ : state) {
        IBuffer buffer(bytes.data(), static_cast<int>(bytes.size()), buffer_fixed, 1, false);
        // The load stands left of &&, so it still runs after an earlier failure, and one failure
        // keeps the flag false.
        loaded = Rollback_LoadInstances(&buffer, idList.data(), static_cast<uint32_t>(idList.size())) && loaded;
        if (++loads % kCollectEvery == 0) {
            state.PauseTiming();
            GC_CollectAll();
            state.ResumeTiming();
        }
    }
    std::vector<uint8_t> again;
    std::vector<uint8_t> againList;
    world.Save(&again, &againList);
    // Equal bytes show that repeated loads neither lost nor changed anything the section records.
    if (!loaded || again != bytes) {
        state.SkipWithError("the loaded section does not save back to the same bytes");
    }
    SectionCounters(state, bytes.size());
}

// The same bytes copied back once.
void BM_RollbackLoadInstances_Anchor(benchmark::State& state)
{
    BM_RollbackSaveInstances_Anchor(state);
}

}  // namespace

BENCHMARK(BM_RollbackSaveInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackSaveInstances_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackLoadInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackLoadInstances_Anchor)->Unit(benchmark::kMicrosecond);
