// Benchmarks of the debug-input recorder: 10,000 frames of every flag recorded and saved, against compressing the same bytes alone.
#include <benchmark/benchmark.h>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/InputRecorder.h"
#include "Harness/ScratchFolder.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {

// Frames of one recording: about three minutes at 60 frames a second.
constexpr int kFrames = 10000;
constexpr int32_t kAllFlags = INPUT_RECORD_MOUSE | INPUT_RECORD_ALL_DEVICES | INPUT_RECORD_KEYBOARD;

// One folder for the whole process, created on first use.
ScratchFolder& Area()
{
    static ScratchFolder folder("bench-input");
    return folder;
}

// Resets first, so each call records exactly kFrames frames from a fresh start instead of adding
// to an earlier recording.
void RecordFrames()
{
    InputRecorder_ResetForTest();
    InputRecorder_Start(kAllFlags);
    for (int frame = 0; frame < kFrames; ++frame) {
        InputRecorder_RecordFrame();
    }
}

void BM_InputRecorderRecordAndSave(benchmark::State& state)
{
    // The save prefix is shared state: it is set to the scratch folder ahead of the loop and reset
    // after it, so later benchmarks do not inherit it.
    LoadSave_Reset();
    LoadSave_SetSavePrefix(Area().Path().c_str());
    for (auto _ : state) {
        RecordFrames();
        InputRecorder_Save("bench.rec");
    }
    InputRecorder_ResetForTest();
    LoadSave_Reset();
}

void BM_InputRecorderRecordAndSave_Anchor(benchmark::State& state)
{
    RecordFrames();
    IBuffer* recorded = Buffer_Get(InputRecorder_Get().recordBuffer);
    // The write position after recording is the number of bytes recorded, so only those are
    // compressed and not the buffer's unused space. The recording itself happens once, outside the
    // timing.
    const int size = static_cast<int>(recorded->position);
    for (auto _ : state) {
        uint32_t length = 0;
        void* compressed = recorded->Compress(0, size, &length);
        benchmark::DoNotOptimize(compressed);
        // Each Compress call hands back a block that the caller frees.
        MEMORY_FREE(compressed);
    }
    InputRecorder_ResetForTest();
}

}  // namespace

BENCHMARK(BM_InputRecorderRecordAndSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputRecorderRecordAndSave_Anchor)->Unit(benchmark::kMillisecond);
