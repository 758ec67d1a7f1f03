// Tests of the guarded blocks' arena: which sizes it serves, element classes, reuse, and pages given back only when wholly free.
#include "Platform/GuardedBlockArena.h"

#include <windows.h>

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Whether the page holding p is committed.
bool Committed(const void* p)
{
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(p, &region, sizeof region) == sizeof region && region.State == MEM_COMMIT;
}

}  // namespace

TEST(GuardedBlockArenaTest, ServesMiddleSizesInClassesAQuarterApart)
{
    const struct {
        uint64_t bytes;
        uint64_t element;
    } cases[] = {
        {512, 0}, {513, 640}, {640, 640}, {641, 768}, {1024, 1024}, {1025, 1280},
        {16384 + 32, 20480}, {900000, 917504}, {GuardedBlockArena::kLargestBlock, GuardedBlockArena::kLargestBlock},
        {GuardedBlockArena::kLargestBlock + 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GuardedBlockArena::ElementSizeFor(c.bytes), c.element) << c.bytes;
        void* p = GuardedBlockArena::Alloc(c.bytes);
        EXPECT_EQ(p != nullptr, c.element != 0) << c.bytes;
        if (p == nullptr) continue;
        EXPECT_TRUE(GuardedBlockArena::Owns(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xAB, c.bytes);  // the whole request is writable
        GuardedBlockArena::Free(p);
    }
    int onStack = 0;
    EXPECT_FALSE(GuardedBlockArena::Owns(&onStack));
}

TEST(GuardedBlockArenaTest, ManagerBlocksComeFromTheArenaAndStayGuarded)
{
    for (uint64_t size : {uint64_t{513}, uint64_t{16383}, uint64_t{300000}, GuardedBlockArena::kLargestBlock - 32}) {
        auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(GuardedBlockArena::Owns(p)) << size;
        EXPECT_TRUE(MemoryManager::IsAllocated(p)) << size;
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[size - 1], 0) << "cleared to its end";
        MemoryManager::Free(p);
    }
    void* big = MemoryManager::Alloc(GuardedBlockArena::kLargestBlock, __FILE__, __LINE__, false);
    EXPECT_FALSE(GuardedBlockArena::Owns(big)) << "with its header past the largest block: the C runtime's";
    EXPECT_TRUE(MemoryManager::IsAllocated(big));
    MemoryManager::Free(big);
}

TEST(GuardedBlockArenaTest, FreePagesGoBackAndComeBackWhenNeeded)
{
    // A class no other test of this program uses: its pages are this test's alone.
    constexpr uint64_t kBytes = 200000;
    constexpr int kBlocks = 64;
    GuardedBlockArena::ReleaseFreePages();
    const uint64_t committedBefore = GuardedBlockArena::CommittedBytes();
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(GuardedBlockArena::Alloc(kBytes));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, kBytes);
    }
    const uint64_t committedFull = GuardedBlockArena::CommittedBytes();
    EXPECT_GE(committedFull, committedBefore + kBlocks * kBytes);
    EXPECT_GE(GuardedBlockArena::BytesInUse(), kBlocks * kBytes);

    // All but the first freed: the pages without it go back, its own page stays with its bytes.
    for (int i = 1; i < kBlocks; ++i) GuardedBlockArena::Free(blocks[static_cast<size_t>(i)]);
    EXPECT_EQ(GuardedBlockArena::CommittedBytes(), committedFull) << "freeing alone gives nothing back";
    const uint64_t released = GuardedBlockArena::ReleaseFreePages();
    EXPECT_GE(released, (kBlocks - 4) * kBytes);
    EXPECT_FALSE(Committed(blocks[kBlocks - 1]));
    ASSERT_TRUE(Committed(blocks[0]));
    EXPECT_EQ(static_cast<unsigned char*>(blocks[0])[kBytes - 1], 0) << "the block in use keeps its bytes";

    // The class commits its pages again as blocks are asked for.
    for (int i = 1; i < kBlocks; ++i) {
        blocks[static_cast<size_t>(i)] = GuardedBlockArena::Alloc(kBytes);
        ASSERT_NE(blocks[static_cast<size_t>(i)], nullptr);
        std::memset(blocks[static_cast<size_t>(i)], 0x5A, kBytes);
    }
    for (void* p : blocks) GuardedBlockArena::Free(p);
    GuardedBlockArena::ReleaseFreePages();
    EXPECT_EQ(GuardedBlockArena::CommittedBytes(), committedBefore);
}
