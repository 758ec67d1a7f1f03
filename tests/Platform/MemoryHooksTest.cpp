// Tests of the global allocation operators and the JSON library's allocation hooks.
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

extern "C" {
// C linkage leaves parameter types out of the symbol name, so the linker cannot notice a mismatch:
// these declarations must be kept in step with the definitions by hand.
void* JsonAlloc_Malloc(size_t size);
void* JsonAlloc_Calloc(size_t count, size_t size);
void* JsonAlloc_Realloc(void* block, size_t size);
void JsonAlloc_Free(void* block);
char* JsonAlloc_Strdup(const char* text);
}

namespace {

// Far beyond the address space, so the C runtime refuses it at once.
constexpr std::size_t kImpossibleSize = std::numeric_limits<std::size_t>::max() / 4;

// sizeof(Line) is 64, since the alignment rounds the 48 bytes up. With 63 bytes of alignment slack
// the request is 127 bytes, which still fits a 128-byte pool element.
struct alignas(64) Line {
    unsigned char bytes[48];
};
struct alignas(4096) Page {
    unsigned char bytes[4096];
};

}  // namespace

TEST(MemoryHooksTest, NewOfZeroBytesGivesDistinctUsableBlocks)
{
    // Both blocks stay live until they are compared, because only live blocks must differ in
    // address. MemoryManager::Alloc gives null for 0 bytes, so the operators cannot just pass a
    // zero size on.
    void* first = ::operator new(0);
    void* second = ::operator new[](0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ::operator delete(first);
    ::operator delete[](second);
    void* nothrow = ::operator new(0, std::nothrow);
    EXPECT_NE(nothrow, nullptr);
    ::operator delete(nothrow, std::nothrow);
}

TEST(MemoryHooksTest, NewGivesZeroedMemory)
{
    const std::size_t sizes[] = {24, 512, 3000, 16384};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        void* dirty = ::operator new(size);
        // Fresh memory may happen to be zero. Filling and freeing a block first makes the check
        // below prove that new clears the pool element it reuses.
        std::memset(dirty, 0xCD, size);
        ::operator delete(dirty, size);
        void* p = ::operator new(size);
        // 3000 bytes make a guarded block, whose address need not come back, so only the pool
        // sizes compare addresses.
        if (PoolElementSize(p) != 0) {
            EXPECT_EQ(p, dirty) << "the dirtied pool element comes back";
        }
        EXPECT_TRUE(AllBytesAre(p, size, 0));
        ::operator delete(p);

        void* array = ::operator new[](size, std::nothrow);
        EXPECT_TRUE(AllBytesAre(array, size, 0));
        ::operator delete[](array, size);
    }
}

TEST(MemoryHooksTest, NewFailureReportsThenThrows)
{
    FailureCapture failures;
    const int before = FailureCapture::Count();
    EXPECT_THROW(static_cast<void>(::operator new(kImpossibleSize)), std::bad_alloc);
    EXPECT_EQ(FailureCapture::Count(), before + 1) << "the report comes before the throw";
    EXPECT_THROW(static_cast<void>(::operator new[](kImpossibleSize)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new(kImpossibleSize, std::align_val_t{64})), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(::operator new[](kImpossibleSize, std::align_val_t{64})), std::bad_alloc);
    // AllocAligned does not report by itself, so four reports for four throws show that the
    // aligned forms report too.
    EXPECT_EQ(FailureCapture::Count(), before + 4);
}

TEST(MemoryHooksTest, NothrowNewGivesNullOnFailure)
{
    FailureCapture failures;
    EXPECT_EQ(::operator new(kImpossibleSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](kImpossibleSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(kImpossibleSize, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](kImpossibleSize, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST(MemoryHooksTest, OverAlignedNewIsAlignedZeroedAndFreedWhole)
{
    const MemoryStatistics before = MemoryManager::GetStatistics();
    Page* page = new Page;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(page) % alignof(Page), 0u);
    EXPECT_TRUE(AllBytesAre(page->bytes, sizeof page->bytes, 0));
    EXPECT_TRUE(MemoryManager::IsAllocated(page));
    // The block is padded to 4096 + 4095 = 8191 bytes, enough to reach a multiple of 4096 from any
    // start.
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes + sizeof(Page) + alignof(Page) - 1);
    delete page;
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes);

    // 3 * 4096 + 4095 = 16383 bytes, one too few for the 16384-byte pool, so the array gets a
    // guarded block as well.
    Page* pages = new Page[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % alignof(Page), 0u);
    delete[] pages;
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes);

    Line* line = new Line;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(line) % alignof(Line), 0u);
    EXPECT_NE(PoolElementSize(line), 0) << "small over-aligned objects come from a pool";
    delete line;
    EXPECT_EQ(MemoryManager::GetStatistics().blocks, before.blocks);
}

TEST(MemoryHooksTest, JsonHooksAllocateThroughTheManager)
{
    void* dirty = JsonAlloc_Malloc(15);
    ASSERT_NE(dirty, nullptr);
    EXPECT_EQ(PoolElementSize(dirty), 16);
    // This also dirties the 16th byte, which lies outside the 15 bytes requested here and by the
    // calloc below.
    std::memset(dirty, 0x77, 16);
    JsonAlloc_Free(dirty);

    void* cleared = JsonAlloc_Calloc(3, 5);
    ASSERT_EQ(cleared, dirty);
    EXPECT_TRUE(AllBytesAre(cleared, 16, 0)) << "calloc clears the whole element";

    // 40 bytes need a 64-byte element, so the block moves: the first 16 zeros are copied and the
    // rest must be cleared.
    auto* grown = static_cast<unsigned char*>(JsonAlloc_Realloc(cleared, 40));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytesAre(grown, 40, 0)) << "realloc clears the grown tail";
    // Resizing to 0 frees the block, so no JsonAlloc_Free follows for it.
    EXPECT_EQ(JsonAlloc_Realloc(grown, 0), nullptr);

    char* copy = JsonAlloc_Strdup("json text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "json text");
    JsonAlloc_Free(copy);
    JsonAlloc_Free(nullptr);
}

TEST(MemoryHooksTest, JsonCallocRefusesAnOverflowingProduct)
{
    FailureCapture failures;
    const int before = FailureCapture::Count();
    // half is the top bit alone, so half * 2 wraps to 0, while the maximum times 3 wraps to the
    // maximum minus 2. Both operand orders are tried.
    const std::size_t half = std::numeric_limits<std::size_t>::max() / 2 + 1;
    EXPECT_EQ(JsonAlloc_Calloc(half, 2), nullptr);
    EXPECT_EQ(JsonAlloc_Calloc(2, half), nullptr);
    EXPECT_EQ(JsonAlloc_Calloc(std::numeric_limits<std::size_t>::max(), 3), nullptr);
    EXPECT_EQ(FailureCapture::Count(), before) << "an impossible product is refused before allocating";
    void* none = JsonAlloc_Calloc(0, 8);
    EXPECT_EQ(none, nullptr);
}
