// Tests of the audio library's platform table: setters, the log line limit, threads and sleep.
#include "KvalTestSupport.h"

#include "KVAL/src/KVALPlatform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

TEST(KvalPlatform, LogLinesAreCutTo1023Characters)
{
    KvalLogCapture log;
    const std::string text(2000, 'x');
    KVAL_Log(KVAL_LOG_INFO, "%s", text.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].size(), 1023u);
}

TEST(KvalPlatform, SetterWithAMissingEntryKeepsTheGroup)
{
    KvalLogCapture log;
    const KVALAllocatorFunctions partial = {nullptr, nullptr, nullptr};
    EXPECT_EQ(KVAL_SetAllocatorFunctions(&partial), KVAL_RESULT_MISSING_FUNCTION);
    EXPECT_EQ(log.Count("Required allocator function was not supplied\n"), 1);
    void* block = KVAL_Alloc(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0);  // the default still zero-fills
    KVAL_Free(block);
    const KVALMutexFunctions noMutex = {};
    EXPECT_EQ(KVAL_SetMutexFunctions(&noMutex), KVAL_RESULT_MISSING_FUNCTION);
    const KVALThreadFunctions noThread = {};
    EXPECT_EQ(KVAL_SetThreadFunctions(&noThread), KVAL_RESULT_MISSING_FUNCTION);
    EXPECT_EQ(KVAL_SetAllocatorFunctions(nullptr), KVAL_RESULT_OK);
    EXPECT_EQ(KVAL_SetMutexFunctions(nullptr), KVAL_RESULT_OK);
    EXPECT_EQ(KVAL_SetThreadFunctions(nullptr), KVAL_RESULT_OK);
}

TEST(KvalPlatform, ThreadSeesItsStopFlagAndStopClearsTheHolder)
{
    struct Worker {
        KVALThreadHolder Holder;
        std::atomic<int> Turns{0};
    } worker;
    KVAL_ThreadCreate(&worker.Holder, [](void* argument) {
        auto* self = static_cast<Worker*>(argument);
        while (!KVAL_ThreadStopRequested(&self->Holder)) {
            ++self->Turns;
            KVAL_Sleep(1);
        }
    }, &worker);
    while (worker.Turns.load() < 3) {
        KVAL_Sleep(1);
    }
    KVAL_ThreadStop(&worker.Holder);
    EXPECT_EQ(worker.Holder.Handle, nullptr);
    KVAL_ThreadStop(&worker.Holder);  // a null holder does nothing
    EXPECT_FALSE(KVAL_ThreadStopRequested(&worker.Holder));
}

TEST(KvalPlatform, SleepWaitsAtLeastItsTimeAndNotAtAllForZero)
{
    int64_t start = KVAL_NowNanoseconds();
    KVAL_Sleep(0);
    KVAL_Sleep(-5);
    EXPECT_LT(KVAL_NowNanoseconds() - start, 1000000);
    start = KVAL_NowNanoseconds();
    KVAL_Sleep(20);
    EXPECT_GE(KVAL_NowNanoseconds() - start, 20000000);
}

double ThreadCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

TEST(KvalPlatform, SleepGivesTheCoreBack)
{
    const double before = ThreadCpuSeconds();
    for (int i = 0; i < 100; ++i) {
        KVAL_Sleep(1);  // as the device threads wait between blocks
    }
    EXPECT_LT(ThreadCpuSeconds() - before, 0.02);
}

TEST(KvalPlatform, MutexIsReentrant)
{
    KVALMutexHolder holder;
    KVAL_MutexCreate(&holder);
    KVAL_MutexLock(&holder);
    KVAL_MutexLock(&holder);
    KVAL_MutexUnlock(&holder);
    KVAL_MutexUnlock(&holder);
    KVAL_MutexDestroy(&holder);
    EXPECT_EQ(holder.Handle, nullptr);
}

}  // namespace
