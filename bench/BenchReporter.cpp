// The benchmark program's console report with its list of failed runs and its optional memory log.
#include "BenchReporter.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchDevice.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/Console.h"
#include "Platform/DummyConsole.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// The process's committed private memory, summed over its address space: the system's own count
// of private bytes is not kept under every host (Wine reports none).
double PrivateMegabytes()
{
    size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += region.RegionSize;
        }
    }
    return static_cast<double>(bytes) / kBytesPerMegabyte;
}

// Prints the process's private bytes, working set and its peak so far, and the memory manager's
// figures after the named run: its blocks in use (pool pages less their free elements), the pools'
// free elements and the largest total of the manager's blocks so far; then the batcher's device
// buffers and the most vertices a frame of the run drew (a frame holds a buffer for each 576 KB of
// them). The manager's own counts, not a walk of the C runtime's heap: under Wine a walk of a
// heap that has given pages back can take minutes.
void PrintMemory(const std::string& name)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const bool read = K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0;
    const double workingSet = read ? static_cast<double>(counters.WorkingSetSize) / kBytesPerMegabyte : 0.0;
    const double peak = read ? static_cast<double>(counters.PeakWorkingSetSize) / kBytesPerMegabyte : 0.0;
    const uint64_t pooledFree = MemoryManager::GetBucketBytesFree() + MemoryManager::GetValuePool().GetBytesFree();
    const MemoryStatistics statistics = MemoryManager::GetStatistics();
    const uint64_t inUse = statistics.bytes > pooledFree ? statistics.bytes - pooledFree : 0;
    std::fprintf(stderr,
                 "memory after %s: private %.1f MB, working set %.1f MB (peak %.1f MB), managed in use %.1f MB, "
                 "pooled free %.1f MB, managed peak %.1f MB; vertex buffers %u, most vertices in a frame %u\n",
                 name.c_str(), PrivateMegabytes(), workingSet, peak,
                 static_cast<double>(inUse) / kBytesPerMegabyte, static_cast<double>(pooledFree) / kBytesPerMegabyte,
                 static_cast<double>(statistics.peak) / kBytesPerMegabyte, VertexBuilder_Stats().bufferCount,
                 std::max(VertexBuilder_Stats().vertexPeak, VertexBuilder_Stats().verticesThisFrame));
    VertexBuilder_Stats().vertexPeak = 0;
}

}  // namespace

BenchQuietErrorConsole::BenchQuietErrorConsole() : m_errors(ErrorConsole)
{
    static DummyConsole quiet;
    ErrorConsole = &quiet;
}

BenchQuietErrorConsole::~BenchQuietErrorConsole()
{
    ErrorConsole = m_errors;
}

BenchReporter::BenchReporter() : benchmark::ConsoleReporter(OO_None), m_memoryLog(std::getenv("TANDREL_BENCH_MEMORY") != nullptr)
{
}

void BenchReporter::ReportRuns(const std::vector<Run>& reports)
{
    for (const Run& run : reports) {
        if (run.error_occurred) {
            m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
    }
    benchmark::ConsoleReporter::ReportRuns(reports);
    // The pools keep the pages a benchmark filled: given back between benchmarks, each one's peak
    // does not add to the next one's (the whole run's resident memory is the largest of them).
    MemoryManager::ReleaseFreePages();
    if (m_memoryLog && !reports.empty()) {
        PrintMemory(reports.back().benchmark_name());
    }
    BenchDevice_Renew();
}
