// KVAL's platform table (memory, logging, locks, threads, sleep, invariant checks) and the wrappers the library calls.
#pragma once

#include "KVAL/src/KVALResult.h"

#include <cstddef>
#include <cstdint>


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

// Files are opened read-only in binary mode; Open calls one of its two continuations and returns its
// result.
struct KVALFilesystemFunctions {
    int (*Open)(const char* path, void* user, int (*opened)(void* file, void* user), int (*failed)(void* user));
    int (*Close)(void* file);
    size_t (*Read)(void* buffer, size_t size, size_t count, void* file);
    int (*Seek)(void* file, int32_t offset, int origin);
    int32_t (*Tell)(void* file);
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

// The invariant checks: Active tells whether they run (the defaults never run them, as in a shipped
// game), Failed reports a broken one with its place. The process ends when Failed returns.
struct KVALAssertFunctions {
    bool (*Active)();
    void (*Failed)(const char* condition, const char* file, int line);
};

// A slot owning one mutex or thread handle; null owns nothing. It moves like a unique pointer: the
// source of a move is left null, so a handle is never released twice.
struct KVALHandleHolder {
    KVALHandleHolder() = default;
    KVALHandleHolder(const KVALHandleHolder&) = delete;
    KVALHandleHolder& operator=(const KVALHandleHolder&) = delete;
    KVALHandleHolder(KVALHandleHolder&& other) noexcept : Handle(other.Handle) { other.Handle = nullptr; }
    KVALHandleHolder& operator=(KVALHandleHolder&& other) noexcept
    {
        if (this != &other) {
            Handle = other.Handle;
            other.Handle = nullptr;
        }
        return *this;
    }
    void Swap(KVALHandleHolder& other) noexcept
    {
        void* held = Handle;
        Handle = other.Handle;
        other.Handle = held;
    }

    void* Handle = nullptr;
};
struct KVALMutexHolder : KVALHandleHolder {};
struct KVALThreadHolder : KVALHandleHolder {};

// Each setter installs its group (null installs the defaults); a table with a null entry is refused
// with code 3 and the group stays as it was.
int KVAL_SetAllocatorFunctions(const KVALAllocatorFunctions* functions);
int KVAL_SetFilesystemFunctions(const KVALFilesystemFunctions* functions);
int KVAL_SetLoggingFunction(const KVALLoggingFunctions* functions);
int KVAL_SetMutexFunctions(const KVALMutexFunctions* functions);
int KVAL_SetThreadFunctions(const KVALThreadFunctions* functions);
int KVAL_SetAssertFunctions(const KVALAssertFunctions* functions);

// Fills table with the Open that reads its path as UTF-8 (wide-character open) and the C library's
// Close, Read, Seek and Tell; returns table.
KVALFilesystemFunctions* KVAL_GetDefaultFilesystemFunctions(KVALFilesystemFunctions* table);

// The installed file callbacks the stream readers open, read and seek through.
const KVALFilesystemFunctions& KVAL_Files();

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
void KVAL_ThreadJoin(KVALThreadHolder* holder);
// False for a null holder.
bool KVAL_ThreadShouldStop(const KVALThreadHolder* holder);
// Returns at once for 0 or less.
void KVAL_Sleep(int32_t milliseconds);

// Whether the installed checks run, and the report of a broken one, which never returns.
bool KVAL_AssertsActive();
[[noreturn]] void KVAL_AssertFailed(const char* condition, const char* file, int line);

// The library's invariant check: the condition is evaluated only while the checks run.
#define KVAL_ASSERT(condition)                                   \
    do {                                                         \
        if (KVAL_AssertsActive() && !(condition)) {              \
            KVAL_AssertFailed(#condition, __FILE__, __LINE__);   \
        }                                                        \
    } while (0)

// The performance counter in nanoseconds.
int64_t KVAL_NowNanoseconds();
