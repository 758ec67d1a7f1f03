// CBucket: a pool of fixed-size elements carved from large pages, the memory manager's small-block allocator.
#pragma once

#include "Platform/RWLock.h"

#include <cstdint>

// The size-independent part of every pool: page and free lists, counts and the pool's lock.
// Pools live for the whole process; they are constant-initialised so they work before any
// constructor of static storage has run, and they are never destroyed.
class CBucketBase {
public:
    // Bytes in front of the elements of a page: the next-page link and the owning pool.
    static constexpr int kPageHeaderBytes = 16;
    // Every byte of a new page past its header starts as this value, to make stale reads visible.
    static constexpr unsigned char kPageFill = 0x78;

    constexpr CBucketBase() = default;
    CBucketBase(const CBucketBase&) = delete;
    CBucketBase& operator=(const CBucketBase&) = delete;

    // Stops the program when an element on the free list lies outside every page of this pool.
    virtual void CheckFreeList() = 0;
    virtual int GetElementSize() const = 0;
    // Takes an element back. A registered pool trusts its caller; an unregistered pool accepts only
    // elements of its own pages and returns false for anything else.
    virtual bool FreeElement(void* p) = 0;

    // Elements handed out and free; an element in a thread's cache (PoolThreadCache) counts as free.
    int GetUsedCount();
    int GetFreeCount();
    // Bytes held by free elements, those of resting pages included (their memory is the system's,
    // but the blocks stay allocated: the figure is what the pool holds that nothing uses).
    uint64_t GetBytesFree();

    // Takes up to count free elements in one hold of the lock, making a page when none is left: the
    // first of a chain linked through their first words (*taken of them), or null when no page
    // could be made (reported).
    virtual void* TakeElements(int32_t count, int32_t* taken) = 0;
    // Takes back a chain of count elements of this pool, head to tail, in one hold of the lock.
    void GiveElements(void* head, void* tail, int32_t count);
    // Gives the memory of every page whose elements are all on the free list back to the system
    // (elements in threads' caches keep their pages); the bytes given back. Such a page rests: it
    // stays the pool's, in the page table and allocated, with its elements off the free list, and
    // its memory is committed again when the pool next needs a page.
    virtual uint64_t ReleaseFreePages() = 0;
    // Pages resting since their memory was given back.
    int GetRestingPageCount();

    // The pool that owns a registered page (null for pages of unregistered pools).
    static CBucketBase* PageOwner(uintptr_t pageStart);

    // Called whenever an unregistered pool makes a page; a place to watch those pools grow.
    static void OnUnregisteredPage(int pageBytes, int elementSize);

protected:
    // Pops a free element, making a page first when none is left; null when no page could be made.
    void* PopElement(bool clear, int elementSize, int pageBytes, bool registered);
    void* PopChain(int32_t count, int32_t* taken, int elementSize, int pageBytes, bool registered);
    bool PushElement(void* p, int pageBytes, bool registered);
    void CheckFreeListWithin(int pageBytes);
    uint64_t ReleaseFreePagesOf(int elementSize, int pageBytes);

private:
    struct FreeNode {
        FreeNode* next;
    };
    struct PageHeader {
        PageHeader* next;
        CBucketBase* owner;
    };
    static_assert(sizeof(PageHeader) == kPageHeaderBytes, "the page header is two pointers");

    struct PageTally;
    struct Interior {
        uintptr_t begin;
        size_t bytes;
    };
    // The system's page size, the unit in which memory is given back.
    static constexpr uintptr_t kSystemPageBytes = 4096;
    bool MakePage(int elementSize, int pageBytes, bool registered);
    PageHeader* WakeRestingPage(int elementSize, int pageBytes);
    static PageTally* FindTally(PageTally* tallies, int count, uintptr_t address, uintptr_t span);
    static Interior InteriorOf(uintptr_t start, int pageBytes, int elementSize);
    bool OnAnyPage(const void* p, int pageBytes) const;
    void Push(void* p);

    PageHeader* m_pages = nullptr;
    PageHeader* m_resting = nullptr;
    int m_restingCount = 0;
    int64_t m_restingElements = 0;
    FreeNode* m_freeList = nullptr;
    int m_used = 0;
    int m_free = 0;
    RWLock m_lock;
};

// A pool of ElementSize-byte elements, each aligned to its size, made PageBytes at a time.
// Registered pools enter their pages into the manager's page table, so that MemoryManager::Free
// finds them from any element address; unregistered pools are freed through FreeElement directly.
template <int ElementSize, int PageBytes, bool Registered>
class CBucket final : public CBucketBase {
    static_assert(ElementSize >= static_cast<int>(sizeof(void*)), "a free element holds a link");
    static_assert((ElementSize & (ElementSize - 1)) == 0, "elements are aligned to their size");
    static_assert(PageBytes / ElementSize >= 2, "a page holds at least one element");

public:
    // One element is given up so the aligned elements fit behind the page header.
    static constexpr int kElementsPerPage = PageBytes / ElementSize - 1;

    constexpr CBucket() = default;

    void CheckFreeList() override { CheckFreeListWithin(PageBytes); }
    int GetElementSize() const override { return ElementSize; }
    bool FreeElement(void* p) override { return PushElement(p, PageBytes, Registered); }
    void* TakeElements(int32_t count, int32_t* taken) override
    {
        return PopChain(count, taken, ElementSize, PageBytes, Registered);
    }
    uint64_t ReleaseFreePages() override { return ReleaseFreePagesOf(ElementSize, PageBytes); }

    // An element, zeroed as a whole when asked; null when no page could be made.
    void* Alloc(bool clear) { return PopElement(clear, ElementSize, PageBytes, Registered); }
};
