// Benchmarks of the buffer built-ins: the strided copy against a memcpy loop, and typed writes and reads through the registry against direct calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchScript.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"

namespace {

// Elements of the strided copy and their size: a million small records, as in vertex data.
constexpr int kStrideElements = 1'000'000;
// Half of kStride: in every 32-byte slot 16 bytes are copied and 16 skipped.
constexpr int kElementBytes = 16;
// Gap between elements on both sides, so the copy is truly strided.
constexpr int kStride = 32;
// Typed values per iteration of the registry benchmarks: enough to hide the loop.
constexpr int kTypedCalls = 100'000;

void BM_BufferCopyStride(benchmark::State& state)
{
    // Must come before the registration, since making the scope clears the built-ins; its
    // destructor clears them again on every way out, the early return included.
    BenchScriptScope scope;
    Buffer_RegisterFunctions();
    const FunctionRecord* copy = BenchScript_Builtin(state, "buffer_copy_stride");
    // The look-up has already marked the benchmark as skipped, so returning is enough; no buffer
    // exists yet that would need deleting.
    if (copy == nullptr) {
        return;
    }
    // Room for 32,000,000 bytes. The last element starts at 999,999 * 32 = 31,999,968 and ends 16
    // bytes later, inside the buffer.
    const int32_t source = Buffer_Create(kStrideElements * kStride, buffer_fixed, 1);
    const int32_t dest = Buffer_Create(kStrideElements * kStride, buffer_fixed, 1);
    // In order: source buffer, its offset, element size, source stride, element count, destination
    // buffer, its offset and its stride.
    RValue args[8] = {RValue_MakeReal(source),        RValue_MakeReal(0), RValue_MakeReal(kElementBytes),
                      RValue_MakeReal(kStride),       RValue_MakeReal(kStrideElements), RValue_MakeReal(dest),
                      RValue_MakeReal(0),             RValue_MakeReal(kStride)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        copy->function(result, nullptr, nullptr, 8, args);
        // Looked up again in each pass, a cost that disappears beside a million element copies.
        benchmark::DoNotOptimize(Buffer_Get(dest)->data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStrideElements);
    Buffer_Delete(source);
    Buffer_Delete(dest);
}

void BM_BufferCopyStride_Anchor(benchmark::State& state)
{
    std::vector<uint8_t> source(static_cast<size_t>(kStrideElements) * kStride);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state) {
        for (int i = 0; i < kStrideElements; ++i) {
            // The same layout as the built-in's arguments: element 3, for instance, goes from byte
            // 96 to byte 96, and bytes 112 to 127 stay untouched.
            std::memcpy(dest.data() + static_cast<size_t>(i) * kStride, source.data() + static_cast<size_t>(i) * kStride,
                        kElementBytes);
        }
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStrideElements);
}

void BM_BufferWriteReadRegistry(benchmark::State& state)
{
    BenchScriptScope scope;
    Buffer_RegisterFunctions();
    const FunctionRecord* write = BenchScript_Builtin(state, "buffer_write");
    const FunctionRecord* read = BenchScript_Builtin(state, "buffer_read");
    const FunctionRecord* seek = BenchScript_Builtin(state, "buffer_seek");
    if (write == nullptr || read == nullptr || seek == nullptr) {
        return;
    }
    // Four bytes for each U32 at alignment 4, so the 400,000 bytes are filled exactly by one round
    // of writes, without padding.
    const int32_t index = Buffer_Create(kTypedCalls * 4, buffer_fixed, 4);
    RValue writeArgs[3] = {RValue_MakeRef(kRefBuffer, index), RValue_MakeReal(BUFFER_TYPE_U32), RValue_MakeReal(7)};
    RValue readArgs[2] = {RValue_MakeRef(kRefBuffer, index), RValue_MakeReal(BUFFER_TYPE_U32)};
    RValue seekArgs[3] = {RValue_MakeRef(kRefBuffer, index), RValue_MakeReal(BUFFER_SEEK_START), RValue_MakeReal(0)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        // Each round of writes needs the position at 0, because the previous iteration's reads
        // left it at the end.
        seek->function(result, nullptr, nullptr, 3, seekArgs);
        for (int i = 0; i < kTypedCalls; ++i) {
            write->function(result, nullptr, nullptr, 3, writeArgs);
        }
        // Back to the start once more, so that the reads cover the values just written.
        seek->function(result, nullptr, nullptr, 3, seekArgs);
        for (int i = 0; i < kTypedCalls; ++i) {
            read->function(result, nullptr, nullptr, 2, readArgs);
        }
        benchmark::DoNotOptimize(result);
    }
    // Each iteration makes 100,000 writes and 100,000 reads, hence the factor 2; the two seeks are
    // not counted as items.
    state.SetItemsProcessed(state.iterations() * kTypedCalls * 2);
    Buffer_Delete(index);
}

void BM_BufferWriteReadRegistry_Anchor(benchmark::State& state)
{
    const int32_t index = Buffer_Create(kTypedCalls * 4, buffer_fixed, 4);
    // Fetched once, outside the loop, so the anchor leaves out finding the buffer and unpacking
    // arguments on each call; the gap to the registry benchmark is the price of those. The pointer
    // must not be used after Buffer_Delete.
    IBuffer* buffer = Buffer_Get(index);
    RValue value = RValue_MakeReal(7);
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        buffer->Seek(BUFFER_SEEK_START, 0);
        for (int i = 0; i < kTypedCalls; ++i) {
            buffer->Write(BUFFER_TYPE_U32, &value);
        }
        buffer->Seek(BUFFER_SEEK_START, 0);
        for (int i = 0; i < kTypedCalls; ++i) {
            buffer->Read(BUFFER_TYPE_U32, &result);
        }
        // Keeps the last value read observable, so the read loop is not optimised away.
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kTypedCalls * 2);
    Buffer_Delete(index);
}

}  // namespace

// Each benchmark shares its unit with its anchor, so the two lines of the report can be compared
// directly.
BENCHMARK(BM_BufferCopyStride)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferCopyStride_Anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferWriteReadRegistry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufferWriteReadRegistry_Anchor)->Unit(benchmark::kMicrosecond);
