// CBucket: the page, free-list and ownership work shared by every pool size.
#include "Platform/CBucket.h"

#include "Platform/MemoryManager.h"
#include "Platform/PoolThreadCache.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The thread caches' count is read before the pool's lock is taken: the registry lock is never
// held inside a pool's.
int CBucketBase::GetUsedCount()
{
    const int32_t cached = PoolThreadCache::CachedCount(this);
    RWLockGuard guard(m_lock);
    return m_used - cached;
}

int CBucketBase::GetFreeCount()
{
    const int32_t cached = PoolThreadCache::CachedCount(this);
    RWLockGuard guard(m_lock);
    return m_free + cached;
}

uint64_t CBucketBase::GetBytesFree()
{
    const int32_t cached = PoolThreadCache::CachedCount(this);
    RWLockGuard guard(m_lock);
    return (static_cast<uint64_t>(m_free + cached) + static_cast<uint64_t>(m_restingElements)) *
           static_cast<uint64_t>(GetElementSize());
}

int CBucketBase::GetRestingPageCount()
{
    RWLockGuard guard(m_lock);
    return m_restingCount;
}

CBucketBase* CBucketBase::PageOwner(uintptr_t pageStart)
{
    return reinterpret_cast<const PageHeader*>(pageStart)->owner;
}

void CBucketBase::OnUnregisteredPage(int /*pageBytes*/, int /*elementSize*/)
{
}

void* CBucketBase::PopElement(bool clear, int elementSize, int pageBytes, bool registered)
{
    FreeNode* element = nullptr;
    {
        RWLockGuard guard(m_lock);
        if (m_freeList != nullptr || MakePage(elementSize, pageBytes, registered)) {
            element = m_freeList;
            m_freeList = element->next;
            --m_free;
            ++m_used;
        }
    }
    if (element == nullptr) {
        // Reported only after the pool lock is released: the report reads every pool.
        MemoryManager::ReportAllocFailure(static_cast<uint64_t>(pageBytes) + elementSize + kPageHeaderBytes);
        return nullptr;
    }
    if (clear) {
        std::memset(element, 0, elementSize);
    }
    return element;
}

void* CBucketBase::PopChain(int32_t count, int32_t* taken, int elementSize, int pageBytes, bool registered)
{
    FreeNode* head = nullptr;
    *taken = 0;
    {
        RWLockGuard guard(m_lock);
        if (m_freeList != nullptr || MakePage(elementSize, pageBytes, registered)) {
            head = m_freeList;
            FreeNode* tail = head;
            int32_t moved = 1;
            while (moved < count && tail->next != nullptr) {
                tail = tail->next;
                ++moved;
            }
            m_freeList = tail->next;
            tail->next = nullptr;
            m_free -= moved;
            m_used += moved;
            *taken = moved;
        }
    }
    if (head == nullptr) {
        MemoryManager::ReportAllocFailure(static_cast<uint64_t>(pageBytes) + elementSize + kPageHeaderBytes);
    }
    return head;
}

void CBucketBase::GiveElements(void* head, void* tail, int32_t count)
{
    RWLockGuard guard(m_lock);
    static_cast<FreeNode*>(tail)->next = m_freeList;
    m_freeList = static_cast<FreeNode*>(head);
    m_free += count;
    m_used -= count;
}

bool CBucketBase::PushElement(void* p, int pageBytes, bool registered)
{
    RWLockGuard guard(m_lock);
    if (!registered && !OnAnyPage(p, pageBytes)) {
        return false;
    }
    Push(p);
    --m_used;
    return true;
}

void CBucketBase::CheckFreeListWithin(int pageBytes)
{
    RWLockGuard guard(m_lock);
    for (FreeNode* node = m_freeList; node != nullptr; node = node->next) {
        if (!OnAnyPage(node, pageBytes)) {
            MemoryManager::MarkCorrupt();
        }
    }
    // The calling thread's stock of this pool is free elements too (other threads' stocks change
    // under their owners without a lock, so only this one can be walked).
    const void* stocked = PoolThreadCache::CurrentStock(this);
    for (auto* node = static_cast<const FreeNode*>(stocked); node != nullptr; node = node->next) {
        if (!OnAnyPage(node, pageBytes)) {
            MemoryManager::MarkCorrupt();
        }
    }
}

// Pool lock held. The page is a guarded block of the manager, so pages never come from a pool; a
// page given back earlier (resting) is taken first: it is still the pool's and in the page table.
bool CBucketBase::MakePage(int elementSize, int pageBytes, bool registered)
{
    const uint64_t blockBytes = static_cast<uint64_t>(pageBytes) + elementSize + kPageHeaderBytes;
    unsigned char* page = nullptr;
    if (m_resting != nullptr) {
        page = reinterpret_cast<unsigned char*>(WakeRestingPage(elementSize, pageBytes));
    }
    if (page == nullptr) {
        page = static_cast<unsigned char*>(MemoryManager::AllocBlock(blockBytes, __FILE__, __LINE__, false));
        if (page == nullptr) {
            return false;
        }
        const auto start = reinterpret_cast<uintptr_t>(page);
        if (registered && !MemoryManager::RegisterPage(start, start + blockBytes - 1)) {
            // No stripe lock: the pool lock is held and stripes are always taken before pools.
            MemoryManager::Free(page, true);
            return false;
        }
    }
    const auto start = reinterpret_cast<uintptr_t>(page);
    auto* header = reinterpret_cast<PageHeader*>(page);
    header->next = m_pages;
    header->owner = registered ? this : nullptr;
    std::memset(page + kPageHeaderBytes, kPageFill, static_cast<size_t>(pageBytes) + elementSize);

    // Rounding down past one whole element keeps the first element clear of the header and
    // aligns every element to its size. Pushing in address order makes the highest come out first.
    const uintptr_t first = (start + kPageHeaderBytes + elementSize) / elementSize * elementSize;
    const int count = pageBytes / elementSize - 1;
    for (int i = 0; i < count; ++i) {
        Push(reinterpret_cast<void*>(first + static_cast<uintptr_t>(i) * elementSize));
    }
    m_pages = header;
    if (!registered) {
        OnUnregisteredPage(pageBytes, elementSize);
    }
    return true;
}

bool CBucketBase::OnAnyPage(const void* p, int pageBytes) const
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    for (const PageHeader* page = m_pages; page != nullptr; page = page->next) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(page) + kPageHeaderBytes;
        if (address >= begin && address < begin + static_cast<uintptr_t>(pageBytes)) {
            return true;
        }
    }
    return false;
}

void CBucketBase::Push(void* p)
{
    auto* node = static_cast<FreeNode*>(p);
    node->next = m_freeList;
    m_freeList = node;
    ++m_free;
}

// A page and the elements of its own that the free list holds.
struct CBucketBase::PageTally {
    uintptr_t start;
    int free;
};

// The tally of the page whose span [start, start + span) holds address; the tallies are sorted by start.
CBucketBase::PageTally* CBucketBase::FindTally(PageTally* tallies, int count, uintptr_t address, uintptr_t span)
{
    PageTally* after = std::upper_bound(tallies, tallies + count, address,
                                        [](uintptr_t a, const PageTally& t) { return a < t.start; });
    if (after == tallies || address >= (after - 1)->start + span) {
        return nullptr;
    }
    return after - 1;
}

// The whole system pages inside a page's elements: the page header and the block's own header
// before it stay, and the block stays the C runtime heap's, which never reads inside a block in use.
CBucketBase::Interior CBucketBase::InteriorOf(uintptr_t start, int pageBytes, int elementSize)
{
    const uintptr_t begin = (start + kPageHeaderBytes + kSystemPageBytes - 1) / kSystemPageBytes * kSystemPageBytes;
    const uintptr_t end = (start + kPageHeaderBytes + pageBytes + elementSize) / kSystemPageBytes * kSystemPageBytes;
    return end > begin ? Interior{begin, end - begin} : Interior{begin, 0};
}

// Pool lock held. The tallies come from the C runtime's heap, since the pools' own allocator may be
// this pool.
uint64_t CBucketBase::ReleaseFreePagesOf(int elementSize, int pageBytes)
{
    const int perPage = pageBytes / elementSize - 1;
    const uintptr_t span = static_cast<uintptr_t>(kPageHeaderBytes) + pageBytes + elementSize;
    RWLockGuard guard(m_lock);
    if (m_free < perPage) {
        return 0;
    }
    int count = 0;
    for (const PageHeader* page = m_pages; page != nullptr; page = page->next) {
        ++count;
    }
    auto* tallies = static_cast<PageTally*>(std::malloc(sizeof(PageTally) * static_cast<size_t>(count)));
    if (tallies == nullptr) {
        return 0;
    }
    int k = 0;
    for (const PageHeader* page = m_pages; page != nullptr; page = page->next) {
        tallies[k++] = PageTally{reinterpret_cast<uintptr_t>(page), 0};
    }
    std::sort(tallies, tallies + count, [](const PageTally& a, const PageTally& b) { return a.start < b.start; });
    for (FreeNode* node = m_freeList; node != nullptr; node = node->next) {
        PageTally* tally = FindTally(tallies, count, reinterpret_cast<uintptr_t>(node), span);
        if (tally == nullptr) {
            // A free element outside every page, as the free-list check finds it.
            MemoryManager::MarkCorrupt();
        }
        ++tally->free;
    }
    const auto resting = [&](const void* p) {
        const PageTally* tally = FindTally(tallies, count, reinterpret_cast<uintptr_t>(p), span);
        return tally != nullptr && tally->free == perPage;
    };
    FreeNode** link = &m_freeList;
    for (FreeNode* node = m_freeList; node != nullptr; node = node->next) {
        if (resting(node)) {
            --m_free;
        } else {
            *link = node;
            link = &node->next;
        }
    }
    *link = nullptr;
    uint64_t bytes = 0;
    for (PageHeader** at = &m_pages; *at != nullptr;) {
        PageHeader* page = *at;
        if (!resting(page)) {
            at = &page->next;
            continue;
        }
        *at = page->next;
        page->next = m_resting;
        m_resting = page;
        ++m_restingCount;
        m_restingElements += perPage;
        const Interior interior = InteriorOf(reinterpret_cast<uintptr_t>(page), pageBytes, elementSize);
        if (interior.bytes > 0) {
            VirtualFree(reinterpret_cast<void*>(interior.begin), interior.bytes, MEM_DECOMMIT);
        }
        bytes += interior.bytes;
    }
    std::free(tallies);
    return bytes;
}

// Pool lock held: a resting page's memory committed again.
CBucketBase::PageHeader* CBucketBase::WakeRestingPage(int elementSize, int pageBytes)
{
    PageHeader* page = m_resting;
    const Interior interior = InteriorOf(reinterpret_cast<uintptr_t>(page), pageBytes, elementSize);
    if (interior.bytes > 0 &&
        VirtualAlloc(reinterpret_cast<void*>(interior.begin), interior.bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        return nullptr;
    }
    m_resting = page->next;
    --m_restingCount;
    m_restingElements -= pageBytes / elementSize - 1;
    return page;
}
