// KVAL's platform table (memory, logging, locks, threads, sleep) and the wrappers the library calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the setters.
constexpr int KVAL_RESULT_OK = 0;
constexpr int KVAL_RESULT_MISSING_FUNCTION = 3;

// Log levels: query notes, errors, warnings, information.
constexpr int32_t KVAL_LOG_QUERY = 1;
constexpr int32_t KVAL_LOG_ERROR = 2;
constexpr int32_t KVAL_LOG_WARNING = 3;
constexpr int32_t KVAL_LOG_INFO = 4;

struct KVALAllocatorFunctions {
    void* (*Alloc)(size_t size);
    void* (*AllocAligned)(size_t alignment, size_t size);
    void (*Free)(void* block);
};

struct KVALLoggingFunctions {
    int (*Log)(int32_t level, const char* text);
};

struct KVALMutexFunctions {
    void* (*Create)();
    void (*Destroy)(void* mutex);
    void (*Lock)(void* mutex);
    void (*Unlock)(void* mutex);
};

struct KVALThreadFunctions {
    void (*Create)(void** out, void (*function)(void*), void* argument);
    void (*Join)(void* thread);
    void (*Sleep)(int32_t milliseconds);
    bool (*ShouldStop)(void* thread);
};

// A slot owning one mutex or thread handle; null owns nothing.
struct KVALMutexHolder {
    void* Handle = nullptr;
};
struct KVALThreadHolder {
    void* Handle = nullptr;
};

// Each setter installs its group (null installs the defaults); a table with a null entry is refused
// with code 3 and the group stays as it was.
int KVAL_SetAllocatorFunctions(const KVALAllocatorFunctions* functions);
int KVAL_SetLoggingFunction(const KVALLoggingFunctions* functions);
int KVAL_SetMutexFunctions(const KVALMutexFunctions* functions);
int KVAL_SetThreadFunctions(const KVALThreadFunctions* functions);

// Zero-filled memory from the installed allocator, and its release.
void* KVAL_Alloc(size_t size);
void KVAL_Free(void* block);

// Formats into 1024 bytes and hands (level, text) to the log callback; 0 when none is installed.
int KVAL_Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void KVAL_MutexCreate(KVALMutexHolder* holder);
void KVAL_MutexDestroy(KVALMutexHolder* holder);
void KVAL_MutexLock(KVALMutexHolder* holder);
void KVAL_MutexUnlock(KVALMutexHolder* holder);

// Starts function(argument) on a new thread; the holder is set before the thread runs.
void KVAL_ThreadCreate(KVALThreadHolder* holder, void (*function)(void*), void* argument);
// Sets the thread's stop flag, waits for it to end, frees it and clears the holder.
void KVAL_ThreadStop(KVALThreadHolder* holder);
bool KVAL_ThreadStopRequested(const KVALThreadHolder* holder);
void KVAL_Sleep(int32_t milliseconds);

// The performance counter in nanoseconds.
int64_t KVAL_NowNanoseconds();
