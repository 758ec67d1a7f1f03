// GCChunkStack: a stack of items kept in fixed-size chunks, so that it grows without ever copying what it holds.
//
// The collector's work lists reach a million entries in the first pass of a process; an array that
// doubles copies all of them at each growth, and the copy lands in one slice. Chunks are made one at
// a time instead, and two stacks join by linking their chunks (the bottom chunk is kept, so joining
// never walks a thousand chunks). A zero-filled stack is an empty one.
#pragma once

#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

template <class T>
struct GCChunkStack {
    // Bytes of a chunk: the memory manager's pool of 16 KB blocks serves it, so a chunk is made and
    // given back in a fraction of a microsecond (a larger block goes to the C runtime's heap, whose
    // mapping and unmapping of it costs tens of microseconds, thousands of times per pass).
    static constexpr uint64_t kChunkBytes = 16384;
    static constexpr int32_t kHeaderBytes = 16;
    static constexpr int32_t kChunkItems = static_cast<int32_t>((kChunkBytes - kHeaderBytes) / sizeof(T));

    struct Chunk {
        Chunk* below;
        int32_t count;
        T items[kChunkItems];
    };
    static_assert(sizeof(Chunk) <= kChunkBytes, "a chunk fits in one 16 KB block");

    Chunk* top;
    Chunk* bottom;  // the first chunk made, under all others; null when empty

    bool Empty() const { return top == nullptr; }

    // False (nothing pushed) without memory for a new chunk.
    bool Push(const T& item)
    {
        if (top == nullptr || top->count == kChunkItems) {
            auto* chunk = static_cast<Chunk*>(MEMORY_ALLOC(kChunkBytes));
            if (chunk == nullptr) {
                return false;
            }
            chunk->below = top;
            chunk->count = 0;
            if (top == nullptr) {
                bottom = chunk;
            }
            top = chunk;
        }
        top->items[top->count++] = item;
        return true;
    }

    // The last item pushed, taken off; the stack must not be empty. An emptied chunk is given back.
    T Pop()
    {
        SUPPORT_ASSERT(top != nullptr && top->count > 0);
        T item = top->items[--top->count];
        if (top->count == 0) {
            Chunk* emptied = top;
            top = emptied->below;
            bottom = top != nullptr ? bottom : nullptr;
            MEMORY_FREE(emptied);
        }
        return item;
    }

    // The last item pushed; the stack must not be empty.
    T& Top()
    {
        SUPPORT_ASSERT(top != nullptr && top->count > 0);
        return top->items[top->count - 1];
    }

    // Puts every item of other on top of this stack (other is left empty); nothing is copied.
    void TakeAll(GCChunkStack& other)
    {
        if (other.top == nullptr) {
            return;
        }
        SUPPORT_ASSERT(other.bottom != nullptr && other.bottom->below == nullptr);
        other.bottom->below = top;
        if (top == nullptr) {
            bottom = other.bottom;
        }
        top = other.top;
        other.top = nullptr;
        other.bottom = nullptr;
    }

    // Gives the top chunk back with its items dropped unreleased; false when there was none. For
    // giving a large stack's chunks back a few at a time.
    bool FreeTopChunk()
    {
        if (top == nullptr) {
            return false;
        }
        Chunk* chunk = top;
        top = chunk->below;
        bottom = top != nullptr ? bottom : nullptr;
        MEMORY_FREE(chunk);
        return true;
    }

    // Gives every chunk back; the items are dropped unreleased.
    void Free()
    {
        while (FreeTopChunk()) {
        }
    }
};
