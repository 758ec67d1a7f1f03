// PoolThreadCache: each thread's small stock of free elements of the memory manager's size-class pools.
//
// Allocation and freeing of the small sizes go through the calling thread's cache without a lock;
// the cache is refilled from its pool and drained back to it in batches, under the pool's lock. A
// block freed on another thread than the one that took it joins the freeing thread's cache, and
// goes back to the pool's shared list when that cache drains. A thread's cache is drained whole
// when the thread ends. The pools keep their accounting whole: an element in a cache counts as free
// (CachedCount), and the corruption check of a pool also walks the calling thread's stock of it.
#pragma once

#include <atomic>
#include <cstdint>

class CBucketBase;

class PoolThreadCache {
public:
    // The size classes with a cache: 8, 16, 32, 64, 128, 256 and 512 bytes.
    static constexpr int kClasses = 7;
    // Elements a class keeps at most. Enough that a thread churning through a few hundred blocks
    // of one size rarely touches the pool, small enough that an idle thread holds at most 64 KB.
    static constexpr int32_t kCapacity = 64;
    // Elements moved per refill or drain: half the capacity, so that a thread alternating between
    // allocating and freeing at the edge does not refill and drain on every call.
    static constexpr int32_t kBatch = 32;

    // Names the pools of the classes, smallest first (the memory manager, once, before any use).
    static void SetPools(CBucketBase* const (&pools)[kClasses]);

    // The calling thread's cache, made on its first use; null when none could be made (then the
    // pools are used directly).
    static PoolThreadCache* Current();

    // The class of a pool, or -1 for pools without a cache.
    static int ClassOf(const CBucketBase* pool);
    // The class of the pool an element belongs to, or -1 when it is no element of a cached class.
    int ClassOfElement(const void* element)
    {
        const auto address = reinterpret_cast<uintptr_t>(element);
        const PageHint& hint = m_hints[(address >> kHintShift) & (kHints - 1)];
        return address >= hint.start && address <= hint.end ? hint.sizeClass : ClassOfElementMissed(element);
    }

    // An element of the class (from the cache, else a batch from the pool); null when the pool could
    // make no page.
    void* Pop(int sizeClass);
    // Keeps an element of the class; a full stock first gives a batch back to the pool.
    void Push(int sizeClass, void* element);

    // Elements of the pool held by all threads' caches now.
    static int32_t CachedCount(const CBucketBase* pool);
    // The first element of the pool in the calling thread's cache (linked through their first
    // words like the pool's free list), or null; no cache is made for the asking.
    static const void* CurrentStock(const CBucketBase* pool);

    // Gives every element back to the pools (thread end).
    void DrainAll();

    // From now on ending threads leave their caches alone: the heap is corrupt and the process is
    // stopping, so walking a stock could only fault.
    static void Abandon();

private:
    struct Stock {
        void* head = nullptr;
        std::atomic<int32_t> count{0};  // written by the owner only; read by the accounting
    };

    // Where this thread last found a page of a cached class, by 128 KB granule of the address (the
    // smallest page is larger, so neighbouring elements share a hint). Pages are never given back,
    // so a hint, once found, stays true for the process. 64 of them cover the pages a thread
    // commonly frees into.
    struct PageHint {
        uintptr_t start = 1;  // the empty hint's range holds no address: start above end
        uintptr_t end = 0;
        int sizeClass = -1;
    };
    static constexpr int kHintShift = 17;
    static constexpr int kHints = 64;

    PoolThreadCache() = default;
    int ClassOfElementMissed(const void* element);
    void Drain(int sizeClass, int32_t keep);
    static void Unregister(PoolThreadCache* cache);
    friend void PoolThreadCache_ThreadEnded(void* cache);

    Stock m_stocks[kClasses];
    PageHint m_hints[kHints];
    PoolThreadCache* m_next = nullptr;  // the list of every thread's cache
};
