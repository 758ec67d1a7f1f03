// GuardedBlockArena: the reserved range, its size classes and pages, page lists and the giving back of free pages.
#include "Platform/GuardedBlockArena.h"

#include "Platform/RWLock.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>

namespace {

// Requests up to this size are not served: they are rare (the manager's pools take them once they
// are on) and a class for them would waste more than it saves.
constexpr uint64_t kSmallestServed = 513;
// Four classes per power of two from 512 bytes to 1 MB (each a quarter above the last), so a block
// wastes less than a quarter of its element: 640, 768, 896, 1024, 1280, ... 1 MB.
constexpr int kClassesPerOctave = 4;
constexpr int kFirstOctave = 9;
constexpr int kLastOctave = 19;
constexpr int kClassCount = (kLastOctave - kFirstOctave + 1) * kClassesPerOctave;
// Address space reserved for each class: 512 MB of blocks of one size at a time is far more than
// any benchmark or game here holds; a full class sends its requests to the C runtime.
constexpr uint64_t kClassSliceBytes = uint64_t{512} << 20;
// Pages hold at least four elements and are at least 256 KB: commit and decommit calls stay rare,
// and a page with one element still in use keeps little else resident.
constexpr uint64_t kSmallestPageBytes = uint64_t{256} << 10;
constexpr uint64_t kElementsPerPageAtLeast = 4;
// The system's commit granularity, and the alignment every element keeps.
constexpr uint64_t kCommitGranule = 64 << 10;
constexpr int kMaxPagesPerClass = static_cast<int>(kClassSliceBytes / kSmallestPageBytes);
constexpr int32_t kNoPage = -1;

constexpr uint64_t ElementBytes(int index)
{
    const int octave = kFirstOctave + index / kClassesPerOctave;
    const uint64_t step = uint64_t{1} << (octave - 2);
    return (uint64_t{1} << octave) + step * static_cast<uint64_t>(index % kClassesPerOctave + 1);
}

constexpr uint64_t PageBytes(int index)
{
    const uint64_t bytes = std::max(kSmallestPageBytes, kElementsPerPageAtLeast * ElementBytes(index));
    return (bytes + kCommitGranule - 1) / kCommitGranule * kCommitGranule;
}

static_assert(ElementBytes(0) == 640 && ElementBytes(kClassCount - 1) == GuardedBlockArena::kLargestBlock,
              "the classes run from 640 bytes to the largest block");
static_assert(ElementBytes(0) % 16 == 0, "every element size keeps 16-byte alignment");

// The class of a request: the smallest element not below it.
int ClassOf(uint64_t bytes)
{
    const int octave = static_cast<int>(std::bit_width(bytes - 1)) - 1;  // 2^octave < bytes <= 2^(octave+1)
    const uint64_t step = uint64_t{1} << (octave - 2);
    const uint64_t steps = (bytes - (uint64_t{1} << octave) + step - 1) / step;  // 1..4
    return (octave - kFirstOctave) * kClassesPerOctave + static_cast<int>(steps) - 1;
}

// Which list a page is on: full pages are on none.
enum PageList : uint8_t { kOnNone, kOnPartial, kOnEmpty, kOnResting };

struct Page {
    void* freeList;      // freed elements, linked through their first word
    uint32_t carved;     // elements handed out from the page's start so far (the rest is untouched)
    uint32_t used;       // elements in use
    int32_t previous;    // neighbours on the page's list
    int32_t next;
    PageList list;
};

// One size class. Pages past highWater were never used; resting pages are decommitted.
struct SizeClass {
    RWLock lock;
    uint32_t highWater;
    uint64_t committedPages;
    uint64_t usedElements;
    int32_t heads[4];  // per PageList (the first unused)
    Page pages[kMaxPagesPerClass];
};

constinit SizeClass g_Classes[kClassCount] = {};
std::atomic<uintptr_t> g_Base{0};

uintptr_t Base()
{
    static const uintptr_t base = [] {
        void* range = VirtualAlloc(nullptr, kClassSliceBytes * kClassCount, MEM_RESERVE, PAGE_READWRITE);
        for (SizeClass& sizeClass : g_Classes) {
            for (int32_t& head : sizeClass.heads) head = kNoPage;
        }
        g_Base.store(reinterpret_cast<uintptr_t>(range), std::memory_order_release);
        return reinterpret_cast<uintptr_t>(range);
    }();
    return base;
}

char* PageStart(int index, int32_t page)
{
    return reinterpret_cast<char*>(g_Base.load(std::memory_order_relaxed) + kClassSliceBytes * static_cast<uint64_t>(index) +
                                   PageBytes(index) * static_cast<uint64_t>(page));
}

void Unlink(SizeClass& sizeClass, int32_t index)
{
    Page& page = sizeClass.pages[index];
    if (page.list == kOnNone) return;
    (page.previous != kNoPage ? sizeClass.pages[page.previous].next : sizeClass.heads[page.list]) = page.next;
    if (page.next != kNoPage) sizeClass.pages[page.next].previous = page.previous;
    page.list = kOnNone;
}

void Link(SizeClass& sizeClass, int32_t index, PageList list)
{
    Unlink(sizeClass, index);
    Page& page = sizeClass.pages[index];
    page.list = list;
    page.previous = kNoPage;
    page.next = sizeClass.heads[list];
    if (page.next != kNoPage) sizeClass.pages[page.next].previous = index;
    sizeClass.heads[list] = index;
}

// A page with room (committed, on the partial list), or kNoPage when the slice is full or the
// system refused the commit. Taken in turn: an emptied page, a resting one, a new one.
int32_t PageWithRoom(SizeClass& sizeClass, int index)
{
    if (sizeClass.heads[kOnPartial] != kNoPage) return sizeClass.heads[kOnPartial];
    int32_t page = sizeClass.heads[kOnEmpty];
    if (page != kNoPage) {
        Link(sizeClass, page, kOnPartial);
        return page;
    }
    page = sizeClass.heads[kOnResting];
    const bool fresh = page == kNoPage;
    if (fresh) {
        if (sizeClass.highWater >= kClassSliceBytes / PageBytes(index)) return kNoPage;
        page = static_cast<int32_t>(sizeClass.highWater);
    }
    if (VirtualAlloc(PageStart(index, page), PageBytes(index), MEM_COMMIT, PAGE_READWRITE) == nullptr) return kNoPage;
    if (fresh) ++sizeClass.highWater;
    ++sizeClass.committedPages;
    Unlink(sizeClass, page);
    sizeClass.pages[page] = Page{nullptr, 0, 0, kNoPage, kNoPage, kOnNone};
    Link(sizeClass, page, kOnPartial);
    return page;
}

}  // namespace

uint64_t GuardedBlockArena::ElementSizeFor(uint64_t bytes)
{
    return bytes >= kSmallestServed && bytes <= kLargestBlock ? ElementBytes(ClassOf(bytes)) : 0;
}

void* GuardedBlockArena::Alloc(uint64_t bytes)
{
    if (bytes < kSmallestServed || bytes > kLargestBlock || Base() == 0) return nullptr;
    const int index = ClassOf(bytes);
    SizeClass& sizeClass = g_Classes[index];
    RWLockGuard guard(sizeClass.lock);
    const int32_t pageIndex = PageWithRoom(sizeClass, index);
    if (pageIndex == kNoPage) return nullptr;
    Page& page = sizeClass.pages[pageIndex];
    void* element = page.freeList;
    if (element != nullptr) {
        page.freeList = *static_cast<void**>(element);
    } else {
        element = PageStart(index, pageIndex) + ElementBytes(index) * page.carved;
        ++page.carved;
    }
    ++page.used;
    ++sizeClass.usedElements;
    const uint64_t perPage = PageBytes(index) / ElementBytes(index);
    if (page.freeList == nullptr && page.carved == perPage) Unlink(sizeClass, pageIndex);
    return element;
}

bool GuardedBlockArena::Owns(const void* p)
{
    const uintptr_t base = g_Base.load(std::memory_order_acquire);
    return base != 0 && reinterpret_cast<uintptr_t>(p) - base < kClassSliceBytes * kClassCount;
}

void GuardedBlockArena::Free(void* p)
{
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - g_Base.load(std::memory_order_relaxed);
    const int index = static_cast<int>(offset / kClassSliceBytes);
    const auto pageIndex = static_cast<int32_t>(offset % kClassSliceBytes / PageBytes(index));
    SizeClass& sizeClass = g_Classes[index];
    RWLockGuard guard(sizeClass.lock);
    Page& page = sizeClass.pages[pageIndex];
    *static_cast<void**>(p) = page.freeList;
    page.freeList = p;
    --page.used;
    --sizeClass.usedElements;
    if (page.used == 0) {
        // Nothing in use: the page starts over uncarved, and is given back at the next release.
        page.freeList = nullptr;
        page.carved = 0;
        Link(sizeClass, pageIndex, kOnEmpty);
    } else if (page.list == kOnNone) {
        Link(sizeClass, pageIndex, kOnPartial);
    }
}

uint64_t GuardedBlockArena::ReleaseFreePages()
{
    if (g_Base.load(std::memory_order_acquire) == 0) return 0;
    uint64_t released = 0;
    for (int index = 0; index < kClassCount; ++index) {
        SizeClass& sizeClass = g_Classes[index];
        RWLockGuard guard(sizeClass.lock);
        while (sizeClass.heads[kOnEmpty] != kNoPage) {
            const int32_t page = sizeClass.heads[kOnEmpty];
            VirtualFree(PageStart(index, page), PageBytes(index), MEM_DECOMMIT);
            Link(sizeClass, page, kOnResting);
            --sizeClass.committedPages;
            released += PageBytes(index);
        }
    }
    return released;
}

namespace {

// The sum over every size class of count(class) * bytes(class index), each class read under its lock.
template <class Count, class Bytes>
uint64_t SumOverClasses(Count count, Bytes bytes)
{
    uint64_t total = 0;
    for (int index = 0; index < kClassCount; ++index) {
        SizeClass& sizeClass = g_Classes[index];
        RWLockGuard guard(sizeClass.lock);
        total += count(sizeClass) * bytes(index);
    }
    return total;
}

}  // namespace

uint64_t GuardedBlockArena::CommittedBytes()
{
    return SumOverClasses([](const SizeClass& c) { return uint64_t{c.committedPages}; }, &PageBytes);
}

uint64_t GuardedBlockArena::BytesInUse()
{
    return SumOverClasses([](const SizeClass& c) { return uint64_t{c.usedElements}; }, &ElementBytes);
}
