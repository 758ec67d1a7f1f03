// The two blocks one streamed sound passes between its decoder and its source: free and filled lists.
#pragma once

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/QueueBuffer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class BufferQueuePool;

// Release flags: the stream reached its end, the producer let go, the consumer (the source) let go.
constexpr uint32_t kQueueEnded = 1;
constexpr uint32_t kQueueProducerReleased = 2;
constexpr uint32_t kQueueConsumerReleased = 4;
constexpr uint32_t kQueueBothReleased = kQueueProducerReleased | kQueueConsumerReleased;

class BufferQueue {
public:
    explicit BufferQueue(BufferQueuePool* pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    // Null once either side released the queue, or when no block is free.
    QueueBuffer* PopFree();
    // Once either side released the queue the block goes back to Free, emptied.
    void PushFilled(QueueBuffer* buffer);
    QueueBuffer* PopFilled();
    // The block uploaded into AL buffer name comes back empty; other names change nothing.
    void ReturnByName(uint32_t name);
    void PushFree(QueueBuffer* buffer);
    void RecycleFilled();
    // Both blocks free and empty, flags 0; only once both sides released the queue.
    void ResetAll();
    uint32_t GetFlags() const { return m_Flags.load(); }
    void ClearFlag1() { m_Flags.fetch_and(~kQueueEnded); }
    // Only the call that completes both releases recycles the queue into its pool, so a repeated
    // release never lists it twice.
    void Release(uint32_t flags);
    void SetBufferNames(const char* text);

    // Whether buffer is one of this queue's blocks.
    bool Owns(const QueueBuffer* buffer) const;

private:
    BufferQueuePool* m_Pool;
    uint8_t* m_Block;
    std::deque<QueueBuffer*> m_Free;
    std::deque<QueueBuffer*> m_Filled;
    std::vector<QueueBuffer> m_Buffers;
    KVALMutexHolder m_Lock;
    std::atomic<uint32_t> m_Flags{0};
};
