// RWLock: a slim reader/writer lock taken only exclusively, for short holds; not recursive.
#pragma once

class RWLock {
public:
    // Zero is the unlocked state of a slim lock, so static and zeroed RWLocks are ready to use.
    RWLock() = default;
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void Init();
    void LockExclusive();
    void UnlockExclusive();

private:
    void* m_lock = nullptr;  // SRWLOCK: one pointer-sized word
};

// Holds an RWLock exclusively for one scope.
class RWLockGuard {
public:
    explicit RWLockGuard(RWLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~RWLockGuard() { m_lock.UnlockExclusive(); }
    RWLockGuard(const RWLockGuard&) = delete;
    RWLockGuard& operator=(const RWLockGuard&) = delete;

private:
    RWLock& m_lock;
};
