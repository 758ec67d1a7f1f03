// Benchmarks of buffers: raw block writes and reads against memcpy, typed writes against a byte vector, digests, and inflating against zlib's uncompress.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <zlib.h>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Buffer/MD5.h"
#include "Files/Buffer/SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

// One block of the raw-copy benchmarks: large enough that the copy, not the call, is measured.
constexpr int kBlockBytes = 1 << 20;
// Typed writes per iteration: enough growth steps for the doubling to show.
constexpr int kTypedWrites = 10'000'000;
// Plain bytes per compressed byte of the inflate benchmark.
constexpr int kInflatedBytes = 64 << 20;

// Deterministic filler, so that every run copies and digests the same bytes. Each byte is bits 13
// to 20 of the index times a large odd constant: index 0 gives 0, index 1 gives 187 and index 2
// gives 119.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    return bytes;
}

void BM_BufferWriteArray1MB(benchmark::State& state)
{
    std::vector<uint8_t> block = Pattern(kBlockBytes);
    Buffer_Standard buffer(kBlockBytes, buffer_fixed, 1);
    for (auto _ : state) {
        // The fixed buffer holds exactly one block, so each pass must start at byte 0 again;
        // without this the second write would begin at the end.
        buffer.position = 0;
        buffer.WriteArray(BUFFER_TYPE_U8, block.data(), kBlockBytes);
        benchmark::DoNotOptimize(buffer.data);
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_BufferWriteArray1MB_Anchor(benchmark::State& state)
{
    std::vector<uint8_t> block = Pattern(kBlockBytes);
    std::vector<uint8_t> target(kBlockBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), block.data(), kBlockBytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume the target is read, so it cannot drop or merge the copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_BufferReadRaw1MB(benchmark::State& state)
{
    Buffer_Standard buffer(kBlockBytes, buffer_fixed, 1);
    std::vector<uint8_t> target(kBlockBytes);
    for (auto _ : state) {
        // Rewinds so that each pass has a whole block left to read.
        buffer.position = 0;
        buffer.ReadRaw(target.data(), 1, kBlockBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_BufferReadRaw1MB_Anchor(benchmark::State& state)
{
    // One plain memcpy loop is the yardstick for both directions.
    BM_BufferWriteArray1MB_Anchor(state);
}

void BM_BufferTypedU32Writes(benchmark::State& state)
{
    RValue value = RValue_MakeReal(123456);
    for (auto _ : state) {
        // Made inside the loop with size 0, so each iteration pays for the whole growth up to
        // 40,000,000 bytes, and for the release.
        Buffer_Standard buffer(0, buffer_grow, 1);
        for (int i = 0; i < kTypedWrites; ++i) {
            buffer.Write(BUFFER_TYPE_U32, &value);
        }
        benchmark::DoNotOptimize(buffer.data);
    }
}

void BM_BufferTypedU32Writes_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        // Starts empty with no reserve, so the vector regrows in each iteration just as the buffer
        // does.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kTypedWrites; ++i) {
            uint32_t word = 123456;
            const auto* p = reinterpret_cast<const uint8_t*>(&word);
            bytes.insert(bytes.end(), p, p + sizeof word);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The digests' anchor is Python's hashlib on the same bytes, timed outside this program (see the note).
void BM_DigestSHA1_1MB(benchmark::State& state)
{
    std::vector<uint8_t> block = Pattern(kBlockBytes);
    for (auto _ : state) {
        // A digest context carries running state, so each pass sets up its own and hashes the
        // block from the beginning.
        SHA1Context context;
        SHA1Reset(&context);
        SHA1Input(&context, block.data(), kBlockBytes);
        SHA1Result(&context);
        benchmark::DoNotOptimize(context.digestWords[0]);
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void BM_DigestMD5_1MB(benchmark::State& state)
{
    std::vector<uint8_t> block = Pattern(kBlockBytes);
    for (auto _ : state) {
        // As with SHA-1, initialising and finishing are inside the timing; against a 1 MB block
        // they hardly count.
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, block.data(), kBlockBytes);
        MD5Final(&context);
        benchmark::DoNotOptimize(context.digest[0]);
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

// Zeros are close to deflate's best case, about a thousand to one, so 64 MB packs into some 65 KB
// and the time measured is mostly that of producing output.
std::vector<uint8_t> CompressedZeros()
{
    std::vector<uint8_t> plain(kInflatedBytes, 0);
    // Goes in as the capacity of the packed vector and comes back from compress as the bytes
    // really written, which the resize below then trims to.
    uLongf length = compressBound(kInflatedBytes);
    std::vector<uint8_t> packed(length);
    compress(packed.data(), &length, plain.data(), kInflatedBytes);
    packed.resize(length);
    return packed;
}

void BM_BufferDecompress(benchmark::State& state)
{
    std::vector<uint8_t> packed = CompressedZeros();
    Buffer_Standard buffer(static_cast<int>(packed.size()), buffer_fixed, 1);
    std::memcpy(buffer.data, packed.data(), packed.size());
    // The memcpy above goes round the buffer's own write methods, so the used size is set by hand
    // to cover the packed bytes.
    buffer.usedSize = buffer.size;
    for (auto _ : state) {
        uint32_t length = 0;
        void* out = buffer.Decompress(&length);
        benchmark::DoNotOptimize(out);
        // Each call hands back a new block that the caller owns; kept, they would add 64 MB per
        // iteration.
        MEMORY_FREE(out);
    }
    // Counts the plain bytes produced, not the packed ones read, so the rate compares directly
    // with the anchor's. The iteration count is 64-bit, which keeps the product from overflowing
    // an int.
    state.SetBytesProcessed(state.iterations() * kInflatedBytes);
}

void BM_BufferDecompress_Anchor(benchmark::State& state)
{
    std::vector<uint8_t> packed = CompressedZeros();
    for (auto _ : state) {
        // Allocated and freed inside the loop, because the buffer's Decompress also returns a
        // fresh block each time.
        auto* out = static_cast<uint8_t*>(MEMORY_ALLOC(kInflatedBytes));
        // Set again on every pass: uncompress takes the capacity from it and overwrites it with
        // the length produced.
        uLongf length = kInflatedBytes;
        uncompress(out, &length, packed.data(), static_cast<uLong>(packed.size()));
        benchmark::DoNotOptimize(out);
        MEMORY_FREE(out);
    }
    state.SetBytesProcessed(state.iterations() * kInflatedBytes);
}

}  // namespace

BENCHMARK(BM_BufferWriteArray1MB);
BENCHMARK(BM_BufferWriteArray1MB_Anchor);
BENCHMARK(BM_BufferReadRaw1MB);
BENCHMARK(BM_BufferReadRaw1MB_Anchor);
BENCHMARK(BM_BufferTypedU32Writes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferTypedU32Writes_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestSHA1_1MB);
BENCHMARK(BM_DigestMD5_1MB);
BENCHMARK(BM_BufferDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferDecompress_Anchor)->Unit(benchmark::kMillisecond);
