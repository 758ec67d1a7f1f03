// Tests of the audio library's platform table: setters, the log line limit, threads, sleep and the invariant checks.
#include "KvalTestSupport.h"

#include "Files/Support/Support_Assert.h"
#include "Harness/ChildProcess.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {

// Exercises the global platform table that the audio library calls through. Tests install groups
// of functions with the setters, then use the library or read KVAL_State().Platform, and compare
// result codes, log lines and table contents. A setter takes a complete table, refuses one with a
// null entry, and treats a null table as a request for the defaults. The table is shared by the
// whole process, so a test that replaces a group has to put a usable one back before it ends.
TEST(KvalPlatform, LogLinesAreCutTo1023Characters)
{
    KvalLogCapture log;
    const std::string text(2000, 'x');
    // The long text goes in as an argument of a short format, so the limit is tested on the
    // formatted line: 2000 characters in, 1023 out.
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
    // Allocating after the refusal shows that the group in force before it is still there; a null
    // entry taken from the partial table would be called here.
    void* block = KVAL_Alloc(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0);  // the default still zero-fills
    // Freed before the allocator setter is called again, so the block goes back to the group that
    // it came from.
    KVAL_Free(block);
    const KVALMutexFunctions noMutex = {};
    EXPECT_EQ(KVAL_SetMutexFunctions(&noMutex), KVAL_RESULT_MISSING_FUNCTION);
    const KVALThreadFunctions noThread = {};
    EXPECT_EQ(KVAL_SetThreadFunctions(&noThread), KVAL_RESULT_MISSING_FUNCTION);
    // A null table is accepted, unlike a table of null entries, because it selects the defaults.
    EXPECT_EQ(KVAL_SetAllocatorFunctions(nullptr), KVAL_RESULT_OK);
    EXPECT_EQ(KVAL_SetMutexFunctions(nullptr), KVAL_RESULT_OK);
    EXPECT_EQ(KVAL_SetThreadFunctions(nullptr), KVAL_RESULT_OK);
}

// Each group's setter with a table whose given entry is null, and the text it refuses with.
struct MissingEntryCase {
    // Compared with whole captured lines, so it has to include the final newline.
    const char* Text;
    std::function<int(int missing)> SetWithMissing;  // -1: a whole table
    // The test passes 0 to Entries - 1 as the index into the lambda's entries array, so this must
    // equal the length of that array; a larger count would index past its end.
    int Entries;
};

// Its address marks the test's own allocator in the table, and calloc keeps the zero-filled blocks
// that the default also gives.
void* TrackedAlloc(size_t size) { return calloc(size, 1); }
void TrackedFree(void* block) { free(block); }
int TrackedLogLines = 0;
// Returns the running count, so a caller can tell that the logger's own result came back through
// KVAL_Log.
int TrackedLog(int32_t, const char*) { return ++TrackedLogLines; }

TEST(KvalPlatform, EverySetterRefusesAMissingEntryAndTakesNullAsTheDefaults)
{
    const MissingEntryCase cases[] = {
        {"Required allocator function was not supplied\n", [](int missing) {
             // The aligned entry ignores its first argument and uses calloc, which is enough for a
             // table that is installed only to be accepted or refused.
             KVALAllocatorFunctions t = {TrackedAlloc, [](size_t, size_t n) { return calloc(n, 1); }, TrackedFree};
             // The entries have different function types, so their addresses are viewed as void**
             // to let one index clear whichever is asked for.
             void** entries[] = {reinterpret_cast<void**>(&t.Alloc), reinterpret_cast<void**>(&t.AllocAligned),
                                 reinterpret_cast<void**>(&t.Free)};
             if (missing >= 0) {
                 *entries[missing] = nullptr;
             }
             return KVAL_SetAllocatorFunctions(&t);
         }, 3},
        {"Required filesystem function was not supplied\n", [](int missing) {
             // Starts from the library's default functions, so the table stays usable once it is
             // installed whole.
             KVALFilesystemFunctions t;
             KVAL_GetDefaultFilesystemFunctions(&t);
             void** entries[] = {reinterpret_cast<void**>(&t.Open), reinterpret_cast<void**>(&t.Close),
                                 reinterpret_cast<void**>(&t.Read), reinterpret_cast<void**>(&t.Seek),
                                 reinterpret_cast<void**>(&t.Tell)};
             if (missing >= 0) {
                 *entries[missing] = nullptr;
             }
             return KVAL_SetFilesystemFunctions(&t);
         }, 5},
        {"Required mutex function was not supplied\n", [](int missing) {
             // Copies the group in force, so that passing -1 installs the same functions again and
             // changes nothing for later tests.
             KVALMutexFunctions t = KVAL_State().Platform.Mutex;
             void** entries[] = {reinterpret_cast<void**>(&t.Create), reinterpret_cast<void**>(&t.Destroy),
                                 reinterpret_cast<void**>(&t.Lock), reinterpret_cast<void**>(&t.Unlock)};
             if (missing >= 0) {
                 *entries[missing] = nullptr;
             }
             return KVAL_SetMutexFunctions(&t);
         }, 4},
        {"Required thread function was not supplied\n", [](int missing) {
             KVALThreadFunctions t = KVAL_State().Platform.Thread;
             void** entries[] = {reinterpret_cast<void**>(&t.Create), reinterpret_cast<void**>(&t.Join),
                                 reinterpret_cast<void**>(&t.Sleep), reinterpret_cast<void**>(&t.ShouldStop)};
             if (missing >= 0) {
                 *entries[missing] = nullptr;
             }
             return KVAL_SetThreadFunctions(&t);
         }, 4},
        {"Required assert function was not supplied\n", [](int missing) {
             KVALAssertFunctions t = KVAL_State().Platform.Assert;
             void** entries[] = {reinterpret_cast<void**>(&t.Active), reinterpret_cast<void**>(&t.Failed)};
             if (missing >= 0) {
                 *entries[missing] = nullptr;
             }
             return KVAL_SetAssertFunctions(&t);
         }, 2},
    };
    KvalLogCapture log;
    // Begins with the default allocator, so finding TrackedAlloc in the table after the loop
    // proves that this test installed it.
    EXPECT_EQ(KVAL_SetAllocatorFunctions(nullptr), KVAL_RESULT_OK);
    for (const MissingEntryCase& c : cases) {
        for (int missing = 0; missing < c.Entries; ++missing) {
            // The snapshot covers every group, so the byte comparison also catches a refused
            // setter that disturbs a group other than its own.
            const KVALPlatformFunctions before = KVAL_State().Platform;
            EXPECT_EQ(c.SetWithMissing(missing), KVAL_RESULT_MISSING_FUNCTION) << c.Text << missing;
            EXPECT_EQ(memcmp(&before, &KVAL_State().Platform, sizeof before), 0) << c.Text << missing;
        }
        // One line is expected for each refusal, for example 3 for the allocator table. The texts
        // differ between groups, so their counts do not mix.
        EXPECT_EQ(log.Count(c.Text), c.Entries);
        // The whole table goes in after the refusals, so the snapshots of the next case already
        // contain it.
        EXPECT_EQ(c.SetWithMissing(-1), KVAL_RESULT_OK) << c.Text;
    }
    // The allocator installed last still serves after a refused table.
    EXPECT_EQ(KVAL_State().Platform.Allocator.Alloc, &TrackedAlloc);
    // Tested apart from the cases above, since installing a whole logging table would replace the
    // capture whose lines are being counted.
    const KVALLoggingFunctions noLog = {nullptr};
    EXPECT_EQ(KVAL_SetLoggingFunction(&noLog), KVAL_RESULT_MISSING_FUNCTION);
    EXPECT_EQ(log.Count("Required logging function was not supplied\n"), 1);
    // The unary plus turns each lambda into a plain function pointer; four different closure types
    // could not form one list to loop over. The assert group is not in it, because its defaults
    // would switch the checks off.
    for (auto setNull : {+[] { return KVAL_SetAllocatorFunctions(nullptr); },
                         +[] { return KVAL_SetFilesystemFunctions(nullptr); },
                         +[] { return KVAL_SetMutexFunctions(nullptr); },
                         +[] { return KVAL_SetThreadFunctions(nullptr); }}) {
        EXPECT_EQ(setNull(), KVAL_RESULT_OK);
    }
    EXPECT_NE(KVAL_State().Platform.Allocator.Alloc, &TrackedAlloc);
}

TEST(KvalPlatform, LogWithoutALoggerIsDroppedAndAnInstalledOneGetsTheResult)
{
    const KVALLoggingFunctions tracked = {TrackedLog};
    KVAL_SetLoggingFunction(&tracked);
    TrackedLogLines = 0;
    // The counter was just set to 0, so the logger returns 1, and KVAL_Log has to pass that on.
    EXPECT_EQ(KVAL_Log(KVAL_LOG_INFO, "one %d\n", 1), 1);
    // Written straight into the state, because the setter refuses a null entry and so cannot
    // produce this situation.
    KVAL_State().Platform.Logging.Log = nullptr;
    EXPECT_EQ(KVAL_Log(KVAL_LOG_INFO, "two\n"), 0);
    // Still 1: the second line reached no logger.
    EXPECT_EQ(TrackedLogLines, 1);
    KVAL_SetLoggingFunction(nullptr);
}

// Passed to Open as the user pointer and filled in by whichever of the two callbacks runs.
struct ReadResult {
    std::string Bytes;
    bool Failed = false;
};

// Success callback for Open, which returns this function's result to its caller. It measures the
// file by seeking to the end, then reads at most 16 bytes from the start and closes it.
int ReadWhole(void* file, void* user)
{
    KVALFilesystemFunctions& fs = KVAL_State().Platform.Filesystem;
    auto* result = static_cast<ReadResult*>(user);
    char chunk[16] = {};
    fs.Seek(file, 0, SEEK_END);
    const int32_t length = fs.Tell(file);
    // Without this the read would start at the end of the file and get nothing.
    fs.Seek(file, 0, SEEK_SET);
    const size_t got = fs.Read(chunk, 1, sizeof chunk, file);
    result->Bytes.assign(chunk, got);
    fs.Close(file);
    return length;
}

// Failure callback for Open: the flag shows that it ran, and its -1 becomes the result of Open.
int NoteFailure(void* user)
{
    static_cast<ReadResult*>(user)->Failed = true;
    return -1;
}

TEST(KvalPlatform, Utf8OpenReachesANonAsciiPathAndReportsAMissingOne)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring wide = std::wstring(folder) + L"kval-\u00e9t\u00e9-\u6587.bin";
    // Created through the wide-character call, so only the library's own open depends on the UTF-8
    // form of the name.
    FILE* out = _wfopen(wide.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    fputs("sound", out);
    fclose(out);
    // One UTF-16 unit takes at most three bytes in UTF-8, so this holds a path of MAX_PATH units.
    char utf8[MAX_PATH * 3] = {};
    // A length of -1 converts up to and including the terminator, so the result is a complete C
    // string.
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);

    KVALFilesystemFunctions table;
    ASSERT_EQ(KVAL_GetDefaultFilesystemFunctions(&table), &table);
    ASSERT_EQ(KVAL_SetFilesystemFunctions(&table), KVAL_RESULT_OK);
    ReadResult found;
    // The five bytes of "sound" give the length 5, which ReadWhole returns and Open hands on.
    EXPECT_EQ(KVAL_State().Platform.Filesystem.Open(utf8, &found, ReadWhole, NoteFailure), 5);
    EXPECT_EQ(found.Bytes, "sound");
    EXPECT_FALSE(found.Failed);
    ReadResult missing;
    const std::string gone = std::string(utf8) + ".gone";
    EXPECT_EQ(KVAL_State().Platform.Filesystem.Open(gone.c_str(), &missing, ReadWhole, NoteFailure), -1);
    EXPECT_TRUE(missing.Failed);
    KVAL_SetFilesystemFunctions(nullptr);
    _wremove(wide.c_str());
}

TEST(KvalPlatform, HoldersMoveLikeUniquePointers)
{
    KVALMutexHolder first;
    KVAL_MutexCreate(&first);
    // Kept as a plain pointer to follow the same mutex through each move and swap.
    void* handle = first.Handle;
    KVALMutexHolder second(std::move(first));
    EXPECT_EQ(first.Handle, nullptr);
    EXPECT_EQ(second.Handle, handle);
    KVALMutexHolder third;
    third = std::move(second);
    EXPECT_EQ(second.Handle, nullptr);
    KVALMutexHolder other;
    KVAL_MutexCreate(&other);
    void* otherHandle = other.Handle;
    third.Swap(other);
    EXPECT_EQ(third.Handle, otherHandle);
    EXPECT_EQ(other.Handle, handle);
    // After the swap each mutex has exactly one holder, so these two calls destroy both of them
    // once.
    KVAL_MutexDestroy(&third);
    KVAL_MutexDestroy(&other);
    KVAL_MutexDestroy(&first);  // a null holder releases nothing
}

TEST(KvalPlatform, ThreadSeesItsStopFlagAndStopClearsTheHolder)
{
    struct Worker {
        KVALThreadHolder Holder;
        // Atomic because the worker raises it while the test thread reads it.
        std::atomic<int> Turns{0};
    } worker;
    // The worker is its own argument, which gives the thread the holder it needs to ask for its
    // stop flag.
    KVAL_ThreadCreate(&worker.Holder, [](void* argument) {
        auto* self = static_cast<Worker*>(argument);
        while (!KVAL_ThreadShouldStop(&self->Holder)) {
            ++self->Turns;
            KVAL_Sleep(1);
        }
    }, &worker);
    // Waits for three turns, so the loop is known to be running before it is told to stop.
    while (worker.Turns.load() < 3) {
        KVAL_Sleep(1);
    }
    // The test sets no stop flag itself, so the join has to raise it and then wait; a join that
    // only waited would never return.
    KVAL_ThreadJoin(&worker.Holder);
    EXPECT_EQ(worker.Holder.Handle, nullptr);
    KVAL_ThreadJoin(&worker.Holder);  // a null holder does nothing
    EXPECT_FALSE(KVAL_ThreadShouldStop(&worker.Holder));
}

TEST(KvalPlatform, SleepWaitsAtLeastItsTimeAndNotAtAllForZero)
{
    // A count below 1 must not become a wait as long as its bits read unsigned (-5 is 49 days): a
    // whole second is far from both, however busy the machine.
    int64_t start = KVAL_NowNanoseconds();
    KVAL_Sleep(0);
    KVAL_Sleep(-5);
    EXPECT_LT(KVAL_NowNanoseconds() - start, 1000000000);
    start = KVAL_NowNanoseconds();
    KVAL_Sleep(20);
    // 20 milliseconds are 20,000,000 nanoseconds. Only the lower bound is checked, since a busy
    // machine may wake the thread later.
    EXPECT_GE(KVAL_NowNanoseconds() - start, 20000000);
}

// How much of the processor a sleeping thread uses is measured by the benchmark BM_KvalSleep against
// the system's own sleep: a bound on it here would fail whenever the machine is busy.

TEST(KvalPlatform, MutexIsReentrant)
{
    KVALMutexHolder holder;
    KVAL_MutexCreate(&holder);
    KVAL_MutexLock(&holder);
    // The same thread locks again while it holds the mutex; one that is not reentrant could not
    // get past this line.
    KVAL_MutexLock(&holder);
    KVAL_MutexUnlock(&holder);
    KVAL_MutexUnlock(&holder);
    KVAL_MutexDestroy(&holder);
    EXPECT_EQ(holder.Handle, nullptr);
}

// A check of the library that fails while the program's checks run.
TEST_CHILD(KvalBrokenInvariant)
{
    const int voices = 2;
    KVAL_ASSERT(voices == 3);
    // Reached only if the check above does not stop the process; the exit code 0 then fails the
    // parent test.
    return 0;
}

TEST(KvalPlatform, InvariantChecksFollowTheProgramsSwitchAndStopTheProcess)
{
    // Saved so that the program's checks can be put back after the defaults have been tried.
    const KVALAssertFunctions program = KVAL_State().Platform.Assert;
    int evaluated = 0;
    // The condition counts its own evaluations, so the counter shows whether a check was skipped
    // entirely and not merely ignored.
    const auto check = [&evaluated] { KVAL_ASSERT(++evaluated > 0); };
    check();
    EXPECT_EQ(evaluated, 1) << "the start-up installs the program's checks";
    Support_SetAssertionsActive(false);
    check();
    Support_SetAssertionsActive(true);
    EXPECT_EQ(evaluated, 1) << "off with the program's switch";
    ASSERT_EQ(KVAL_SetAssertFunctions(nullptr), KVAL_RESULT_OK);
    check();
    EXPECT_EQ(evaluated, 1) << "the defaults never run them";
    ASSERT_EQ(KVAL_SetAssertFunctions(&program), KVAL_RESULT_OK);

    // Runs in a child process because a failing check ends the process it happens in. The output
    // has to quote the condition as it is written in the source.
    const ChildResult result = TestChild_Run("KvalBrokenInvariant");
    EXPECT_NE(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find("invariant broken: voices == 3"), std::string::npos) << result.output;
}

}  // namespace
