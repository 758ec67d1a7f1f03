// The thread processor clock of the benchmarks: the host kernel's clock under Wine, the cycle counter or the thread times elsewhere.
#include "BenchThreadClock.h"

#include <windows.h>

#include <cstring>

namespace {

// Wine 8 answers GetThreadTimes in 10 ms scheduler ticks and has no QueryThreadCycleTime, both far
// too coarse for slices under a millisecond; its processes run on the host kernel, whose per-thread
// clock (clock_gettime with CLOCK_THREAD_CPUTIME_ID, the x86-64 Linux system call 228 and clock id
// 3) is exact to the nanosecond and leaves out time the thread waited while others ran.
constexpr long kLinuxClockGettime = 228;
constexpr long kLinuxThreadCpuClock = 3;
// The cycle rate is measured over this long a spin, once; the host kernel's clock is checked over the
// same spin (it must have counted most of it, and not more: a system that handled the call otherwise
// answers something else).
constexpr int64_t kCalibrationMicroseconds = 20000;
constexpr double kHostClockLeastShare = 0.3;
constexpr double kHostClockMostShare = 1.05;

struct LinuxTimespec {
    long long seconds;
    long long nanoseconds;
};

bool RunsOnLinuxWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    using HostVersion = void(__cdecl*)(const char** sysname, const char** release);
    auto hostVersion = reinterpret_cast<HostVersion>(
        reinterpret_cast<void*>(ntdll != nullptr ? GetProcAddress(ntdll, "wine_get_host_version") : nullptr));
    const char* sysname = nullptr;
    const char* release = nullptr;
    if (hostVersion != nullptr) {
        hostVersion(&sysname, &release);
    }
    return sysname != nullptr && std::strcmp(sysname, "Linux") == 0;
}

double HostKernelMicroseconds()
{
    LinuxTimespec now{0, 0};
    long result = 0;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(kLinuxClockGettime), "D"(kLinuxThreadCpuClock), "S"(&now)
                 : "rcx", "r11", "memory");
    return result == 0 ? static_cast<double>(now.seconds) * 1e6 + static_cast<double>(now.nanoseconds) / 1e3 : 0.0;
}

double WallMicroseconds()
{
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Spins for the calibration time; returns the wall-clock microseconds it took.
double Spin()
{
    const double start = WallMicroseconds();
    double now = start;
    while (now - start < static_cast<double>(kCalibrationMicroseconds)) {
        now = WallMicroseconds();
    }
    return now - start;
}

bool ReadCycles(ULONG64* cycles)
{
    return QueryThreadCycleTime(GetCurrentThread(), cycles) != 0;
}

// Cycles per microsecond, from a spin timed on the wall clock (the thread runs throughout, near enough).
double MeasureCycleRate()
{
    ULONG64 before = 0;
    ULONG64 after = 0;
    ReadCycles(&before);
    const double wall = Spin();
    ReadCycles(&after);
    return static_cast<double>(after - before) / wall;
}

bool HostKernelClockWorks()
{
    const double before = HostKernelMicroseconds();
    const double wall = Spin();
    const double counted = HostKernelMicroseconds() - before;
    return before > 0.0 && counted >= wall * kHostClockLeastShare && counted <= wall * kHostClockMostShare;
}

double ThreadTimesMicroseconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto microseconds = [](const FILETIME& t) {
        return static_cast<double>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 10.0;
    };
    return microseconds(kernel) + microseconds(user);
}

struct Choice {
    BenchThreadClockSource source;
    double cyclesPerMicrosecond;
};

Choice Choose()
{
    if (RunsOnLinuxWine() && HostKernelClockWorks()) {
        return Choice{BenchThreadClockSource::HostKernel, 0.0};
    }
    ULONG64 cycles = 0;
    if (ReadCycles(&cycles)) {
        const double rate = MeasureCycleRate();
        if (rate > 0.0) {
            return Choice{BenchThreadClockSource::CycleCounter, rate};
        }
    }
    return Choice{BenchThreadClockSource::ThreadTimes, 0.0};
}

const Choice& TheChoice()
{
    static const Choice choice = Choose();
    return choice;
}

}  // namespace

double BenchThreadClock_CpuMicroseconds()
{
    const Choice& choice = TheChoice();
    switch (choice.source) {
    case BenchThreadClockSource::HostKernel:
        return HostKernelMicroseconds();
    case BenchThreadClockSource::CycleCounter: {
        ULONG64 cycles = 0;
        ReadCycles(&cycles);
        return static_cast<double>(cycles) / choice.cyclesPerMicrosecond;
    }
    case BenchThreadClockSource::ThreadTimes:
        break;
    }
    return ThreadTimesMicroseconds();
}

BenchThreadClockSource BenchThreadClock_Source()
{
    return TheChoice().source;
}

const char* BenchThreadClock_SourceName()
{
    switch (BenchThreadClock_Source()) {
    case BenchThreadClockSource::HostKernel:
        return "host kernel thread clock";
    case BenchThreadClockSource::CycleCounter:
        return "thread cycle counter";
    case BenchThreadClockSource::ThreadTimes:
        break;
    }
    return "thread times";
}
