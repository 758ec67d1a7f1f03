// Tests of Mutex and RWLock: mutual exclusion across threads and the recursion of Mutex.
#include "Platform/Mutex.h"
#include "Platform/RWLock.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr int kContendingThreads = 4;
constexpr int kIncrementsPerThread = 20000;
// Long enough for a started thread to reach a lock it should not get.
constexpr int kSettleMilliseconds = 50;

template <typename Lock, typename Guard>
struct Contention {
    Lock lock;
    long counter = 0;

    static int Work(void* argument)
    {
        auto* self = static_cast<Contention*>(argument);
        for (int i = 0; i < kIncrementsPerThread; ++i) {
            Guard guard(self->lock);
            // A read, a yield point and a write: lost updates show when the lock does not exclude.
            long value = self->counter;
            if ((i & 1023) == 0) {
                Thread::Sleep(0);
            }
            self->counter = value + 1;
        }
        return 0;
    }

    long Run()
    {
        Thread threads[kContendingThreads];
        for (Thread& thread : threads) {
            EXPECT_TRUE(thread.Start(&Work, this, "contender", Thread::kPriorityNormal));
        }
        for (Thread& thread : threads) {
            thread.Join();
        }
        return counter;
    }
};

}  // namespace

TEST(LockTest, MutexExcludesOtherThreads)
{
    Contention<Mutex, MutexGuard> contention;
    contention.lock.Init("TestMutex");
    EXPECT_EQ(contention.Run(), long{kContendingThreads} * kIncrementsPerThread);
}

TEST(LockTest, RWLockExcludesOtherThreads)
{
    Contention<RWLock, RWLockGuard> contention;
    contention.lock.Init();
    EXPECT_EQ(contention.Run(), long{kContendingThreads} * kIncrementsPerThread);
}

TEST(LockTest, MutexLockedTwiceNeedsTwoUnlocks)
{
    struct Probe {
        Mutex mutex{"TestMutex"};
        std::atomic<bool> acquired{false};
    } probe;
    ASSERT_TRUE(probe.mutex.Lock());
    ASSERT_TRUE(probe.mutex.Lock());
    probe.mutex.Unlock();

    Thread other;
    ASSERT_TRUE(other.Start(
        [](void* argument) {
            auto* p = static_cast<Probe*>(argument);
            p->mutex.Lock();
            p->acquired = true;
            p->mutex.Unlock();
            return 0;
        },
        &probe, "other", Thread::kPriorityNormal));
    Thread::Sleep(kSettleMilliseconds);
    EXPECT_FALSE(probe.acquired) << "one unlock released a lock taken twice";
    probe.mutex.Unlock();
    other.Join();
    EXPECT_TRUE(probe.acquired);
}
