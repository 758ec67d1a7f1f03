// A streamed sound's buffer queue: two blocks in one allocation passed between decoder and source.
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/BufferQueuePool.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"


namespace {

// Blocks per queue: one being filled while the source plays the other.
constexpr int32_t kBlocksPerQueue = 2;

}  // namespace

// The mutex must exist before the first lock, and every block shares the single allocation made in
// the initialiser list. If that allocation returns null, the queue still gets its blocks and
// names, but with null data and capacity 0.
BufferQueue::BufferQueue(BufferQueuePool* pool)
    : m_Pool(pool), m_Block(static_cast<uint8_t*>(KVAL_Alloc(kQueueBufferBytes * kBlocksPerQueue)))
{
    KVAL_MutexCreate(&m_Lock);
    uint32_t names[kBlocksPerQueue] = {};
    kvalGenBuffers(kBlocksPerQueue, names);
    KVAL_CheckALError("Generating buffers", "KVAL/src/BufferQueue", "BufferQueue", 12);
    // m_Free and m_Filled hold pointers into m_Buffers, so the vector must not reallocate once
    // they are handed out. For the same reason the free list is filled only after both blocks
    // exist.
    m_Buffers.reserve(kBlocksPerQueue);
    for (int32_t i = 0; i < kBlocksPerQueue; ++i) {
        m_Buffers.emplace_back(m_Block ? m_Block + kQueueBufferBytes * uint64_t(i) : nullptr,
                               m_Block ? kQueueBufferBytes : 0, names[i]);
    }
    for (QueueBuffer& buffer : m_Buffers) {
        m_Free.push_back(&buffer);
    }
}

BufferQueue::~BufferQueue()
{
    uint32_t names[kBlocksPerQueue] = {};
    for (size_t i = 0; i < m_Buffers.size(); ++i) {
        names[i] = m_Buffers[i].GetBufferName();
    }
    kvalDeleteBuffers(int32_t(m_Buffers.size()), names);
    KVAL_CheckALError("Deleting buffers", "KVAL/src/BufferQueue", "~BufferQueue", 44);
    KVAL_Free(m_Block);
    KVAL_MutexDestroy(&m_Lock);
}

QueueBuffer* BufferQueue::PopFree()
{
    KVALScopedLock lock(m_Lock);
    // Tested under the lock that guards the lists. The mask is 2 | 4 = 6, so kQueueEnded (1) alone
    // does not stop blocks from being handed out.
    if ((m_Flags.load() & kQueueBothReleased) != 0 || m_Free.empty()) {
        return nullptr;
    }
    QueueBuffer* buffer = m_Free.front();
    m_Free.pop_front();
    return buffer;
}

void BufferQueue::PushFilled(QueueBuffer* buffer)
{
    KVAL_ASSERT(Owns(buffer));
    KVALScopedLock lock(m_Lock);
    // A decoder may finish a block after a release; such a block must not reach m_Filled.
    if ((m_Flags.load() & kQueueBothReleased) != 0) {
        buffer->Reset();
        m_Free.push_back(buffer);
    } else {
        m_Filled.push_back(buffer);
    }
}

QueueBuffer* BufferQueue::PopFilled()
{
    KVALScopedLock lock(m_Lock);
    if (m_Filled.empty()) {
        return nullptr;
    }
    QueueBuffer* buffer = m_Filled.front();
    m_Filled.pop_front();
    return buffer;
}

void BufferQueue::ReturnByName(uint32_t name)
{
    KVALScopedLock lock(m_Lock);
    // A block taken with PopFilled is in neither list, so it is looked up by name in m_Buffers.
    for (QueueBuffer& buffer : m_Buffers) {
        if (buffer.GetBufferName() == name) {
            buffer.Reset();
            m_Free.push_back(&buffer);
            return;
        }
    }
}

void BufferQueue::PushFree(QueueBuffer* buffer)
{
    KVAL_ASSERT(Owns(buffer));
    // The caller still holds the block and it is in no list, so it is emptied before the lock is
    // taken.
    buffer->Reset();
    KVALScopedLock lock(m_Lock);
    m_Free.push_back(buffer);
}

// Moves blocks front first, which keeps their order. A block already popped stays with its holder
// and must come back through another call.
void BufferQueue::RecycleFilled()
{
    KVALScopedLock lock(m_Lock);
    while (!m_Filled.empty()) {
        QueueBuffer* buffer = m_Filled.front();
        m_Filled.pop_front();
        buffer->Reset();
        m_Free.push_back(buffer);
    }
}

void BufferQueue::ResetAll()
{
    // Both lists are cleared before relisting, so no block can appear twice wherever it was.
    m_Free.clear();
    m_Filled.clear();
    for (QueueBuffer& buffer : m_Buffers) {
        buffer.Reset();
        m_Free.push_back(&buffer);
    }
    m_Flags.store(0);
}

void BufferQueue::Release(uint32_t flags)
{
    // fetch_or returns the flags from before the call, which lets exactly one of two racing
    // releases see the completion. With 2 set, Release(4) gives 2 | 4 = 6 and completes; with 6
    // already set, the first test fails.
    const uint32_t before = m_Flags.fetch_or(flags);
    const bool completes = (before & kQueueBothReleased) != kQueueBothReleased &&
                           ((before | flags) & kQueueBothReleased) == kQueueBothReleased;
    if (completes) {
        // The reset comes before the return, because another stream can acquire the queue as soon
        // as the pool lists it.
        ResetAll();
        m_Pool->Return(this);
    }
}

void BufferQueue::SetBufferNames(const char* text)
{
    for (const QueueBuffer& buffer : m_Buffers) {
        kvalBufferSetName(buffer.GetBufferName(), text);
    }
}

// Compares addresses, which stay fixed because m_Buffers does not change after construction.
bool BufferQueue::Owns(const QueueBuffer* buffer) const
{
    for (const QueueBuffer& own : m_Buffers) {
        if (&own == buffer) {
            return true;
        }
    }
    return false;
}
