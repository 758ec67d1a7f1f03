// Benchmarks of the rollback session core: the state checksum over a 300 KB state against a plain sum
// of the same 16-bit words, and one sync-test frame of the toy game against the toy's step alone.
#include <benchmark/benchmark.h>

#include "ToyGame.h"

#include "multiplayer/lib/Sync.h"

#include <cstring>
#include <vector>

namespace {

// A state of the size a room of a few thousand managed instances saves.
constexpr size_t kStateBytes = 300 * 1024;
constexpr int32_t kToyPlayers = 2;
constexpr int32_t kToyInputSize = 4;

const std::vector<uint8_t>& State()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kStateBytes);
        uint32_t seed = 17;
        for (uint8_t& byte : b) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        return b;
    }();
    return bytes;
}

void BM_RollbackChecksum(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = State();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sync::Checksum(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStateBytes));
}

// The same words, sign-extended and summed once each.
void BM_RollbackChecksum_Anchor(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = State();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            sum += static_cast<uint32_t>(static_cast<int32_t>(word));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStateBytes));
}

std::vector<uint8_t> ToyInput(int32_t frame)
{
    return {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 3), 1, 2};
}

// One frame of the toy under the sync test: idle, input, synchronise, step, save, load the frame
// before, step it again, save again and compare.
void BM_RollbackSyncTestFrame(benchmark::State& state)
{
    RollbackSession session;
    ToyGame toy(session, kToyPlayers, kToyInputSize);
    RollbackSession_StartSyncTest(session, &toy, kToyPlayers, kToyInputSize, false, false);
    int32_t frame = 0;
    for (auto _ : state) {
        toy.RunFrame(ToyInput(frame++));
    }
    if (toy.resimulations + 1 != frame || !toy.dumps.empty()) {
        state.SkipWithError("the sync test did not verify every frame");
    }
    RollbackSession_Init(session);
}

// The toy's frame alone: its step over the same inputs.
void BM_RollbackSyncTestFrame_Anchor(benchmark::State& state)
{
    RollbackSession session;
    ToyGame toy(session, kToyPlayers, kToyInputSize);
    std::vector<uint8_t> inputs(kToyPlayers * kToyInputSize);
    int32_t frame = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> local = ToyInput(frame++);
        std::memcpy(inputs.data(), local.data(), local.size());
        toy.Step(inputs.data());
        benchmark::DoNotOptimize(toy.state);
    }
}

}  // namespace

BENCHMARK(BM_RollbackChecksum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackChecksum_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackSyncTestFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RollbackSyncTestFrame_Anchor)->Unit(benchmark::kMicrosecond);
