// A multithreaded allocate, resize and free workload: every block keeps its owner's pattern until freed.
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kStressThreads = 4;
constexpr int kOperationsPerThread = 30000;
// Live blocks per thread: enough that frees interleave with other threads' allocations.
constexpr int kLiveBlocks = 64;
constexpr int kMaxNewPages = 7 + kStressThreads * kLiveBlocks / 15 + 1;

// Sizes across every pool, both sides of the pool limits and guarded blocks.
constexpr uint64_t kSizes[] = {1, 8, 12, 16, 30, 64, 100, 200, 256, 400, 512, 513, 2000, 16384, 16385, 70000};

struct Block {
    unsigned char* p = nullptr;
    uint64_t size = 0;
    bool aligned = false;
};

struct Worker {
    int id = 0;
    std::atomic<int> damaged{0};
    Thread thread;
};

bool Intact(const Block& block, unsigned char fill)
{
    for (uint64_t i = 0; i < block.size; ++i) {
        if (block.p[i] != fill) {
            return false;
        }
    }
    return true;
}

int StressWork(void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    const auto fill = static_cast<unsigned char>(0x40 + worker->id);
    uint32_t random = 0x9E3779B9u * static_cast<uint32_t>(worker->id + 1);
    Block blocks[kLiveBlocks];
    for (int op = 0; op < kOperationsPerThread; ++op) {
        random = random * 1664525u + 1013904223u;
        Block& block = blocks[(random >> 8) % kLiveBlocks];
        const uint64_t size = kSizes[(random >> 16) % (sizeof kSizes / sizeof kSizes[0])];
        if (block.p != nullptr && !Intact(block, fill)) {
            ++worker->damaged;
        }
        if (block.p != nullptr && !block.aligned && (random & 0x3) == 0) {
            block.p = static_cast<unsigned char*>(MemoryManager::Realloc(block.p, size, __FILE__, __LINE__, true));
            if (size > block.size) {
                std::memset(block.p + block.size, fill, size - block.size);
            }
            block.size = size;
            continue;
        }
        MemoryManager::Free(block.p);
        block.aligned = (random & 0x30) == 0;
        block.p = static_cast<unsigned char*>(block.aligned ? MemoryManager::AllocAligned(size, 64, __FILE__, __LINE__)
                                                            : MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        block.size = size;
        std::memset(block.p, fill, size);
    }
    for (Block& block : blocks) {
        if (block.p != nullptr && !Intact(block, fill)) {
            ++worker->damaged;
        }
        MemoryManager::Free(block.p);
    }
    return 0;
}

}  // namespace

// Reads every pool and the heap while the workers make pages: reports and allocation share locks.
int ReportWork(void* argument)
{
    auto* stop = static_cast<std::atomic<bool>*>(argument);
    while (!*stop) {
        MemoryManager::DumpMemory(nullptr, nullptr, true);
        Thread::Sleep(0);
    }
    return 0;
}

TEST(MemoryStressTest, ThreadsAllocateAndFreeWithoutDamage)
{
    const MemoryStatistics before = MemoryManager::GetStatistics();
    std::atomic<bool> stopReports{false};
    Thread reporter;
    ASSERT_TRUE(reporter.Start(&ReportWork, &stopReports, "reporter", Thread::kPriorityNormal));
    Worker workers[kStressThreads];
    for (int i = 0; i < kStressThreads; ++i) {
        workers[i].id = i;
        ASSERT_TRUE(workers[i].thread.Start(&StressWork, &workers[i], "stress", Thread::kPriorityNormal));
    }
    for (Worker& worker : workers) {
        worker.thread.Join();
    }
    stopReports = true;
    reporter.Join();
    for (const Worker& worker : workers) {
        EXPECT_EQ(worker.damaged, 0) << "worker " << worker.id;
    }
    const MemoryStatistics after = MemoryManager::GetStatistics();
    // Pools may have made pages (guarded blocks that stay): at most one for each small pool and
    // one per 15 live 16384-byte blocks; a leak of the workload's own blocks would be far more.
    EXPECT_LE(after.blocks - before.blocks, kMaxNewPages);
}
