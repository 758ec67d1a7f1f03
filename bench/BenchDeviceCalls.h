// BenchDeviceCalls: the benchmarks' census of the device context's calls (count and time per method) and the bound on how far Wine's command thread may fall behind.
#pragma once

#include <cstdint>
#include <vector>

struct ID3D11DeviceContext;

// Batches (draws, maps, uploads and copies) a benchmark may submit before it waits for the device:
// Wine runs the calls on a command thread of its own, and a benchmark that never presents lets that
// thread fall thousands of batches behind, each one holding its data (at worst a renamed 576 KB
// vertex buffer) until it runs. 256 of them bound that to about 150 MB, and a wait of a few tens of
// microseconds once every 256 batches adds well under a microsecond to each.
constexpr uint32_t kBenchBatchesPerWait = 256;

// One method's figures since the last clear.
struct BenchDeviceCall {
    const char* name;
    uint64_t count;
    double us;
};

class BenchDeviceCalls {
public:
    // Puts the census in front of the context's methods (once per context object; a new context
    // after a device reset gets it too).
    static void Install(ID3D11DeviceContext* context);
    // Waits for the device every kBenchBatchesPerWait batches while on (it is on by default); a
    // benchmark that presents its frames is bounded by the present and may switch it off.
    static void SetWaitBound(bool on);
    // Counts and times calls while on (on by default); calls made while off are not in the figures.
    static void SetCounting(bool on);
    // Zeroes the counts and times.
    static void Clear();
    // The methods called since the last clear, the most time first.
    static std::vector<BenchDeviceCall> Calls();
    // Every call counted since the last clear, and the time they took in microseconds.
    static uint64_t TotalCount();
    static double TotalUs();
};
