// GuardedBlockArena: the memory under the manager's guarded blocks up to 1 MB, in size classes whose wholly free pages can be given back.
#pragma once

#include <cstdint>

// The C runtime's heap keeps what is freed: under Wine a program that once held a gigabyte of
// middle-sized blocks keeps it resident after freeing them. The arena serves those sizes instead,
// from one reserved address range: each size class has its own slice of it, carved into pages of
// equal elements; a page whose elements are all free is decommitted by ReleaseFreePages and
// committed again when the class needs a page. Elements sit on a page's own free list, so a free
// finds its page (and class) from the address alone.
class GuardedBlockArena {
public:
    // The largest block the arena serves (header included); larger ones stay with the C runtime,
    // whose heap takes them from the system and gives them back whole.
    static constexpr uint64_t kLargestBlock = uint64_t{1} << 20;

    // At least bytes of memory aligned to 16 (not cleared), or null when the size is not served or
    // the class's slice is full (the caller then takes the block from the C runtime).
    static void* Alloc(uint64_t bytes);
    // True when p lies in the arena's range (the reservation is made at the first Alloc).
    static bool Owns(const void* p);
    // p came from Alloc.
    static void Free(void* p);
    // Decommits every page none of whose elements is in use: the bytes given back.
    static uint64_t ReleaseFreePages();
    // The bytes of the pages that are committed now (in use or waiting to be given back).
    static uint64_t CommittedBytes();
    // The bytes of the elements in use: the arena's share of what a walk of the C runtime's heap
    // finds in use for the other blocks.
    static uint64_t BytesInUse();
    // The element size a request of bytes gets (0 when the arena does not serve it).
    static uint64_t ElementSizeFor(uint64_t bytes);
};
