// The watch over each input: guard pages, the time limit, and the saved input with its replay command.
#include "MutationWatch.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Keeps one global record of the input being read, and turns a crash, abort, uncaught exception,
// overlong read or oversized working set into a saved file, replay commands and an exit code.
// Start installs the handlers and a polling thread; Enter publishes an input in the record and
// Leave withdraws it. The failure paths meet in SaveAndExit, which reads that record and ends the
// process. A non-null row marks an input as active, so the order in which Enter and Leave write
// the fields matters. MutationGuard stands apart: it lays the bytes against an unreadable page.
constexpr size_t kPage = 4096;
// How often the watchdog looks at the clock.
constexpr auto kWatchPoll = std::chrono::milliseconds(50);

// Shared between the reading thread and the watchdog. Seed, index and bytes are plain fields, so
// they are written before row is stored and read after row is loaded; the atomic row is what makes
// them visible to the other thread.
struct WatchState {
    std::string folder;
    double limit = 30.0;
    uint64_t memoryLimit = 0;  // bytes of memory the process may have in use; 0: no limit
    // The input being read: set by Enter, cleared by Leave.
    std::atomic<const MutationRow*> row{nullptr};
    uint64_t seed = 0;
    uint64_t index = 0;
    // Borrowed from the caller of Enter, not copied: the buffer must live unchanged until Leave,
    // because a finding writes out what it holds at that moment.
    const MutationBytes* bytes = nullptr;
    // Steady clock microseconds; 0 means no input is being timed.
    std::atomic<int64_t> enteredAt{0};
    char note[256] = {};
    char savedName[128] = {};
    HANDLE mainThread = nullptr;
    std::once_flag reported;
    // Where a parent run (the order check) reads this run's finding, and the rows run before the
    // finding's own, for the command that runs them again in that order.
    std::string foundList;
    std::string rowsBefore;
    std::string runOptions;
};

WatchState g_watch;

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the input and the lines that replay it; the first report wins, later ones (another thread
// faulting meanwhile) wait for it.
[[noreturn]] void SaveAndExit(const char* kind)
{
    std::call_once(g_watch.reported, [kind] {
        const MutationRow* row = g_watch.row.load();
        if (row == nullptr) {
            std::fprintf(stderr, "mutation: %s outside any input\n", kind);
            std::fflush(stderr);
            // Leaves only the lambda: the process still ends with kMutationFindingExit, but
            // nothing is saved and no line goes to the found list.
            return;
        }
        CreateDirectoryA(g_watch.folder.c_str(), nullptr);
        char name[512];
        // Row "png" with seed 7 and index 42 gives "png-7-42.bin" in the findings folder.
        std::snprintf(name, sizeof name, "%s\\%s-%llu-%llu.bin", g_watch.folder.c_str(), row->name,
                      static_cast<unsigned long long>(g_watch.seed), static_cast<unsigned long long>(g_watch.index));
        if (FILE* file = std::fopen(name, "wb")) {
            const size_t named = std::strlen(g_watch.savedName);
            // An input that already names its reader is kept as it is.
            if (named != 0 && (g_watch.bytes->size() <= named ||
                               std::memcmp(g_watch.bytes->data(), g_watch.savedName, named + 1) != 0)) {
                std::fwrite(g_watch.savedName, 1, named + 1, file);
            }
            std::fwrite(g_watch.bytes->data(), 1, g_watch.bytes->size(), file);
            std::fclose(file);
        }
        if (g_watch.note[0] != '\0') std::fprintf(stderr, "mutation: the input %s\n", g_watch.note);
        std::fprintf(stderr,
                     "mutation: %s in %s at input %llu (seed %llu)\n"
                     "  saved: %s\n"
                     "  replay: scripts/run-mutations.sh --reader %s --replay %s\n"
                     "  or: scripts/run-mutations.sh --reader %s --seed %llu --from %llu --count 1\n",
                     kind, row->name, static_cast<unsigned long long>(g_watch.index),
                     static_cast<unsigned long long>(g_watch.seed), name, row->name, name, row->name,
                     static_cast<unsigned long long>(g_watch.seed), static_cast<unsigned long long>(g_watch.index));
        // The options follow the row name with no separator, so runOptions has to bring its own
        // leading space.
        if (!g_watch.rowsBefore.empty()) {
            std::fprintf(stderr, "  after the rows before it: scripts/run-mutations.sh --order %s,%s%s\n",
                         g_watch.rowsBefore.c_str(), row->name, g_watch.runOptions.c_str());
        }
        std::fflush(stderr);
        if (!g_watch.foundList.empty()) {
            if (FILE* list = std::fopen(g_watch.foundList.c_str(), "ab")) {
                std::fprintf(list, "found %s %llu %llu %s\n", row->name, static_cast<unsigned long long>(g_watch.seed),
                             static_cast<unsigned long long>(g_watch.index), kind);
                std::fclose(list);
            }
        }
    });
    // Ends the process without flushing stdio or running destructors, which is why stderr is
    // flushed and both files are closed above.
    TerminateProcess(GetCurrentProcess(), kMutationFindingExit);
    // TerminateProcess is declared as returning; the loop keeps the noreturn promise.
    for (;;) Sleep(INFINITE);
}

// Runs on the faulting thread and takes the stack pointer from the saved context, not from its own
// frame. Addresses are printed relative to the image base, so they do not depend on where the
// image was loaded: base 0x140000000 and address 0x140012345 give 0x12345.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info)
{
    char kind[160];
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    std::fprintf(stderr, "mutation: the fault is at image offset 0x%llx; on its stack:",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r->ExceptionAddress) - base));
    const auto* stack = reinterpret_cast<const uintptr_t*>(info->ContextRecord->Rsp);
    // Looks at 512 words (4096 bytes) and prints at most 12 that fall within 64 MB above the base.
    // This is a scan, not an unwind, so stale return addresses and pointers to data in the image
    // show up too.
    for (int i = 0, shown = 0; i < 512 && shown < 12; ++i) {
        if (stack[i] > base && stack[i] < base + 0x4000000) {
            std::fprintf(stderr, " 0x%llx", static_cast<unsigned long long>(stack[i] - base));
            ++shown;
        }
    }
    std::fprintf(stderr, "\n");
    if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2) {
        std::snprintf(kind, sizeof kind, "crash (access violation %s 0x%llx)",
                      r->ExceptionInformation[0] == 0 ? "reading" : "writing",
                      static_cast<unsigned long long>(r->ExceptionInformation[1]));
    } else {
        std::snprintf(kind, sizeof kind, "crash (exception 0x%08lx)", static_cast<unsigned long>(r->ExceptionCode));
    }
    SaveAndExit(kind);
}

// A broken check (SUPPORT_ASSERT and the audio library's) prints its condition and aborts.
void OnAbort(int)
{
    // Does not return, so abort never reaches its own ending and the exit code stays
    // kMutationFindingExit.
    SaveAndExit("broken check (abort)");
}

// Called ahead of abort, so an uncaught exception is not reported as a broken check.
void OnTerminate()
{
    SaveAndExit("uncaught exception");
}

// Where the main thread is, as offsets into the runner's image: the lines that the host's
// addr2line turns into functions (the return addresses of the innermost frames included).
void PrintWhereTheMainThreadIs()
{
    if (g_watch.mainThread == nullptr || SuspendThread(g_watch.mainThread) == static_cast<DWORD>(-1)) return;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
    // Copied while the thread stands, printed once it runs again: it may hold the locks printing takes.
    constexpr int kStackWords = 512;
    uintptr_t stack[kStackWords] = {};
    const bool got = GetThreadContext(g_watch.mainThread, &context) != FALSE;
    if (got) std::memcpy(stack, reinterpret_cast<const void*>(context.Rsp), sizeof stack);
    // Resumed before the result is tested, so a failed GetThreadContext does not leave the main
    // thread suspended.
    ResumeThread(g_watch.mainThread);
    if (!got) return;
    std::fprintf(stderr, "mutation: the reader is at image offset 0x%llx; on its stack:",
                 static_cast<unsigned long long>(context.Rip - base));
    // Return addresses of the innermost frames: the stack words that point into the image.
    constexpr uintptr_t kImageSpan = 0x4000000;
    constexpr int kShownAddresses = 12;
    int shown = 0;
    for (int i = 0; i < kStackWords && shown < kShownAddresses; ++i) {
        if (stack[i] > base && stack[i] < base + kImageSpan) {
            std::fprintf(stderr, " 0x%llx", static_cast<unsigned long long>(stack[i] - base));
            ++shown;
        }
    }
    std::fprintf(stderr, "\n");
}

void Watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(kWatchPoll);
        const int64_t entered = g_watch.enteredAt.load();
        // Uses the one loaded value of entered for both tests: if Leave zeroes the field
        // meanwhile, the elapsed time is not measured from 0. Entered at 2000000 and now 32050000
        // makes 30.05 s, over a limit of 30.
        if (entered != 0 && g_watch.row.load() != nullptr &&
            static_cast<double>(NowMicroseconds() - entered) / 1e6 > g_watch.limit) {
            char kind[64];
            std::snprintf(kind, sizeof kind, "hang (over %.0f s)", g_watch.limit);
            PrintWhereTheMainThreadIs();
            SaveAndExit(kind);
        }
        PROCESS_MEMORY_COUNTERS_EX memory = {};
        // The pointer is passed as the shorter base type, so cb tells the call which structure it
        // fills.
        memory.cb = sizeof memory;
        if (g_watch.memoryLimit != 0 && g_watch.row.load() != nullptr &&
            K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                    sizeof memory) &&
            memory.WorkingSetSize > g_watch.memoryLimit) {
            char kind[96];
            std::snprintf(kind, sizeof kind, "memory over %llu MB",
                          static_cast<unsigned long long>(g_watch.memoryLimit >> 20));
            PrintWhereTheMainThreadIs();
            SaveAndExit(kind);
        }
    }
}

}  // namespace

MutationGuard::~MutationGuard()
{
    if (m_block != nullptr) VirtualFree(m_block, 0, MEM_RELEASE);
}

const uint8_t* MutationGuard::Place(const MutationBytes& bytes, bool atHead, bool nulAfter)
{
    const size_t size = bytes.size() + (nulAfter ? 1 : 0);
    // Rounds up and adds one: 5000 bytes take 3 pages, and an empty input still gets 1.
    const size_t pages = (size + kPage - 1) / kPage + 1;
    if (pages > m_pages) {
        if (m_block != nullptr) VirtualFree(m_block, 0, MEM_RELEASE);
        // The readable pages between two unreadable ones.
        m_block = static_cast<uint8_t*>(VirtualAlloc(nullptr, (pages + 2) * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (m_block == nullptr) return nullptr;
        DWORD old = 0;
        VirtualProtect(m_block, kPage, PAGE_NOACCESS, &old);
        VirtualProtect(m_block + (pages + 1) * kPage, kPage, PAGE_NOACCESS, &old);
        m_pages = pages;
    }
    uint8_t* readable = m_block + kPage;
    // Counts from m_pages, not pages, because a kept block may be larger than this input needs and
    // its guard sits after m_pages. With 3 pages and 5000 bytes the copy starts at 7288 and its
    // last byte is at 12287. An empty input without a NUL points straight at the unreadable page.
    uint8_t* at = atHead && !nulAfter ? readable : readable + m_pages * kPage - size;
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    if (nulAfter) at[bytes.size()] = 0;
    return at;
}

// Must be called on the thread that reads the inputs, since that is the one the watchdog inspects.
// The record is filled before the watchdog starts.
void MutationWatch_Start(const std::string& findingsFolder, double secondsPerInput, uint64_t memoryLimitMB)
{
    g_watch.memoryLimit = memoryLimitMB << 20;
    // Absolute now: some rows move the current directory into their scratch folders.
    char full[MAX_PATH] = {};
    g_watch.folder = GetFullPathNameA(findingsFolder.c_str(), MAX_PATH, full, nullptr) != 0 ? full : findingsFolder;
    g_watch.limit = secondsPerInput;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the watchdog
    // needs a real one.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_watch.mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetUnhandledExceptionFilter(&OnUnhandled);
    std::signal(SIGABRT, &OnAbort);
    std::set_terminate(&OnTerminate);
    std::thread(&Watchdog).detach();
}

void MutationWatch_SetFoundList(const std::string& path)
{
    g_watch.foundList = path;
}

void MutationWatch_NoteTaken(const char* row, uint64_t taken)
{
    if (g_watch.foundList.empty()) return;
    // Opened and closed for each line, so the line survives a later finding that terminates the
    // process.
    if (FILE* list = std::fopen(g_watch.foundList.c_str(), "ab")) {
        std::fprintf(list, "taken %s %llu\n", row, static_cast<unsigned long long>(taken));
        std::fclose(list);
    }
}

void MutationWatch_SetRowsBefore(const std::string& rows, const std::string& runOptions)
{
    g_watch.rowsBefore = rows;
    g_watch.runOptions = runOptions;
}

void MutationWatch_Enter(const MutationRow& row, uint64_t seed, uint64_t index, const MutationBytes& bytes)
{
    g_watch.seed = seed;
    g_watch.index = index;
    g_watch.bytes = &bytes;
    // Stored after seed, index and bytes, and before the time: enteredAt is still 0 from Leave, so
    // the new row is not timed against the previous input's start.
    g_watch.row.store(&row);
    g_watch.enteredAt.store(NowMicroseconds());
}

// Copies at most 255 characters, so the text need not outlive the call. Leave clears it, so it has
// to be given again for each input.
void MutationWatch_Note(const char* text)
{
    std::snprintf(g_watch.note, sizeof g_watch.note, "%s", text);
}

void MutationWatch_SavedName(const char* name)
{
    std::snprintf(g_watch.savedName, sizeof g_watch.savedName, "%s", name);
}

void MutationWatch_Leave()
{
    g_watch.note[0] = '\0';
    g_watch.savedName[0] = '\0';
    g_watch.enteredAt.store(0);
    g_watch.row.store(nullptr);
}

void MutationWatch_Report(const char* kind)
{
    SaveAndExit(kind);
}
