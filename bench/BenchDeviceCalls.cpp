// BenchDeviceCalls: wrappers put in front of the device context's methods by a copy of its method table.
#include "BenchDeviceCalls.h"

#include "BenchTickClock.h"

#include <windows.h>

#include <d3d11.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace {

// Entries of the context's method table copied: ID3D11DeviceContext's 115 and the later versions'
// additions, with room to spare.
constexpr size_t kTableEntries = 192;

// The slots of ID3D11DeviceContext's methods, in the interface's order.
enum Slot : int {
    // Slots 0 to 6 belong to IUnknown and ID3D11DeviceChild, so the context's own methods begin at
    // 7. Each number must match its method, since the wrapper calls that table entry with the
    // named method's signature.
    kVSSetConstantBuffers = 7,
    kPSSetShaderResources = 8,
    kPSSetShader = 9,
    kPSSetSamplers = 10,
    kVSSetShader = 11,
    kDrawIndexed = 12,
    kDraw = 13,
    kMap = 14,
    kUnmap = 15,
    kPSSetConstantBuffers = 16,
    kIASetInputLayout = 17,
    kIASetVertexBuffers = 18,
    kIASetIndexBuffer = 19,
    kDrawIndexedInstanced = 20,
    kDrawInstanced = 21,
    kIASetPrimitiveTopology = 24,
    kVSSetShaderResources = 25,
    kVSSetSamplers = 26,
    kBegin = 27,
    kEnd = 28,
    kGetData = 29,
    kOMSetRenderTargets = 33,
    kOMSetBlendState = 35,
    kOMSetDepthStencilState = 36,
    kRSSetState = 43,
    kRSSetViewports = 44,
    kRSSetScissorRects = 45,
    kCopySubresourceRegion = 46,
    kCopyResource = 47,
    kUpdateSubresource = 48,
    kClearRenderTargetView = 50,
    kClearDepthStencilView = 53,
    kGenerateMips = 54,
    kFlush = 111,
};

// Draws, maps, uploads and copies: what the command thread holds data for until it runs them (a
// discarding map renames the whole buffer while the thread still reads the old one).
bool IsBatch(int slot)
{
    return slot == kDraw || slot == kDrawIndexed || slot == kDrawInstanced || slot == kDrawIndexedInstanced ||
           slot == kMap || slot == kUpdateSubresource || slot == kCopyResource || slot == kCopySubresourceRegion;
}

// Figures for one table slot, found by slot number. Slots without a wrapper keep a null name and a
// count of 0.
struct CallFigures {
    const char* name = nullptr;
    uint64_t count = 0;
    uint64_t ticks = 0;
};

// The context's own methods, which the wrappers call. There is one set, so installing on another
// context replaces it.
std::array<void*, kTableEntries> g_original{};
// The wrapped context points straight at this array, so it must live as long as the context is
// used.
std::array<void*, kTableEntries> g_table{};
std::array<CallFigures, kTableEntries> g_figures{};
bool g_waitBound = true;
bool g_counting = true;
uint32_t g_batchesSinceWait = 0;
bool g_waiting = false;
// The calls are timed by the time stamp counter, converted over the span since the last clear.
BenchTickClock g_clock;

// Works from the context alone. GetDevice adds a reference, which the Release at the end gives
// back.
void WaitForDevice(ID3D11DeviceContext* context)
{
    ID3D11Device* device = nullptr;
    context->GetDevice(&device);
    if (device == nullptr) return;
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(&desc, &query))) {
        context->End(query);
        BOOL done = FALSE;
        while (context->GetData(query, &done, sizeof(done), 0) != S_OK) {
        }
        query->Release();
    }
    device->Release();
}

// Runs after each wrapped call: records it, then waits for the device once enough batches have
// gathered. If a Map reaches the limit, the wait falls to the next wrapped call that is not a Map.
void AfterCall(ID3D11DeviceContext* self, int slot, uint64_t start)
{
    if (g_counting) {
        CallFigures& figures = g_figures[static_cast<size_t>(slot)];
        // Taken before any wait below, so the waiting is not charged to the call that set it off.
        // The wait's own End and GetData are recorded under their own slots.
        figures.ticks += BenchTickClock::Now() - start;
        ++figures.count;
    }
    // Counted even when g_counting is off, so the waits fall in the same places either way.
    if (IsBatch(slot)) ++g_batchesSinceWait;
    // Not while a buffer is mapped (the unmap after it waits instead), and the wait's own calls go
    // through the table too: they never start another.
    if (slot == kMap || !g_waitBound || g_waiting || g_batchesSinceWait < kBenchBatchesPerWait) return;
    g_batchesSinceWait = 0;
    g_waiting = true;
    WaitForDevice(self);
    g_waiting = false;
}

// Left undefined: only the specialization below, which splits a method's type into its result and
// arguments, can be used.
template <int S, class Method>
struct Wrapper;

// One function per slot. The slot is a template argument because a call through the table brings
// only the object and the method's arguments. Draw, for example, becomes Wrapper 13, which calls
// g_original[13] and then AfterCall with 13.
template <int S, class R, class... A>
struct Wrapper<S, R (ID3D11DeviceContext::*)(A...)> {
    // A static function taking the object first has the shape in which a COM method is called
    // through its table.
    static R STDMETHODCALLTYPE Call(ID3D11DeviceContext* self, A... args)
    {
        using Original = R(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, A...);
        const uint64_t start = BenchTickClock::Now();
        // A void result cannot be held in a variable while AfterCall runs, hence the two branches.
        if constexpr (std::is_void_v<R>) {
            reinterpret_cast<Original>(g_original[S])(self, args...);
            AfterCall(self, S, start);
        } else {
            R result = reinterpret_cast<Original>(g_original[S])(self, args...);
            AfterCall(self, S, start);
            return result;
        }
    }
};

struct WrappedMethod {
    int slot;
    const char* name;
    void* wrapper;
};

// Builds the slot, the printed name and the wrapper from one method name, so the three cannot
// disagree.
#define BENCH_DEVICE_CALL(method) \
    WrappedMethod{k##method, #method, reinterpret_cast<void*>(&Wrapper<k##method, decltype(&ID3D11DeviceContext::method)>::Call)}

// Methods not listed keep their original entry and are neither timed nor counted. A slot named in
// IsBatch has an effect only if it is listed here too.
const WrappedMethod kWrapped[] = {
    BENCH_DEVICE_CALL(VSSetConstantBuffers), BENCH_DEVICE_CALL(PSSetShaderResources),
    BENCH_DEVICE_CALL(PSSetShader),          BENCH_DEVICE_CALL(PSSetSamplers),
    BENCH_DEVICE_CALL(VSSetShader),          BENCH_DEVICE_CALL(DrawIndexed),
    BENCH_DEVICE_CALL(Draw),                 BENCH_DEVICE_CALL(Map),
    BENCH_DEVICE_CALL(Unmap),                BENCH_DEVICE_CALL(PSSetConstantBuffers),
    BENCH_DEVICE_CALL(IASetInputLayout),     BENCH_DEVICE_CALL(IASetVertexBuffers),
    BENCH_DEVICE_CALL(IASetIndexBuffer),     BENCH_DEVICE_CALL(DrawIndexedInstanced),
    BENCH_DEVICE_CALL(DrawInstanced),        BENCH_DEVICE_CALL(IASetPrimitiveTopology),
    BENCH_DEVICE_CALL(VSSetShaderResources), BENCH_DEVICE_CALL(VSSetSamplers),
    BENCH_DEVICE_CALL(Begin),                BENCH_DEVICE_CALL(End),
    BENCH_DEVICE_CALL(GetData),              BENCH_DEVICE_CALL(OMSetRenderTargets),
    BENCH_DEVICE_CALL(OMSetBlendState),      BENCH_DEVICE_CALL(OMSetDepthStencilState),
    BENCH_DEVICE_CALL(RSSetState),           BENCH_DEVICE_CALL(RSSetViewports),
    BENCH_DEVICE_CALL(RSSetScissorRects),    BENCH_DEVICE_CALL(CopySubresourceRegion),
    BENCH_DEVICE_CALL(CopyResource),         BENCH_DEVICE_CALL(UpdateSubresource),
    BENCH_DEVICE_CALL(ClearRenderTargetView), BENCH_DEVICE_CALL(ClearDepthStencilView),
    BENCH_DEVICE_CALL(GenerateMips),         BENCH_DEVICE_CALL(Flush),
};

#undef BENCH_DEVICE_CALL

// A COM object begins with the pointer to its method table.
void** TableOf(ID3D11DeviceContext* context)
{
    return *reinterpret_cast<void***>(context);
}

}  // namespace

// Changes the table pointer inside this one context and leaves the original table as it was, so
// other objects sharing that table are unaffected.
void BenchDeviceCalls::Install(ID3D11DeviceContext* context)
{
    // Without the second test, a repeated call would copy the wrappers into g_original and each
    // wrapper would then call itself without end.
    if (context == nullptr || TableOf(context) == g_table.data()) return;
    std::memcpy(g_original.data(), TableOf(context), sizeof g_original);
    // Starting from a full copy keeps the unwrapped methods working.
    g_table = g_original;
    for (const WrappedMethod& method : kWrapped) {
        g_table[static_cast<size_t>(method.slot)] = method.wrapper;
        g_figures[static_cast<size_t>(method.slot)].name = method.name;
    }
    *reinterpret_cast<void***>(context) = g_table.data();
    g_batchesSinceWait = 0;
    Clear();
}

void BenchDeviceCalls::SetWaitBound(bool on)
{
    g_waitBound = on;
    // Batches gathered under the old setting must not bring on an early wait.
    g_batchesSinceWait = 0;
}

void BenchDeviceCalls::SetCounting(bool on)
{
    // With counting off, calls still pass through the wrappers and can still set off waits.
    g_counting = on;
}

void BenchDeviceCalls::Clear()
{
    // Names stay, as only Install sets them. The clock restarts with the figures because ticks are
    // converted over the span since this point.
    for (CallFigures& figures : g_figures) {
        figures.count = 0;
        figures.ticks = 0;
    }
    g_clock.Start();
}

// Lists the methods called since the last Clear, the most costly first, with ticks converted to
// microseconds at the moment of asking.
std::vector<BenchDeviceCall> BenchDeviceCalls::Calls()
{
    const double usPerTick = g_clock.MicrosecondsPerTick();
    std::vector<BenchDeviceCall> calls;
    for (const CallFigures& figures : g_figures) {
        if (figures.count > 0) {
            calls.push_back({figures.name, figures.count, static_cast<double>(figures.ticks) * usPerTick});
        }
    }
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.us > b.us; });
    return calls;
}

uint64_t BenchDeviceCalls::TotalCount()
{
    uint64_t count = 0;
    for (const CallFigures& figures : g_figures) count += figures.count;
    return count;
}

double BenchDeviceCalls::TotalUs()
{
    double us = 0.0;
    // Goes through Calls so that the total uses the same conversion, at the price of building and
    // sorting the list.
    for (const BenchDeviceCall& call : Calls()) us += call.us;
    return us;
}
