// A lock over a KVAL mutex holder for the length of a scope.
#pragma once

#include "KVAL/src/KVALPlatform.h"

class KVALScopedLock {
public:
    explicit KVALScopedLock(KVALMutexHolder& holder) : m_Holder(holder) { KVAL_MutexLock(&m_Holder); }
    ~KVALScopedLock() { KVAL_MutexUnlock(&m_Holder); }
    KVALScopedLock(const KVALScopedLock&) = delete;
    KVALScopedLock& operator=(const KVALScopedLock&) = delete;

private:
    KVALMutexHolder& m_Holder;
};
