// KVAL's default platform functions, the setters that replace them and the wrappers over the table.
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The formatting buffer of one log line.
constexpr size_t kLogLineBytes = 1024;
// Shared by both conversions in KVAL_NowNanoseconds: whole seconds are multiplied by it, and so is
// the rest before its division.
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// A 10 MHz counter ticks every 100 ns, so ticks convert exactly.
constexpr int64_t kTenMegahertz = 10000000;
constexpr int64_t kNanosecondsPerTenMegahertzTick = 100;

// calloc supplies the zero fill that KVAL_Alloc promises. Both default allocators use calloc, so
// the one DefaultFree can release blocks from either.
void* DefaultAlloc(size_t size) { return calloc(size, 1); }
void* DefaultAllocAligned(size_t, size_t size) { return calloc(size, 1); }
void DefaultFree(void* block) { free(block); }

// The text arrives already formatted, so it is printed through "%s"; a '%' in a file name would
// otherwise be read as a format. The level is ignored and the result is 0.
int DefaultLog(int32_t, const char* text)
{
    printf("%s", text);
    return 0;
}

// Recursive, so a thread that already holds the lock may take it again, as when two KVALScopedLock
// scopes over one holder nest. Each lock needs its own unlock before another thread gets in.
void* DefaultMutexCreate() { return new std::recursive_mutex(); }
void DefaultMutexDestroy(void* mutex) { delete static_cast<std::recursive_mutex*>(mutex); }
void DefaultMutexLock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->lock(); }
void DefaultMutexUnlock(void* mutex) { static_cast<std::recursive_mutex*>(mutex)->unlock(); }

// The object behind a default thread handle. DefaultThreadCreate allocates it and
// DefaultThreadJoin deletes it, so the handle must not be used after the join. Stop is atomic
// because the joining thread writes it while the worker reads it.
struct DefaultThread {
    std::thread Native;
    std::atomic<bool> Stop{false};
};

void DefaultThreadCreate(void** out, void (*function)(void*), void* argument)
{
    auto* thread = new DefaultThread();
    // Stored before the thread starts, so the thread may read its own stop flag at once.
    *out = thread;
    thread->Native = std::thread(function, argument);
}

void DefaultThreadJoin(void* handle)
{
    auto* thread = static_cast<DefaultThread*>(handle);
    // Set before the wait: a worker that loops until KVAL_ThreadShouldStop turns true would
    // otherwise never end, and join would block for good. The flag is only a request, so the
    // worker has to poll it.
    thread->Stop.exchange(true);
    if (thread->Native.joinable() && thread->Native.get_id() != std::this_thread::get_id()) {
        thread->Native.join();
    }
    delete thread;
}

void DefaultSleep(int32_t milliseconds)
{
    if (milliseconds <= 0) {
        return;
    }
    // The runtime's sleep_until spins on this platform; the system sleep gives the core back.
    const auto target = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The clock is read again after every Sleep, so a wake-up before the target leads to another,
    // shorter sleep.
    for (auto now = std::chrono::steady_clock::now(); now < target; now = std::chrono::steady_clock::now()) {
        // Rounded up so that a part of a millisecond still sleeps: 0.4 ms left becomes Sleep(1).
        // Rounding down would give Sleep(0), which only yields, and the loop would spin until the
        // target.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(target - now).count();
        Sleep(DWORD(left));
    }
}

bool DefaultShouldStop(void* handle) { return static_cast<DefaultThread*>(handle)->Stop.load(); }

bool DefaultAssertsActive() { return false; }

void DefaultAssertFailed(const char* condition, const char* file, int line)
{
    fprintf(stderr, "invariant broken: %s (%s:%d)\n", condition, file, line);
    // Flushed here because KVAL_AssertFailed aborts as soon as this returns, and abort need not
    // write out buffered text.
    fflush(stderr);
}

// Calls exactly one continuation and passes its result back. The file is not closed here: opened
// receives it and takes over closing it.
int OpenWith(FILE* file, void* user, int (*opened)(void*, void*), int (*failed)(void*))
{
    return file ? opened(file, user) : failed(user);
}

// The narrow open: the path goes to the C library unchanged.
int NarrowOpen(const char* path, void* user, int (*opened)(void*, void*), int (*failed)(void*))
{
    return OpenWith(fopen(path, "rb"), user, opened, failed);
}

// Paths are UTF-8; the wide open reaches every name the file system can hold.
int Utf8Open(const char* path, void* user, int (*opened)(void*, void*), int (*failed)(void*))
{
    // A length of -1 makes the count include the terminator, so "a.ogg" gives 6. Zero means the
    // conversion failed, and then the failed continuation runs before anything is allocated.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (wideLength <= 0) {
        return failed(user);
    }
    // Room for one wide character beyond the counted ones: "a.ogg" takes 7. The block comes from
    // the installed allocator, so it goes back through KVAL_Free and not through free.
    auto* wide = static_cast<wchar_t*>(KVAL_Alloc(sizeof(wchar_t) * (size_t(wideLength) + 1)));
    if (!wide) {
        return failed(user);
    }
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, wideLength);
    FILE* file = _wfopen(wide, L"rb");
    KVAL_Free(wide);
    return OpenWith(file, user, opened, failed);
}

int FileClose(void* file) { return fclose(static_cast<FILE*>(file)); }
// The result counts whole items, not bytes: with size 2 and count 100, a file with 50 bytes left
// gives 25.
size_t FileRead(void* buffer, size_t size, size_t count, void* file)
{
    return fread(buffer, size, count, static_cast<FILE*>(file));
}
int FileSeek(void* file, int32_t offset, int origin) { return fseek(static_cast<FILE*>(file), offset, origin); }
int32_t FileTell(void* file) { return int32_t(ftell(static_cast<FILE*>(file))); }

constexpr KVALAllocatorFunctions kDefaultAllocator = {DefaultAlloc, DefaultAllocAligned, DefaultFree};
// Installed at load and again when the setter gets null. It opens with NarrowOpen; Utf8Open is
// reached only by a caller who fetches KVAL_GetDefaultFilesystemFunctions and installs that table.
constexpr KVALFilesystemFunctions kDefaultFilesystem = {NarrowOpen, FileClose, FileRead, FileSeek, FileTell};
constexpr KVALLoggingFunctions kDefaultLogging = {DefaultLog};
constexpr KVALMutexFunctions kDefaultMutex = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock,
                                              DefaultMutexUnlock};
constexpr KVALThreadFunctions kDefaultThread = {DefaultThreadCreate, DefaultThreadJoin, DefaultSleep,
                                                DefaultShouldStop};
constexpr KVALAssertFunctions kDefaultAssert = {DefaultAssertsActive, DefaultAssertFailed};

KVALPlatformFunctions& Platform() { return KVAL_State().Platform; }

// Reports a bad table twice, in the log and as the last error, and returns its code. The setters
// call it before they assign, so the log line still goes through the logging function already in
// place.
int Refuse(KVALMessage message)
{
    KVAL_LogError(KVAL_MessageText(message));
    return KVAL_Fail(message);
}

}  // namespace

// The record is built on the first call, so code running during static initialisation in another
// unit can already use it, and C++ guarantees that only one thread builds it.
KVALState& KVAL_State()
{
    // The groups are matched by position, so their order must follow the members of
    // KVALPlatformFunctions. Members after Platform take their default initialisers.
    static KVALState state{
        {kDefaultAllocator, kDefaultFilesystem, kDefaultLogging, kDefaultMutex, kDefaultThread, kDefaultAssert}};
    return state;
}

// Raw pointers are dropped, not deleted: clearing Voices, SoundTables or Emitters destroys none of
// the objects they point to. A new member of KVALState needs its own line here, or its value
// carries over from one test to the next.
void KVAL_ResetStateForTest()
{
    KVALState& state = KVAL_State();
    state.CurrentContext = nullptr;
    state.DeviceCurrent.store(1);
    state.NoChangeSinceStart.store(1);
    state.MixClockBase = 0;
    state.MixClockFraction = 0.0;
    state.AudioClock = 0;
    state.TickTime = 0;
    state.StartTime = 0;
    state.Mixer = nullptr;
    state.DebugMode = false;
    state.DebugSignal = nullptr;
    state.Wasapi = nullptr;
    state.Engine = nullptr;
    state.SourceNames.clear();
    state.Voices.clear();
    for (std::vector<SoundAsset*>& table : state.SoundTables) {
        table.clear();
    }
    // Names and slots go together, since SoundNameSlots holds positions in SoundNames.
    state.SoundNames.clear();
    state.SoundNameSlots.clear();
    state.Emitters.clear();
    state.Listener = nullptr;
    state.Groups = nullptr;
    state.EndTracker = nullptr;
    state.DefaultListenerMask = 1;
    state.QueueEvents.clear();
    state.ActiveRamps = nullptr;
    state.Inputs.clear();
    state.FreeInputHandles.clear();
    state.NextInputHandle = 0;
    state.InputDevices.clear();
}

// The table is copied, so the caller's may go away after the call. Blocks are freed by whichever
// table is installed at that moment, so change allocators only while no block from the old one is
// still out.
int KVAL_SetAllocatorFunctions(const KVALAllocatorFunctions* functions)
{
    if (functions && !(functions->Alloc && functions->AllocAligned && functions->Free)) {
        return Refuse(KVALMessage::AllocatorMissing);
    }
    Platform().Allocator = functions ? *functions : kDefaultAllocator;
    return KVAL_RESULT_OK;
}

int KVAL_SetFilesystemFunctions(const KVALFilesystemFunctions* functions)
{
    if (functions && !(functions->Open && functions->Close && functions->Read && functions->Seek && functions->Tell)) {
        return Refuse(KVALMessage::FilesystemMissing);
    }
    Platform().Filesystem = functions ? *functions : kDefaultFilesystem;
    return KVAL_RESULT_OK;
}

// A reference to the live table, so a later KVAL_SetFilesystemFunctions changes what a kept
// reference calls. A file must be read and closed by the group that opened it.
const KVALFilesystemFunctions& KVAL_Files() { return Platform().Filesystem; }

KVALFilesystemFunctions* KVAL_GetDefaultFilesystemFunctions(KVALFilesystemFunctions* table)
{
    *table = {Utf8Open, FileClose, FileRead, FileSeek, FileTell};
    return table;
}

int KVAL_SetLoggingFunction(const KVALLoggingFunctions* functions)
{
    if (functions && !functions->Log) {
        return Refuse(KVALMessage::LoggingMissing);
    }
    Platform().Logging = functions ? *functions : kDefaultLogging;
    return KVAL_RESULT_OK;
}

// Holders keep only the handle, not the table that made it. Install a new group before the first
// KVAL_MutexCreate, or the new functions will receive handles made by the old ones.
int KVAL_SetMutexFunctions(const KVALMutexFunctions* functions)
{
    if (functions && !(functions->Create && functions->Destroy && functions->Lock && functions->Unlock)) {
        return Refuse(KVALMessage::MutexMissing);
    }
    Platform().Mutex = functions ? *functions : kDefaultMutex;
    return KVAL_RESULT_OK;
}

// As with mutexes, a running thread's handle is later passed to the Join and ShouldStop installed
// at that time, so replace the group only while no thread is running.
int KVAL_SetThreadFunctions(const KVALThreadFunctions* functions)
{
    if (functions && !(functions->Create && functions->Join && functions->Sleep && functions->ShouldStop)) {
        return Refuse(KVALMessage::ThreadMissing);
    }
    Platform().Thread = functions ? *functions : kDefaultThread;
    return KVAL_RESULT_OK;
}

int KVAL_SetAssertFunctions(const KVALAssertFunctions* functions)
{
    if (functions && !(functions->Active && functions->Failed)) {
        return Refuse(KVALMessage::AssertMissing);
    }
    Platform().Assert = functions ? *functions : kDefaultAssert;
    return KVAL_RESULT_OK;
}

// Asked anew at each KVAL_ASSERT. While it answers false the condition is not evaluated, so a
// condition must not do work the program depends on.
bool KVAL_AssertsActive() { return Platform().Assert.Active(); }

void KVAL_AssertFailed(const char* condition, const char* file, int line)
{
    Platform().Assert.Failed(condition, file, line);
    // Keeps the [[noreturn]] promise even when the installed callback returns.
    abort();
}

// Nothing is cleared here: the zero fill is the callback's duty, so an installed Alloc has to
// return zeroed memory itself.
void* KVAL_Alloc(size_t size) { return Platform().Allocator.Alloc(size); }

void KVAL_Free(void* block)
{
    if (block) {
        Platform().Allocator.Free(block);
    }
}

int KVAL_Log(int32_t level, const char* format, ...)
{
    if (!Platform().Logging.Log) {
        return 0;
    }
    char text[kLogLineBytes] = {};
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 1023 characters and still terminated. The callback gets finished text
    // and must not treat it as a format.
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return Platform().Logging.Log(level, text);
}

void KVAL_MutexCreate(KVALMutexHolder* holder) { holder->Handle = Platform().Mutex.Create(); }

// Clearing the handle makes a second call harmless and lets the holder be created again.
void KVAL_MutexDestroy(KVALMutexHolder* holder)
{
    if (holder->Handle) {
        Platform().Mutex.Destroy(holder->Handle);
        holder->Handle = nullptr;
    }
}

// The handle is passed on unchecked, so KVAL_MutexCreate must have run on this holder first.
void KVAL_MutexLock(KVALMutexHolder* holder) { Platform().Mutex.Lock(holder->Handle); }
void KVAL_MutexUnlock(KVALMutexHolder* holder) { Platform().Mutex.Unlock(holder->Handle); }

void KVAL_ThreadCreate(KVALThreadHolder* holder, void (*function)(void*), void* argument)
{
    // Cleared first, so the holder reads as empty if Create stores nothing, and KVAL_ThreadJoin
    // then does nothing.
    holder->Handle = nullptr;
    Platform().Thread.Create(&holder->Handle, function, argument);
}

void KVAL_ThreadJoin(KVALThreadHolder* holder)
{
    if (holder->Handle) {
        Platform().Thread.Join(holder->Handle);
        // Cleared only after the join. KVAL_ThreadShouldStop answers false for a null handle, so
        // clearing it earlier would hide the stop request from a worker polling this holder.
        holder->Handle = nullptr;
    }
}

bool KVAL_ThreadShouldStop(const KVALThreadHolder* holder)
{
    return holder->Handle && Platform().Thread.ShouldStop(holder->Handle);
}

void KVAL_Sleep(int32_t milliseconds) { Platform().Thread.Sleep(milliseconds); }

int64_t KVAL_NowNanoseconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    if (frequency.QuadPart == kTenMegahertz) {
        return counter.QuadPart * kNanosecondsPerTenMegahertzTick;
    }
    // Split because counter * 1000000000 would overflow 64 bits after about 9.2 billion ticks,
    // some 51 minutes at 3 MHz. At that frequency 7500000 ticks give 2 seconds and a rest of
    // 1500000, so 2000000000 + 500000000 = 2500000000 ns.
    const int64_t seconds = counter.QuadPart / frequency.QuadPart;
    const int64_t rest = counter.QuadPart % frequency.QuadPart;
    return seconds * kNanosecondsPerSecond + rest * kNanosecondsPerSecond / frequency.QuadPart;
}
