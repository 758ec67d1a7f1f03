// Benchmark of reading one due 1280 x 720 video frame (BGRX to RGBA) against a plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "FakeSourceReader.h"
#include "Files/Video/VideoLibrary.h"
#include "Files/Video/VideoPlayer.h"

namespace {

// The frame size the goal is stated for.
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
// Widening the first factor makes the whole product size_t: 1280 * 720 * 4 = 3,686,400 bytes.
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> bytes(kFrameBytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The product is taken before the shift and the cast keeps the low eight bits: byte 0 is
        // 0, and byte 1 is 2654435761 >> 13 = 324027, which leaves 187.
        bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    return bytes;
}

void BM_VideoReadFrame720p(benchmark::State& state)
{
    if (!Video_LoadLibraries() || !FakeReader_BindPlatform()) {
        state.SkipWithError("Media Foundation is not available");
        return;
    }
    FakeReaderSetup setup;
    setup.width = kWidth;
    setup.height = kHeight;
    setup.stride = static_cast<int32_t>(kWidth * 4);
    FakeSourceReader reader(setup);
    FakeSample frame;
    frame.bytes = Pattern();
    frame.duration = 1;
    reader.repeat = FakeReader_MakeSample(frame);
    reader.AddRef();
    if (!VideoPlayer_OpenWithReader(&reader)) {
        state.SkipWithError("the player did not open");
        return;
    }
    std::vector<uint8_t> pixels(kFrameBytes);
    for (auto _ : state) {
        // The clock reaches the held frame's end: exactly one new sample is due.
        Video_GetPlayer()->target = Video_GetPlayer()->position;
        benchmark::DoNotOptimize(Video_ReadFrame(pixels.data(), kWidth, kHeight));
        // Makes the compiler treat the written pixels as observed, so no pass can be dropped.
        benchmark::ClobberMemory();
    }
    // The player goes down while the reader, a local of this function, and its sample are still
    // alive; the sample reference held here is given back afterwards.
    Video_Shutdown();
    reader.repeat->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

// Copies the same pattern at the same size, with both buffers made before the loop, so its bytes
// per second compare directly with the frame read's.
void BM_VideoReadFrame720p_Anchor(benchmark::State& state)
{
    const std::vector<uint8_t> source = Pattern();
    std::vector<uint8_t> pixels(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(pixels.data(), source.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

}  // namespace

BENCHMARK(BM_VideoReadFrame720p);
BENCHMARK(BM_VideoReadFrame720p_Anchor);
