// Tests of Thread: start and exit code, priorities, waiting and signalling, and the lock held across a wait.
#include "Platform/Thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Long enough for a started thread to reach a point it should not pass.
constexpr int kSettleMilliseconds = 50;
// A wait limit far beyond any expected wake-up, so only a missing signal reaches it.
constexpr int kGenerousWaitMicroseconds = 5000000;

// A thread that keeps signalling a Thread until told to stop, so a waiter is woken whenever it waits.
struct Signaller {
    Thread* target = nullptr;
    // Set by the test's thread while the loop on the other thread reads it, so it has to be
    // atomic.
    std::atomic<bool> stop{false};
    Thread thread;

    void Start(Thread* waitedOn)
    {
        // Set before the thread starts, because the loop reads this plain pointer without a lock.
        target = waitedOn;
        ASSERT_TRUE(thread.Start(
            [](void* argument) {
                auto* self = static_cast<Signaller*>(argument);
                while (!self->stop) {
                    // A signal sent while nobody waits is lost, so one signal could come too
                    // early; repeating it every millisecond reaches the waiter whenever it begins
                    // to wait.
                    self->target->Signal();
                    Thread::Sleep(1);
                }
                return 0;
            },
            this, "signaller", Thread::kPriorityNormal));
    }

    void Finish()
    {
        // The flag has to be set before the join, or the loop never ends and the join never
        // returns.
        stop = true;
        thread.Join();
    }
};

}  // namespace

TEST(ThreadTest, RunsTheFunctionAndKeepsItsExitCode)
{
    Thread thread;
    // Has to come before Start: the function then receives the Thread itself and reaches &marker
    // through GetArgument.
    thread.SetPassSelf(true);
    int marker = 0;
    ASSERT_TRUE(thread.Start(
        [](void* argument) {
            auto* self = static_cast<Thread*>(argument);
            *static_cast<int*>(self->GetArgument()) = 7;
            return 42;
        },
        &marker, "worker", Thread::kPriorityNormal));
    thread.Join();
    // The join has already ended the worker, so a plain int can be read here without an atomic.
    EXPECT_EQ(marker, 7) << "with pass-self the function receives the Thread";
    EXPECT_FALSE(thread.IsRunning());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(static_cast<HANDLE>(thread.GetHandle()), &code));
    EXPECT_EQ(code, 42u);
}

TEST(ThreadTest, PriorityScaleMapsToWin32Priorities)
{
    // The last two rows pass bare numbers, 5 and -1, and expect normal priority for them.
    const struct {
        int priority;
        int win32;
    } cases[] = {
        {Thread::kPriorityLow, THREAD_PRIORITY_BELOW_NORMAL},
        {Thread::kPriorityNormal, THREAD_PRIORITY_NORMAL},
        {Thread::kPriorityCritical, THREAD_PRIORITY_TIME_CRITICAL},
        {5, THREAD_PRIORITY_NORMAL},
        {-1, THREAD_PRIORITY_NORMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        // Holds the thread in its loop until its priority has been read, so the query meets a live
        // thread.
        std::atomic<bool> release{false};
        Thread thread;
        ASSERT_TRUE(thread.Start(
            [](void* argument) {
                while (!*static_cast<std::atomic<bool>*>(argument)) {
                    Thread::Sleep(1);
                }
                return 0;
            },
            &release, "prioritised", c.priority));
        EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread.GetHandle())), c.win32);
        release = true;
        thread.Join();
    }
}

TEST(ThreadTest, WaitWithoutLimitReturnsOnlyAfterSignal)
{
    struct Probe {
        Thread waitedOn;
        std::atomic<int> result{-99};
        std::atomic<bool> done{false};
    } probe;
    Thread waiter;
    ASSERT_TRUE(waiter.Start(
        [](void* argument) {
            auto* p = static_cast<Probe*>(argument);
            // The result is stored before done is set, so whoever sees done also sees the final
            // result.
            p->result = p->waitedOn.Wait(-1);
            p->done = true;
            return 0;
        },
        &probe, "waiter", Thread::kPriorityNormal));
    Thread::Sleep(kSettleMilliseconds);
    EXPECT_FALSE(probe.done) << "an unlimited wait returned without a signal";
    // The waiter may not have reached its wait when a signal is sent, so signals repeat until it
    // reports back.
    while (!probe.done) {
        probe.waitedOn.Signal();
        Thread::Sleep(1);
    }
    waiter.Join();
    EXPECT_EQ(probe.result, Thread::kWaitWoken);
}

TEST(ThreadTest, WaitOfFifteenHundredMicrosecondsTimesOut)
{
    Thread waitedOn;
    // 1500 microseconds is one and a half milliseconds, a limit that is not a whole number of
    // milliseconds. Nobody signals, so the wait can only end by its limit.
    EXPECT_EQ(waitedOn.Wait(1500), Thread::kWaitTimedOut);
}

TEST(ThreadTest, SignalWithNobodyWaitingIsLost)
{
    Thread waitedOn;
    waitedOn.Signal();
    EXPECT_EQ(waitedOn.Wait(20000), Thread::kWaitTimedOut);
}

TEST(ThreadTest, WaitReleasesEveryHoldOfTheCaller)
{
    Thread waitedOn;
    // Locked twice by the same thread, so the wait has two holds to let go, not one.
    waitedOn.Lock();
    waitedOn.Lock();
    Signaller signaller;
    signaller.Start(&waitedOn);
    // Signal takes the lock: if the wait kept a hold, no signal could arrive before the limit.
    EXPECT_EQ(waitedOn.Wait(kGenerousWaitMicroseconds), Thread::kWaitWoken);
    // Set while the lock is still held, so the signaller leaves its loop as soon as its pending
    // Signal returns.
    signaller.stop = true;
    waitedOn.Unlock();
    waitedOn.Unlock();
    // Joins only after both unlocks: the signaller may be blocked in Signal on this very lock, and
    // joining while holding it would deadlock.
    signaller.Finish();
}

TEST(ThreadTest, WaitGivesBackEveryHoldItReleased)
{
    struct Probe {
        Thread waitedOn;
        std::atomic<bool> acquired{false};
    } probe;
    probe.waitedOn.Lock();
    probe.waitedOn.Lock();
    // Nobody signals, so the wait ends by its limit and has to take both holds back before it
    // returns.
    ASSERT_EQ(probe.waitedOn.Wait(1500), Thread::kWaitTimedOut);

    Thread other;
    ASSERT_TRUE(other.Start(
        [](void* argument) {
            auto* p = static_cast<Probe*>(argument);
            p->waitedOn.Lock();
            p->acquired = true;
            p->waitedOn.Unlock();
            return 0;
        },
        &probe, "other", Thread::kPriorityNormal));
    Thread::Sleep(kSettleMilliseconds);
    EXPECT_FALSE(probe.acquired) << "the caller lost both holds in the wait";
    probe.waitedOn.Unlock();
    // One hold is left after the first unlock, so the other thread must still be blocked in Lock.
    // Only the second unlock lets it through.
    Thread::Sleep(kSettleMilliseconds);
    EXPECT_FALSE(probe.acquired) << "the caller lost one hold in the wait";
    probe.waitedOn.Unlock();
    other.Join();
    EXPECT_TRUE(probe.acquired);
}
