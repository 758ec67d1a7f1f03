// The buffer queues of streamed sounds: made at start-up, taken by a starting stream, returned when
// both its sides released them.
#pragma once

#include "KVAL/src/KVALPlatform.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class BufferQueue;

// Queues made at start-up: starting a stream allocates nothing until more are alive at once.
constexpr size_t kBufferQueuePoolStart = 64;

class BufferQueuePool {
public:
    BufferQueuePool();
    ~BufferQueuePool();
    BufferQueuePool(const BufferQueuePool&) = delete;
    BufferQueuePool& operator=(const BufferQueuePool&) = delete;

    // The front free queue; a new one when none is free.
    BufferQueue* Acquire();
    // Grows to n queues, or destroys free queues from the back towards n; queues in use are never
    // destroyed nor listed as free.
    void Resize(size_t n);
    // Called by a queue once both its sides released it.
    void Return(BufferQueue* queue);

    size_t Size() const;
    size_t FreeCount() const;
    bool IsFree(const BufferQueue* queue) const;

private:
    std::deque<BufferQueue*> m_Free;
    std::vector<std::unique_ptr<BufferQueue>> m_Queues;
    mutable KVALMutexHolder m_Lock;
};
