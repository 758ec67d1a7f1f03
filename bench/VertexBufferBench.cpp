// User vertex-buffer benchmarks: writes through the registry (checked and unchecked sets) against a memcpy, and a frozen buffer drawn per frame against the copy path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchDevice.h"
#include "BenchScript.h"
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Vertices written per iteration of the write benchmarks: enough to hide vertex_begin and vertex_end.
constexpr int kWrittenVertices = 10'000;
// Vertices of the drawn buffer: a large static mesh, as in a level's terrain.
constexpr int kDrawnVertices = 60'000;
// Bytes of a vertex of the format used throughout: float2 position and a colour word.
constexpr int kVertexBytes = 12;
constexpr uint32_t kTypeFloat2 = 2;
constexpr uint32_t kTypeColour = 5;
constexpr int32_t kPrimTriangles = 4;
// Frames timed per submit benchmark, fixed: without waits the device queue blocks submits only once
// it is full, so the automatic iteration count runs away (to 100,000 frames) on the fast first frames.
constexpr int kTimedFrames = 300;

const FunctionRecord* Record(const char* name)
{
    int32_t id = -1;
    Function_Find(name, &id);
    return Function_GetRecord(id);
}

RValue Call(const char* name, std::vector<RValue> args)
{
    RValue result = RValue_MakeUndefined();
    Record(name)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

// The built-ins the benchmarks call, registered on the run's reset script core; false (the
// benchmark skipped) when one is missing.
bool RegisterFamily(benchmark::State& state)
{
    VertexBuffer_RegisterBuiltins();
    for (const char* name : {"vertex_create_buffer_ext", "vertex_begin", "vertex_end", "vertex_position",
                             "vertex_colour", "vertex_freeze", "vertex_submit"}) {
        if (BenchScript_Builtin(state, name) == nullptr) {
            return false;
        }
    }
    return true;
}

// The position-and-colour format, made once for the process; the format's id.
uint32_t EnsureFormat()
{
    static const uint32_t format = [] {
        auto* f = new VertexFormat();
        VertexFormat_AddElement(f, kTypeFloat2, kUsagePosition, 1);
        VertexFormat_AddElement(f, kTypeColour, kUsageColour, 2);
        return VertexFormat_Insert(f);
    }();
    return format;
}

RValue BufferRef(int32_t slot)
{
    return RValue_MakeRef(kRefVertexBuffer, slot);
}

int32_t CreateBuffer(int vertices)
{
    const RValue made = Call("vertex_create_buffer_ext", {RValue_MakeReal(vertices * kVertexBytes)});
    return static_cast<int32_t>(static_cast<uint32_t>(made.i64));
}

// Writes count vertices through the registry: each a vertex_position and a vertex_colour call, with
// positions spread over the target so that each triangle covers about a pixel.
void WriteVertices(const FunctionRecord* position, const FunctionRecord* colour, int32_t slot, int count)
{
    RValue positionArgs[3] = {BufferRef(slot), RValue_MakeReal(0), RValue_MakeReal(0)};
    RValue colourArgs[3] = {BufferRef(slot), RValue_MakeReal(0x3060C0), RValue_MakeReal(1)};
    RValue result = RValue_MakeUndefined();
    for (int i = 0; i < count; ++i) {
        const int cell = i / 3;
        positionArgs[1].real = static_cast<double>(cell % kBenchTargetSide + (i % 3 == 1 ? 1 : 0));
        positionArgs[2].real = static_cast<double>(cell / kBenchTargetSide % kBenchTargetSide + (i % 3 == 2 ? 1 : 0));
        position->function(result, nullptr, nullptr, 3, positionArgs);
        colour->function(result, nullptr, nullptr, 3, colourArgs);
    }
}

void FillBuffer(int32_t slot, int count)
{
    Call("vertex_begin", {BufferRef(slot), RValue_MakeRef(kRefVertexFormat, static_cast<int32_t>(EnsureFormat()))});
    WriteVertices(Record("vertex_position"), Record("vertex_colour"), slot, count);
    Call("vertex_end", {BufferRef(slot)});
}

// Argument 0: the checked writer set (the default); 1: the unchecked set of release builds.
void BM_VertexWrite(benchmark::State& state)
{
    BenchScriptScope scope;
    if (!RegisterFamily(state)) {
        return;
    }
    const uint32_t format = EnsureFormat();
    VertexBuffer_SetChecked(state.range(0) == 0);
    const int32_t slot = CreateBuffer(kWrittenVertices);
    const FunctionRecord* begin = Record("vertex_begin");
    const FunctionRecord* end = Record("vertex_end");
    const FunctionRecord* position = Record("vertex_position");
    const FunctionRecord* colour = Record("vertex_colour");
    RValue beginArgs[2] = {BufferRef(slot), RValue_MakeRef(kRefVertexFormat, static_cast<int32_t>(format))};
    RValue endArgs[1] = {BufferRef(slot)};
    RValue result = RValue_MakeUndefined();
    for (auto _ : state) {
        begin->function(result, nullptr, nullptr, 2, beginArgs);
        WriteVertices(position, colour, slot, kWrittenVertices);
        end->function(result, nullptr, nullptr, 1, endArgs);
        benchmark::DoNotOptimize(VertexBuffer_Get(slot)->data);
    }
    if (VertexBuffer_Get(slot)->vertexCount != kWrittenVertices) state.SkipWithError("vertices lost");
    VertexBuffer_SetChecked(true);
    VertexBuffer_Delete(slot);
    state.SetItemsProcessed(state.iterations() * kWrittenVertices);
}
BENCHMARK(BM_VertexWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The anchor: the same bytes copied with one memcpy (its argument only pairs it with both sets).
void BM_VertexWrite_Anchor(benchmark::State& state)
{
    std::vector<uint8_t> source(static_cast<size_t>(kWrittenVertices) * kVertexBytes, 0x5A);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWrittenVertices);
}
BENCHMARK(BM_VertexWrite_Anchor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One frame of the drawn buffer: vertex_submit, the flush, the device's work when wait is set.
void SubmitFrames(benchmark::State& state, int32_t slot)
{
    const bool wait = state.range(0) != 0;
    const FunctionRecord* submit = Record("vertex_submit");
    RValue args[3] = {BufferRef(slot), RValue_MakeReal(kPrimTriangles), RValue_MakeReal(-1)};
    RValue result = RValue_MakeUndefined();
    VertexBuilder_Flush();
    for (auto _ : state) {
        submit->function(result, nullptr, nullptr, 3, args);
        VertexBuilder_Flush();
        if (wait) BenchDevice_Wait();
        VertexBuilder_BeginFrame();
    }
    BenchDevice_Wait();
    state.SetItemsProcessed(state.iterations() * kDrawnVertices);
}

// Argument 1: each frame waits until the device has drawn the buffer; 0: only the submission is timed.
void BM_VertexSubmitFrozen(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope scope;
    if (!RegisterFamily(state)) {
        return;
    }
    EnsureFormat();
    const int32_t slot = CreateBuffer(kDrawnVertices);
    FillBuffer(slot, kDrawnVertices);
    RValue frozen = Call("vertex_freeze", {BufferRef(slot)});
    if (RValue_ToReal(&frozen) != 0.0) {
        state.SkipWithError("freeze failed");
    } else {
        SubmitFrames(state, slot);
    }
    VertexBuffer_Delete(slot);
}
BENCHMARK(BM_VertexSubmitFrozen)->Arg(0)->Arg(1)->Iterations(kTimedFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same buffer left unfrozen, copied into the batch on every submit.
void BM_VertexSubmitFrozen_Anchor(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope scope;
    if (!RegisterFamily(state)) {
        return;
    }
    EnsureFormat();
    const int32_t slot = CreateBuffer(kDrawnVertices);
    FillBuffer(slot, kDrawnVertices);
    SubmitFrames(state, slot);
    VertexBuffer_Delete(slot);
}
BENCHMARK(BM_VertexSubmitFrozen_Anchor)->Arg(0)->Arg(1)->Iterations(kTimedFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
