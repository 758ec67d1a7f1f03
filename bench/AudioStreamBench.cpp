// Benchmarks of the audio library's streams, with the real-time factor: a WAV file streamed into queue
// blocks against plain fread of it, and (when the host has the encoder to make the file) a Vorbis
// file streamed into queue blocks against the decoder's own read loop over it.
#include <benchmark/benchmark.h>

#include "AudioBenchFiles.h"
#include "Harness/ScratchFolder.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/WavFileStream.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Ten seconds of 16-bit stereo at 44100 Hz: long enough that opening is a small part.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kFrameBytes = 4;
// RIFF header, 'fmt ' chunk of 16 bytes and the 'data' chunk header.
constexpr size_t kHeaderBytes = 44;

std::string U32(uint32_t value)
{
    return std::string{char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24)};
}

const std::string& WavPath()
{
    static ScratchFolder folder("bench-audio");
    static const std::string path = [] {
        const uint32_t dataBytes = kRate * kSeconds * kFrameBytes;
        std::string fmt = std::string("\x01\x00\x02\x00", 4) + U32(kRate) + U32(kRate * kFrameBytes) +
                          std::string("\x04\x00\x10\x00", 4);
        std::string data(dataBytes, '\0');
        for (uint32_t i = 0; i < dataBytes; ++i) {
            data[i] = char((i * 7) & 0xFF);
        }
        const std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(dataBytes) + data;
        folder.WriteFile("tone.wav", "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks);
        return folder / "tone.wav";
    }();
    return path;
}

void Account(benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void BM_WavStream(benchmark::State& state)
{
    const std::string& path = WavPath();
    std::vector<uint8_t> memory(kQueueBufferBytes);
    // One block reused, as a queue reuses its two.
    QueueBuffer block(memory.data(), kQueueBufferBytes, 1);
    int64_t bytes = 0;
    for (auto _ : state) {
        WavFileStream stream(path.c_str());
        stream.Open();
        bytes = 0;
        while (stream.GetState() == StreamState::Ready) {
            block.Reset();
            stream.Read(&block);
            bytes += int64_t(block.GetUsed());
        }
        stream.Close();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes != int64_t(kRate) * kSeconds * kFrameBytes) {
        state.SkipWithError("the stream did not read the whole data chunk");
    }
    Account(state, bytes);
}

// The least any WAV reader does: read the 44-byte header, then the samples in blocks of the same size.
void BM_WavStream_Anchor(benchmark::State& state)
{
    const std::string& path = WavPath();
    std::vector<uint8_t> memory(kQueueBufferBytes);
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        char header[kHeaderBytes];
        benchmark::DoNotOptimize(std::fread(header, 1, sizeof header, file));
        bytes = 0;
        size_t got = 0;
        while ((got = std::fread(memory.data(), 1, memory.size(), file)) > 0) {
            bytes += int64_t(got);
        }
        std::fclose(file);
        benchmark::DoNotOptimize(bytes);
    }
    Account(state, bytes);
}

}  // namespace

// The Vorbis file: the WAV's samples encoded by the host's encoder; empty when it failed.
const std::string& AudioBench_VorbisPath()
{
    static ScratchFolder folder("bench-vorbis");
    static const std::string path = [] {
        const std::string raw = ScratchFolder::ReadFile(WavPath()).substr(kHeaderBytes);
        folder.WriteFile("tone.raw", raw);
        const std::string script = "cd '" + ScratchFolder_HostPath(folder.Path()) +
                                   "' && /usr/bin/oggenc -Q -r -B 16 --raw-endianness 0 -C 2 -R 44100 -o tone.tmp "
                                   "tone.raw && mv tone.tmp tone.ogg";
        return ScratchFolder_RunHostShell(script, folder / "tone.ogg") ? folder / "tone.ogg" : std::string();
    }();
    return path;
}

namespace {

const std::string& VorbisPath() { return AudioBench_VorbisPath(); }

void BM_VorbisStream(benchmark::State& state)
{
    const std::string& path = VorbisPath();
    if (path.empty()) {
        state.SkipWithError("the host's encoder made no file");
        return;
    }
    std::vector<uint8_t> memory(kQueueBufferBytes);
    QueueBuffer block(memory.data(), kQueueBufferBytes, 1);
    int64_t bytes = 0;
    for (auto _ : state) {
        VorbisFileStream stream(path.c_str());
        stream.Open();
        bytes = 0;
        while (stream.GetState() == StreamState::Ready) {
            block.Reset();
            stream.Read(&block);
            bytes += int64_t(block.GetUsed());
        }
        stream.Close();
        benchmark::DoNotOptimize(bytes);
    }
    Account(state, bytes);
}

size_t StdioRead(void* buffer, size_t size, size_t count, void* file)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}
int StdioSeek(void* file, ogg_int64_t offset, int origin)
{
    return _fseeki64(static_cast<FILE*>(file), offset, origin);
}
int StdioClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }
long StdioTell(void* file) { return long(_ftelli64(static_cast<FILE*>(file))); }

// The decoder's own loop over the same file, into a buffer of the same size.
void BM_VorbisStream_Anchor(benchmark::State& state)
{
    const std::string& path = VorbisPath();
    if (path.empty()) {
        state.SkipWithError("the host's encoder made no file");
        return;
    }
    std::vector<char> memory(kQueueBufferBytes);
    int64_t bytes = 0;
    for (auto _ : state) {
        OggVorbis_File decoder;
        ov_open_callbacks(std::fopen(path.c_str(), "rb"), &decoder, nullptr, 0,
                          ov_callbacks{StdioRead, StdioSeek, StdioClose, StdioTell});
        bytes = 0;
        long got = 0;
        while ((got = ov_read(&decoder, memory.data(), int(memory.size()), nullptr)) > 0) {
            bytes += got;
        }
        ov_clear(&decoder);
        benchmark::DoNotOptimize(bytes);
    }
    Account(state, bytes);
}

// Registered only where the host has the encoder (vorbis-tools).
const bool g_VorbisRegistered = [] {
    if (GetFileAttributesA("Z:\\usr\\bin\\oggenc") == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    benchmark::RegisterBenchmark("BM_VorbisStream", BM_VorbisStream)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VorbisStream_Anchor", BM_VorbisStream_Anchor)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK(BM_WavStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavStream_Anchor)->Unit(benchmark::kMillisecond);
