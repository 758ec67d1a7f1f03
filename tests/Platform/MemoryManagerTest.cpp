// Tests of MemoryManager: pool choice, clearing, guarded and aligned blocks, statistics, Realloc and reports.
#include "Platform/MemoryManager.h"

#include "Files/Debug/DebugMemory.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryTestHelpers.h"
#include "Harness/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Far beyond the address space, so the C runtime refuses it at once.
constexpr uint64_t kImpossibleSize = UINT64_MAX / 4;

}  // namespace

// The cases sit on both sides of each pool limit. Sizes up to 512 round up to a power of two of at
// least 8; 513 to 16383 and everything above 16384 get guarded blocks, while exactly 16384 has a
// pool of its own.
TEST(MemoryManagerTest, SizesChooseTheirPoolOrAGuardedBlock)
{
    // Element size 0 stands for a guarded block.
    const struct {
        uint64_t size;
        int elementSize;
    } cases[] = {
        {1, 8},      {8, 8},     {9, 16},      {16, 16},        {17, 32},  {33, 64},
        {65, 128},   {129, 256}, {256, 256},   {257, 512},      {512, 512}, {513, 0},
        {16383, 0},  {16384, 16384}, {16385, 0}, {1000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(PoolElementSize(p), c.elementSize);
        // IsAllocated answers for guarded blocks only, so a live pool element gives false here.
        EXPECT_EQ(MemoryManager::IsAllocated(p), c.elementSize == 0);
        if (c.elementSize != 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.elementSize, 0u) << "elements are aligned to their size";
        }
        MemoryManager::Free(p);
    }
    // A null result for 0 bytes is not a failure, so callers must tell the two apart by the size
    // they asked for.
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
}

TEST(MemoryManagerTest, ClearedPoolElementIsZeroedWhole)
{
    void* dirty = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    std::memset(dirty, 0xFF, 32);
    MemoryManager::Free(dirty);
    // The element just freed is the first one handed out again.
    void* p = MemoryManager::Alloc(20, __FILE__, __LINE__, true);
    // The zero check means something only if this is the element filled with 0xFF above, so the
    // test stops when another one comes back.
    ASSERT_EQ(p, dirty);
    // 20 bytes were requested, but all 32 must be zero: Realloc keeps a block in place while its
    // element size stays the same, so the 12 bytes after the request can come into use later.
    EXPECT_TRUE(AllBytesAre(p, 32, 0));
    MemoryManager::Free(p);
}

TEST(MemoryManagerTest, GuardedBlocksCountInTheStatistics)
{
    const MemoryStatistics before = MemoryManager::GetStatistics();
    void* p = MemoryManager::Alloc(100000, __FILE__, __LINE__, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 100000, 0));
    MemoryStatistics during = MemoryManager::GetStatistics();
    // The statistics count the requested size; the 32-byte header in front of the block is not
    // included.
    EXPECT_EQ(during.bytes, before.bytes + 100000);
    EXPECT_EQ(during.blocks, before.blocks + 1);
    EXPECT_GE(during.peak, during.bytes);
    MemoryManager::Free(p);
    MemoryStatistics after = MemoryManager::GetStatistics();
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.blocks, before.blocks);
}

// Pins the header's byte offsets from the user pointer: 8 zero bytes at -32, the size at -24, two
// fixed words at -20 and -16, and the marker at -8. Changing the layout means changing this test
// and the one for moved aligned blocks, which reads the same offsets.
TEST(MemoryManagerTest, GuardedHeaderHasItsFixedLayout)
{
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, false));
    // Each variable starts with a value other than the expected one, so every check depends on the
    // bytes copied from the header.
    uint64_t zero = 1;
    int32_t size = 0;
    uint32_t front = 0, back = 0, marker = 1;
    std::memcpy(&zero, p - 32, 8);
    std::memcpy(&size, p - 24, 4);
    std::memcpy(&front, p - 20, 4);
    std::memcpy(&back, p - 16, 4);
    // In front of a moved aligned pointer this same slot holds 0x1234ABCD and the next 4 bytes
    // hold the offset, so a plain block has to keep it 0.
    std::memcpy(&marker, p - 8, 4);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(front, 0xDEADC0DEu);
    EXPECT_EQ(back, 0xBAADB00Bu);
    EXPECT_EQ(marker, 0u) << "a plain block must not look aligned";
    MemoryManager::Free(p);
}

TEST(MemoryManagerTest, BlocksOfFourGigabytesAndMoreKeepTheirWholeSize)
{
    // 4294967312 bytes: the low 32 bits alone are 16, so a size cut to 32 bits shows up as a
    // clearly wrong number.
    constexpr uint64_t kHuge = (uint64_t{1} << 32) + 16;
    // Alloc reports when it fails, and the machine may well refuse this size; the capture is in
    // place before the attempt.
    FailureCapture quiet;
    const MemoryStatistics before = MemoryManager::GetStatistics();
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(kHuge, __FILE__, __LINE__, false));
    if (p == nullptr) {
        GTEST_SKIP() << "this machine cannot give 4 GB of address space";
    }
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes + kHuge);
    // Only the 64 bytes that Realloc must keep are written, which leaves the rest of the 4 GB
    // untouched.
    std::memset(p, 0x6B, 64);
    // Only the first 16 bytes would survive if the size were cut to its low 32 bits.
    auto* shrunk = static_cast<unsigned char*>(MemoryManager::Realloc(p, 64, __FILE__, __LINE__, true));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(AllBytesAre(shrunk, 64, 0x6B));
    // The 64-byte result lives in a pool element, which adds nothing to the byte count, so the
    // count returns exactly to its start even before the final Free.
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes) << "the whole size left the statistics";
    MemoryManager::Free(shrunk);
}

TEST(MemoryManagerTest, ReallocKeepsSameSizeAndFollowsNullAndZero)
{
    void* p = MemoryManager::Alloc(20, __FILE__, __LINE__, false);
    // 20 and 32 bytes both need a 32-byte element, so nothing moves and p stays valid.
    EXPECT_EQ(MemoryManager::Realloc(p, 32, __FILE__, __LINE__, false), p) << "same element size";

    EXPECT_EQ(MemoryManager::Realloc(p, 0, __FILE__, __LINE__, false), nullptr);
    // p is no longer owned here. A pool hands out the element freed last first, so getting the
    // same address again proves that it was given back.
    void* again = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    EXPECT_EQ(again, p) << "Realloc to 0 gave the element back to its pool";
    MemoryManager::Free(again);

    // 24 bytes take the pool path and 1000 the guarded path: with a null block, Realloc has to
    // make the same choice as Alloc on both.
    const uint64_t sizes[] = {24, 1000};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        void* fromRealloc = MemoryManager::Realloc(nullptr, size, __FILE__, __LINE__, false);
        void* fromAlloc = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        ASSERT_NE(fromRealloc, nullptr);
        EXPECT_EQ(PoolElementSize(fromRealloc), PoolElementSize(fromAlloc));
        EXPECT_EQ(MemoryManager::IsAllocated(fromRealloc), MemoryManager::IsAllocated(fromAlloc));
        MemoryManager::Free(fromRealloc);
        MemoryManager::Free(fromAlloc);
    }

    // The snapshot is taken after the earlier blocks are freed, so the 5000-byte block is the only
    // difference it can show.
    const MemoryStatistics before = MemoryManager::GetStatistics();
    void* guarded = MemoryManager::Alloc(5000, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::Realloc(guarded, 0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes) << "Realloc to 0 freed the guarded block";
}

TEST(MemoryManagerTest, ReallocWithClearTailZeroesExactlyTheNewTail)
{
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, false));
    std::memset(p, 0xAB, 1000);
    auto* grown = static_cast<unsigned char*>(MemoryManager::Realloc(p, 2000, __FILE__, __LINE__, true));
    ASSERT_NE(grown, nullptr);
    // The old 1000 bytes are copied and only the 1000 after them are cleared. p must not be used
    // after this Realloc; grown owns the data now.
    EXPECT_TRUE(AllBytesAre(grown, 1000, 0xAB));
    EXPECT_TRUE(AllBytesAre(grown + 1000, 1000, 0));

    // ResizeBlock takes the address of the pointer and updates it as well as returning the new
    // block. Shrinking from a guarded block to a 128-byte element moves the data, so grown equals
    // shrunk only because it was rewritten. Both name one block, which is freed once.
    auto* shrunk = static_cast<unsigned char*>(MemoryManager::ResizeBlock(reinterpret_cast<void**>(&grown), 100,
                                                                          __FILE__, __LINE__));
    EXPECT_EQ(shrunk, grown);
    EXPECT_EQ(PoolElementSize(shrunk), 128);
    EXPECT_TRUE(AllBytesAre(shrunk, 100, 0xAB));
    MemoryManager::Free(shrunk);
}

TEST(MemoryManagerTest, ReallocRefusesForeignMemoryAndLeavesIt)
{
    auto* foreign = static_cast<unsigned char*>(std::calloc(1, 256));
    std::memset(foreign, 0x5A, 256);
    // A refused Realloc neither frees nor changes the block, so the caller still owns it and
    // returns it to the C runtime with std::free.
    EXPECT_EQ(MemoryManager::Realloc(foreign, 512, __FILE__, __LINE__, true), nullptr);
    EXPECT_TRUE(AllBytesAre(foreign, 256, 0x5A));
    std::free(foreign);
}

TEST(MemoryManagerTest, ReallocMovesAnAlignedBlock)
{
    const MemoryStatistics before = MemoryManager::GetStatistics();
    // 3000 + 255 = 3255 bytes are reserved, and the aligned pointer may lie up to 255 bytes into
    // them. Realloc has to allow for that distance when it works out how much to copy.
    auto* p = static_cast<unsigned char*>(MemoryManager::AllocAligned(3000, 256, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    std::memset(p, 0x3C, 3000);
    auto* moved = static_cast<unsigned char*>(MemoryManager::Realloc(p, 6000, __FILE__, __LINE__, true));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(AllBytesAre(moved, 3000, 0x3C));
    // The usable size of the aligned block is at most 3000 + 255 bytes; the rest is the cleared tail.
    EXPECT_TRUE(AllBytesAre(moved + 3255, 6000 - 3255, 0));
    MemoryManager::Free(moved);
    // The count returns to its start only if both the padded old block and the 6000-byte new one
    // were given back.
    EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes);
}

TEST(MemoryManagerTest, AlignedBlocksAreAlignedAndFreeTheirGuardedBlock)
{
    const int alignments[] = {8, 16, 64, 256, 4096, 65536};
    const MemoryStatistics before = MemoryManager::GetStatistics();
    for (int alignment : alignments) {
        SCOPED_TRACE(alignment);
        void* p = MemoryManager::AllocAligned(5000, alignment, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        // The padding is part of the counted size: 5000 bytes at alignment 8 count as 5007, and at
        // 65536 as 70535. All six sums miss the pool sizes, so each request gets a guarded block.
        EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes + 5000 + alignment - 1);
        // Filling the full requested length checks that it fits behind the aligned start, since
        // Free and the statistics are tested right after.
        std::memset(p, 0xEE, 5000);
        MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::GetStatistics().bytes, before.bytes);
        EXPECT_EQ(MemoryManager::GetStatistics().blocks, before.blocks);
    }
    // Small aligned requests come from a pool, whose elements are aligned to their size.
    void* small = MemoryManager::AllocAligned(10, 64, __FILE__, __LINE__);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 64, 0u);
    // The padded size picks the pool: 10 + 63 = 73 bytes need a 128-byte element, though 10 bytes
    // alone would fit in 16.
    EXPECT_EQ(PoolElementSize(small), 128);
    MemoryManager::Free(small);

    EXPECT_EQ(MemoryManager::AllocAligned(0, 64, __FILE__, __LINE__), nullptr);
    // 48 has two bits set, so it is refused although the size itself is fine.
    EXPECT_EQ(MemoryManager::AllocAligned(100, 48, __FILE__, __LINE__), nullptr) << "not a power of two";
}

TEST(MemoryManagerTest, AlignedBlockCarriesItsMarkerWhenMoved)
{
    // With 64 KB alignment the pointer almost never falls on the block's own address.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // If the block's own address is already aligned, nothing is moved and p - 8 is the plain
        // header's marker, which is 0. Such an attempt proves nothing, so the loop tries again.
        auto* p = static_cast<unsigned char*>(MemoryManager::AllocAligned(100, 65536, __FILE__, __LINE__));
        uint32_t marker = 0, offsetWord = 0;
        std::memcpy(&marker, p - 8, 4);
        std::memcpy(&offsetWord, p - 4, 4);
        const bool moved = marker == 0x1234ABCDu;
        if (moved) {
            // The word after the marker holds two things: the top bit is set, and the low 31 bits
            // give the distance back to the guarded block's own pointer. An offset of 4096, for
            // example, is stored as 0x80001000.
            EXPECT_NE(offsetWord & 0x80000000u, 0u);
            const uint32_t offset = offsetWord & 0x7FFFFFFFu;
            // Reaching the next multiple of 65536 takes at most 65535 bytes.
            EXPECT_LT(offset, 65536u);
            uint32_t front = 0;
            // p - offset is the pointer a plain block would have had, so the front word lies 20
            // bytes before it, as in the fixed header layout.
            std::memcpy(&front, p - offset - 20, 4);
            EXPECT_EQ(front, 0xDEADC0DEu) << "the offset leads back to the guarded header";
        }
        // The block is freed before the early return, so no attempt leaves one behind.
        MemoryManager::Free(p);
        if (moved) {
            return;
        }
    }
    ADD_FAILURE() << "no aligned block was moved inside its guarded block";
}

TEST(MemoryManagerTest, IsAllocatedTellsGuardedBlocksFromEverythingElse)
{
    void* pooled = MemoryManager::Alloc(48, __FILE__, __LINE__, false);
    void* guarded = MemoryManager::Alloc(600, __FILE__, __LINE__, false);
    void* aligned = MemoryManager::AllocAligned(600, 4096, __FILE__, __LINE__);
    void* foreign = std::calloc(1, 600);
    // The test passes local + 64, so 64 bytes of the array lie in front of the pointer: more than
    // the 32-byte header a look backwards would cover.
    alignas(16) unsigned char local[128] = {};
    const struct {
        const char* what;
        const void* p;
        bool expected;
    } cases[] = {
        {"null", nullptr, false},          {"pool element", pooled, false}, {"guarded block", guarded, true},
        {"aligned block", aligned, true},  {"C runtime block", foreign, false},
        {"stack memory", local + 64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryManager::IsAllocated(c.p), c.expected) << c.what;
    }
    MemoryManager::Free(pooled);
    MemoryManager::Free(guarded);
    MemoryManager::Free(aligned);
    std::free(foreign);
    EXPECT_FALSE(MemoryManager::IsAllocated(guarded)) << "a freed block no longer passes";
}

TEST(MemoryManagerTest, FreeOfNullIsHarmless)
{
    MemoryManager::Free(nullptr);
    MemoryManager::Free(nullptr, true);
}

TEST(MemoryManagerTest, AllocFailureReportsAndGivesNull)
{
    FailureCapture capture;
    const int before = FailureCapture::Count();
    EXPECT_EQ(MemoryManager::Alloc(kImpossibleSize, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(FailureCapture::Count(), before + 1);
    // The text is compared whole, with the size in decimal and the closing newline, so rewording
    // the report breaks this test.
    EXPECT_EQ(FailureCapture::Last(),
              "Memory allocation failed: Attempting to allocate " + std::to_string(kImpossibleSize) + " bytes\n");

    EXPECT_EQ(MemoryManager::AllocBlock(kImpossibleSize, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(kImpossibleSize, 64, __FILE__, __LINE__), nullptr);
    // The one report counted is from Alloc above. The other two only return null, so a caller that
    // wants a report has to make it.
    EXPECT_EQ(FailureCapture::Count(), before + 1) << "AllocBlock and AllocAligned do not report";
}

TEST(MemoryManagerTest, MemoryUsageFollowsTheHeap)
{
    uint64_t used = 0, free = 0, peak = 0;
    Debug_GetMemoryUsage(&used, &free, &peak);
    EXPECT_GT(used, 0u);
    EXPECT_GE(peak, used);
    // The free figure covers at least the unused pool elements, which GetBucketBytesFree gives on
    // its own.
    EXPECT_GE(free, MemoryManager::GetBucketBytesFree());

    constexpr uint64_t kBlock = 300000;
    void* p = MemoryManager::Alloc(kBlock, __FILE__, __LINE__, false);
    uint64_t usedWithBlock = 0, freeWithBlock = 0, peakWithBlock = 0;
    Debug_GetMemoryUsage(&usedWithBlock, &freeWithBlock, &peakWithBlock);
    MemoryManager::Free(p);
    // A lower bound is used because the heap may count more for a block than the bytes requested.
    EXPECT_GE(usedWithBlock, used + kBlock);
    EXPECT_GE(peakWithBlock, usedWithBlock);
    // The block is already freed here: the peak must not fall when memory is given back.
    EXPECT_EQ(MemoryManager::GetStatistics().peak, peakWithBlock) << "the peak is the manager's stored peak";
}

TEST(MemoryManagerTest, PagesKeptAfterABurstHoldNoMemoryInUse)
{
    // A burst makes pages that the pool keeps for the next one; once its elements are freed, the
    // whole of each page must count as free pooled memory, not as memory in use.
    constexpr uint64_t kBurstBytes = uint64_t{4} << 20;
    // 64 KB is one sixty-fourth of the 4 MB burst, so pages wrongly counted as in use would far
    // exceed it.
    constexpr uint64_t kMostGrowth = uint64_t{64} << 10;
    for (uint64_t size : {uint64_t{8}, uint64_t{16}, uint64_t{32}, uint64_t{64}, uint64_t{128}, uint64_t{256}}) {
        SCOPED_TRACE(size);
        std::vector<void*> burst;
        // The vector's own storage is reserved before the first reading and lives past the last
        // one. At 8 bytes an element it holds 524288 pointers, as much memory as the burst itself
        // on a 64-bit build, and would otherwise count as growth.
        burst.reserve(kBurstBytes / size);
        uint64_t before = 0, free = 0, peak = 0;
        Debug_GetMemoryUsage(&before, &free, &peak);
        for (size_t k = 0; k < burst.capacity(); ++k) {
            burst.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        }
        for (void* p : burst) {
            MemoryManager::Free(p);
        }
        uint64_t after = 0;
        Debug_GetMemoryUsage(&after, &free, &peak);
        // The allowance is added to before instead of subtracting the readings: both are unsigned,
        // and a smaller after would wrap to a huge difference.
        EXPECT_LE(after, before + kMostGrowth);
    }
}

TEST(MemoryManagerTest, DumpMemoryHandsNonZeroValuesToTheCallback)
{
    std::map<std::string, int64_t> values;
    // The callback captures nothing, so that it converts to a plain function pointer; the map
    // reaches it through the context argument.
    MemoryManager::DumpMemory(
        [](void* context, const char* key, int64_t value) {
            (*static_cast<std::map<std::string, int64_t>*>(context))[key] = value;
        },
        &values, true);
    // Looking up a key that was not delivered inserts 0, so a missing totalUsed fails here as
    // well.
    EXPECT_GT(values["totalUsed"], 0);
    EXPECT_GE(values["peakUsage"], values["totalUsed"]);
    // The free value may be absent, since it is left out when it is zero; any key beyond these
    // three fails.
    for (const auto& entry : values) {
        EXPECT_TRUE(entry.first == "totalUsed" || entry.first == "free" || entry.first == "peakUsage") << entry.first;
    }
}

// Runs in its own process, started by the test below, so that what DumpMemory prints can be
// collected as text. The null callback leaves printing as the only output.
TEST_CHILD(DumpMemoryPrints)
{
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    return 0;
}

TEST(MemoryManagerTest, DumpMemoryPrintsEachValueInDecimalHexAndMegabytes)
{
    ChildResult result = TestChild_Run("DumpMemoryPrints");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    // The hexadecimal part has at least 8 digits and may have more, so values of 4 GB and above
    // match too. The groups are the label, decimal, hexadecimal and megabyte figures.
    const std::regex line("(Total memory used|Peak memory used) = (\\d+) \\(0x([0-9a-f]{8,})\\) bytes (\\d+\\.\\d\\d)MB");
    int matched = 0;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), line), end; it != end; ++it) {
        const unsigned long long value = std::stoull((*it)[2]);
        EXPECT_EQ(value, std::stoull((*it)[3], nullptr, 16));
        // Rounding to two decimals is off by at most 0.005, so 0.006 leaves just a little room for
        // floating-point error.
        EXPECT_NEAR(std::stod((*it)[4]), value / 1048576.0, 0.006);
        ++matched;
    }
    // Without this count, output that matched nothing would pass, as the loop would never run.
    EXPECT_EQ(matched, 2) << result.output;
}
