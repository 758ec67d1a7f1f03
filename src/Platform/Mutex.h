// Mutex: a named, recursive lock over a Win32 critical section, for long or nested holds.
#pragma once

struct _RTL_CRITICAL_SECTION;

class Mutex {
public:
    // An unset mutex; Init makes it usable (for mutexes created on first use).
    Mutex() = default;
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init(const char* name);
    bool IsInitialised() const { return m_section != nullptr; }

    // Always succeeds; the owner thread may lock again and then needs as many unlocks.
    bool Lock();
    void Unlock();

private:
    _RTL_CRITICAL_SECTION* m_section = nullptr;
};

// Holds a Mutex for one scope.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& m_mutex;
};
