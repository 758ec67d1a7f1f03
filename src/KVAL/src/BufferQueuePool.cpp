// The pool of stream buffer queues: start-up queues, growth on demand and resizing that spares queues in use.
#include "KVAL/src/BufferQueuePool.h"
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/KVALScopedLock.h"

#include <algorithm>
#include <unordered_set>

BufferQueuePool::BufferQueuePool()
{
    KVAL_MutexCreate(&m_Lock);
    m_Queues.reserve(kBufferQueuePoolStart);
    for (size_t i = 0; i < kBufferQueuePoolStart; ++i) {
        m_Queues.push_back(std::make_unique<BufferQueue>(this));
        m_Free.push_back(m_Queues.back().get());
    }
}

BufferQueuePool::~BufferQueuePool()
{
    m_Free.clear();
    m_Queues.clear();
    KVAL_MutexDestroy(&m_Lock);
}

BufferQueue* BufferQueuePool::Acquire()
{
    KVALScopedLock lock(m_Lock);
    if (m_Free.empty()) {
        m_Queues.push_back(std::make_unique<BufferQueue>(this));
        return m_Queues.back().get();
    }
    BufferQueue* queue = m_Free.front();
    m_Free.pop_front();
    return queue;
}

void BufferQueuePool::Resize(size_t n)
{
    KVALScopedLock lock(m_Lock);
    // The free queues and the new ones: the only ones destroyed or listed as free.
    std::unordered_set<const BufferQueue*> spare(m_Free.begin(), m_Free.end());
    m_Free.clear();
    while (m_Queues.size() < n) {
        m_Queues.push_back(std::make_unique<BufferQueue>(this));
        spare.insert(m_Queues.back().get());
    }
    // Queues in use stay, even when that leaves more than n.
    for (size_t i = m_Queues.size(); i > 0 && m_Queues.size() > n; --i) {
        if (spare.count(m_Queues[i - 1].get()) != 0) {
            m_Queues.erase(m_Queues.begin() + std::ptrdiff_t(i - 1));
        }
    }
    for (const std::unique_ptr<BufferQueue>& queue : m_Queues) {
        if (spare.count(queue.get()) != 0) {
            m_Free.push_back(queue.get());
        }
    }
}

void BufferQueuePool::Return(BufferQueue* queue)
{
    KVALScopedLock lock(m_Lock);
    m_Free.push_back(queue);
}

size_t BufferQueuePool::Size() const
{
    KVALScopedLock lock(m_Lock);
    return m_Queues.size();
}

size_t BufferQueuePool::FreeCount() const
{
    KVALScopedLock lock(m_Lock);
    return m_Free.size();
}

bool BufferQueuePool::IsFree(const BufferQueue* queue) const
{
    KVALScopedLock lock(m_Lock);
    return std::find(m_Free.begin(), m_Free.end(), queue) != m_Free.end();
}
