// PoolThreadCache: the per-thread stocks of pool elements, their refill and drain, and their registry.
#include "Platform/PoolThreadCache.h"

#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Platform/RWLock.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

CBucketBase* g_ClassPools[PoolThreadCache::kClasses] = {};

// Every live cache, for the accounting; guarded by the registry lock, which is never held while a
// pool's lock is taken.
constinit RWLock g_RegistryLock;
PoolThreadCache* g_Caches = nullptr;

// The thread-end callback's slot (fiber-local storage calls it on every thread's exit).
DWORD g_EndSlot = FLS_OUT_OF_INDEXES;
// The thread-local slot of each thread's cache. The compiler's thread_local goes through emulated
// storage (a lookup call per access), so the slot is read from the thread block directly.
DWORD g_CacheSlot = TLS_OUT_OF_INDEXES;
// Slots below this number live in the thread block itself; later ones need TlsGetValue.
constexpr DWORD kDirectSlots = 64;
// The slot value of a thread whose cache could not be made or has been drained at its end: such a
// thread uses the pools directly.
PoolThreadCache* const kNoCache = reinterpret_cast<PoolThreadCache*>(uintptr_t{1});

std::atomic<bool> g_Abandoned{false};

PoolThreadCache* SlotValue()
{
    if (g_CacheSlot < kDirectSlots) [[likely]] {
        // The thread block is addressed through gs on x64: its slot array at a fixed offset.
        const uintptr_t at = offsetof(TEB, TlsSlots) + sizeof(void*) * g_CacheSlot;
        void* value;
        asm volatile("movq %%gs:(%1), %0" : "=r"(value) : "r"(at));
        return static_cast<PoolThreadCache*>(value);
    }
    return g_CacheSlot != TLS_OUT_OF_INDEXES ? static_cast<PoolThreadCache*>(TlsGetValue(g_CacheSlot)) : kNoCache;
}

void* NextOf(void* element)
{
    return *static_cast<void**>(element);
}

void SetNext(void* element, void* next)
{
    *static_cast<void**>(element) = next;
}

}  // namespace

void WINAPI PoolThreadCache_ThreadEndedCallback(void* cache);

void PoolThreadCache_ThreadEnded(void* cache)
{
    auto* ending = static_cast<PoolThreadCache*>(cache);
    ending->DrainAll();
    PoolThreadCache::Unregister(ending);
    TlsSetValue(g_CacheSlot, kNoCache);
    ending->~PoolThreadCache();
    std::free(ending);
}

void WINAPI PoolThreadCache_ThreadEndedCallback(void* cache)
{
    if (cache != nullptr && !g_Abandoned.load(std::memory_order_acquire)) {
        PoolThreadCache_ThreadEnded(cache);
    }
}

void PoolThreadCache::SetPools(CBucketBase* const (&pools)[kClasses])
{
    RWLockGuard guard(g_RegistryLock);
    for (int k = 0; k < kClasses; ++k) {
        g_ClassPools[k] = pools[k];
    }
    if (g_CacheSlot == TLS_OUT_OF_INDEXES) {
        g_CacheSlot = TlsAlloc();
        g_EndSlot = FlsAlloc(&PoolThreadCache_ThreadEndedCallback);
    }
}

PoolThreadCache* PoolThreadCache::Current()
{
    PoolThreadCache* cache = SlotValue();
    if (cache != nullptr) [[likely]] {
        return cache != kNoCache ? cache : nullptr;
    }
    if (g_EndSlot == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    // Made with the C runtime: the cache serves the manager and cannot come from it.
    void* memory = std::calloc(1, sizeof(PoolThreadCache));
    if (memory == nullptr || !FlsSetValue(g_EndSlot, memory)) {
        std::free(memory);
        TlsSetValue(g_CacheSlot, kNoCache);
        return nullptr;
    }
    cache = new (memory) PoolThreadCache();
    {
        RWLockGuard guard(g_RegistryLock);
        cache->m_next = g_Caches;
        g_Caches = cache;
    }
    TlsSetValue(g_CacheSlot, cache);
    return cache;
}

int PoolThreadCache::ClassOf(const CBucketBase* pool)
{
    for (int k = 0; k < kClasses; ++k) {
        if (g_ClassPools[k] == pool) {
            return k;
        }
    }
    return -1;
}

int PoolThreadCache::ClassOfElementMissed(const void* element)
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    const int sizeClass = ClassOf(MemoryManager::FindPage(element, &start, &end));
    if (sizeClass >= 0) {
        m_hints[(reinterpret_cast<uintptr_t>(element) >> kHintShift) & (kHints - 1)] = PageHint{start, end, sizeClass};
    }
    return sizeClass;
}

void* PoolThreadCache::Pop(int sizeClass)
{
    Stock& stock = m_stocks[sizeClass];
    if (stock.head == nullptr) {
        int32_t taken = 0;
        stock.head = g_ClassPools[sizeClass]->TakeElements(kBatch, &taken);
        stock.count.store(taken, std::memory_order_relaxed);
        if (stock.head == nullptr) {
            return nullptr;
        }
    }
    void* element = stock.head;
    stock.head = NextOf(element);
    stock.count.store(stock.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return element;
}

void PoolThreadCache::Push(int sizeClass, void* element)
{
    Stock& stock = m_stocks[sizeClass];
    if (stock.count.load(std::memory_order_relaxed) >= kCapacity) {
        Drain(sizeClass, kCapacity - kBatch);
    }
    SetNext(element, stock.head);
    stock.head = element;
    stock.count.store(stock.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void PoolThreadCache::Drain(int sizeClass, int32_t keep)
{
    Stock& stock = m_stocks[sizeClass];
    int32_t count = stock.count.load(std::memory_order_relaxed);
    if (count <= keep) {
        return;
    }
    // The first count - keep elements go back as one chain.
    void* head = stock.head;
    void* tail = head;
    for (int32_t k = 1; k < count - keep; ++k) {
        tail = NextOf(tail);
    }
    stock.head = NextOf(tail);
    SetNext(tail, nullptr);
    stock.count.store(keep, std::memory_order_relaxed);
    g_ClassPools[sizeClass]->GiveElements(head, tail, count - keep);
}

void PoolThreadCache::DrainAll()
{
    for (int k = 0; k < kClasses; ++k) {
        Drain(k, 0);
    }
}

void PoolThreadCache::Abandon()
{
    g_Abandoned.store(true, std::memory_order_release);
}

void PoolThreadCache::Unregister(PoolThreadCache* cache)
{
    RWLockGuard guard(g_RegistryLock);
    for (PoolThreadCache** link = &g_Caches; *link != nullptr; link = &(*link)->m_next) {
        if (*link == cache) {
            *link = cache->m_next;
            return;
        }
    }
}

int32_t PoolThreadCache::CachedCount(const CBucketBase* pool)
{
    const int sizeClass = ClassOf(pool);
    if (sizeClass < 0) {
        return 0;
    }
    int32_t total = 0;
    RWLockGuard guard(g_RegistryLock);
    for (const PoolThreadCache* cache = g_Caches; cache != nullptr; cache = cache->m_next) {
        total += cache->m_stocks[sizeClass].count.load(std::memory_order_relaxed);
    }
    return total;
}

const void* PoolThreadCache::CurrentStock(const CBucketBase* pool)
{
    const int sizeClass = ClassOf(pool);
    const PoolThreadCache* cache = g_CacheSlot != TLS_OUT_OF_INDEXES ? SlotValue() : nullptr;
    return sizeClass >= 0 && cache != nullptr && cache != kNoCache ? cache->m_stocks[sizeClass].head : nullptr;
}
