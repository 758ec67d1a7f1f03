// The overlay's frame on the test clock: timing bars and their limits, the real and whole frame rates, fps_real with the overlay closed, the log text's trimming.
#include "Overlay/OverlayTestSupport.h"

#include "Files/BuiltinVariables/RunVariables.h"
#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugOverlayLog.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/ScopedHook.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// The test clock in microseconds. It moves only where a test adds to it: the hook's first function
// reads it, and the second, given a duration, leaves it alone. Bar lengths and frame rates
// therefore come out as exact numbers. SetUp puts it back to 5000, so no test depends on the time
// another one left behind.
int64_t g_Now = 0;
const TimeTestHook kClock{[] { return g_Now; }, [](int64_t, bool) {}};

class OverlayFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugView_ResetFrameForTest();
        g_Now = 5000;
        // The frame number belongs to the run loop and outlives the test, so it is saved here and
        // put back in TearDown. It starts at zero because the rate limits settle by frame count:
        // the first TimedFrame must be frame 1.
        m_savedFrameNumber = Run_GetClock().frameNumber;
        Run_GetClock().frameNumber = 0;
    }
    void TearDown() override
    {
        DebugView_ResetFrameForTest();
        Run_GetClock().frameNumber = m_savedFrameNumber;
    }
    // One frame of the given length with the present's duration, counted by the run loop's clock.
    void TimedFrame(int64_t microseconds, int64_t present = 0)
    {
        // The count goes up before the frame begins, so a frame's own number is already in force
        // when its end works out the rates.
        ++Run_GetClock().frameNumber;
        DebugView_BeginFrame();
        // All of the frame's time passes between begin and end. The present's duration is handed
        // over as a number and does not move the clock.
        g_Now += microseconds;
        DebugView_EndFrame(present);
    }
    ScopedHook<const TimeTestHook*> m_clock{&Time_SetTestHook, &kClock};
    uint64_t m_savedFrameNumber = 0;
};

// The clock steps add up to the expected lengths. "inner" runs from 150 to 170, "Update" from 100
// to 200, and the whole frame is 100 + 50 + 20 + 30 + 400 = 600.
TEST_F(OverlayFrameTest, BarsNestInRecordOrderWithTotalFirstAndCloseInnermostFirst)
{
    DebugView_BeginFrame();
    g_Now += 100;
    DebugView_PushTimingBar(0xFF0000FF, "Update");
    g_Now += 50;
    DebugView_PushTimingBar(0xFF00FF00, "inner");
    g_Now += 20;
    // The first pop closes "inner", the bar opened last. Closing "Update" here instead would give
    // the lengths 70 and 50, not 100 and 20.
    DebugView_PopTimingBar();
    g_Now += 30;
    DebugView_PopTimingBar();
    g_Now += 400;
    DebugView_EndFrame(0);

    int32_t count = 0;
    const DebugTimingBar* bars = DebugView_TimingBars(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(bars[0].label, "Total");
    EXPECT_EQ(bars[0].colour, 0xFF000080u);
    EXPECT_EQ(bars[0].end - bars[0].start, 600u) << "the frame end closes the Total bar";
    EXPECT_EQ(bars[1].end - bars[1].start, 100u);
    EXPECT_EQ(bars[2].end - bars[2].start, 20u);
    EXPECT_EQ(bars[2].start - bars[0].start, 150u);
    EXPECT_EQ(DebugView_FrameStart(), bars[0].start);
    EXPECT_FALSE(DebugView_FrameBegun());
}

TEST_F(OverlayFrameTest, ABarOrAFrameEndBeforeAnyBeginBeginsTheFrameAndSpareBarsAreIgnored)
{
    // The wait's bar comes before the scene: it begins the overlay frame itself.
    DebugView_PushTimingBar(0xFF804040, "TimingWait");
    EXPECT_TRUE(DebugView_FrameBegun());
    int32_t count = 0;
    const DebugTimingBar* bars = DebugView_TimingBars(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(bars[0].label, "Total");
    EXPECT_STREQ(bars[1].label, "TimingWait");
    // None of these bars is popped. With the two already there they would make 1102, so the count
    // must stop at the limit, and the frame end must cope with bars still open.
    for (int i = 0; i < 1100; ++i) {
        DebugView_PushTimingBar(0xFFFFFFFF, "spare");
    }
    DebugView_TimingBars(&count);
    EXPECT_EQ(count, DEBUG_TIMING_BAR_LIMIT);
    DebugView_EndFrame(0);

    // An end with nothing begun: a frame of its own, and a pop with no open bar changes nothing.
    DebugView_PopTimingBar();
    g_Now += 10;
    DebugView_EndFrame(0);
    bars = DebugView_TimingBars(&count);
    // The earlier frame's bars are gone: the end began a new frame, which holds only its own
    // Total.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(bars[0].label, "Total");
    DebugView_PopTimingBar();
    EXPECT_EQ(count, 1);
}

TEST_F(OverlayFrameTest, RatesFollowTheFrameTimeAndSettleOnlyAfterAHundredFrames)
{
    TimedFrame(20000, 5000);
    // A reference to the live rates, taken once; each later TimedFrame changes what it shows.
    const DebugFrameRates& rates = DebugView_FrameRates();
    EXPECT_FLOAT_EQ(rates.real, 50.0f);
    // 20000 of frame and 5000 of present make 25000 microseconds, so 1000000 / 25000 = 40, while
    // the real rate leaves the present out and gives 50.
    EXPECT_EQ(rates.whole, 40) << "the present counts for the whole rate";
    // A clock that stands still: a frame of one microsecond, not a division by nothing.
    TimedFrame(0);
    EXPECT_FLOAT_EQ(rates.real, 1000000.0f);
    for (int frame = 3; frame <= 100; ++frame) {
        TimedFrame(10000);
    }
    // Still the starting values after frame 100. The extreme rate of frame 2 has not reached them,
    // or the maximum would stay at a million for good.
    EXPECT_EQ(rates.minimum, INT32_MAX);
    EXPECT_EQ(rates.maximum, INT32_MIN);
    EXPECT_EQ(rates.average, 30);

    TimedFrame(10000);  // frame 101
    EXPECT_EQ(rates.minimum, 100);
    EXPECT_EQ(rates.maximum, 100);
    // Each settled frame moves the average halfway to the new rate: (30 + 100) / 2 = 65, and at
    // the next frame (65 + 40) / 2 = 52.5, which is cut to 52.
    EXPECT_EQ(rates.average, 65);
    TimedFrame(25000);
    EXPECT_EQ(rates.minimum, 40);
    EXPECT_EQ(rates.maximum, 100);
    EXPECT_EQ(rates.average, 52);
}

// fps_real is the overlay's real rate whether the overlay is open or not.
TEST_F(OverlayTest, FpsRealChangesEveryFrameWithTheOverlayClosedAndNothingIsCaptured)
{
    RValue value = RValue_MakeUndefined();
    const auto fpsReal = [&] {
        GV_FpsReal(nullptr, 0, &value);
        return RValue_ToReal(&value);
    };
    // The fixture leaves the overlay closed and no Show follows, so the rates here come from the
    // frame's begin and end alone: 1000000 / 20000 = 50, then 1000000 / 8000 = 125.
    Frame({}, 20000);
    EXPECT_DOUBLE_EQ(fpsReal(), 50.0);
    Frame({}, 8000);
    EXPECT_DOUBLE_EQ(fpsReal(), 125.0);
    EXPECT_FALSE(DebugOverlay_WantsMouse());
    EXPECT_FALSE(DebugOverlay_WantsKeyboard());
    RValue_Free(&value);
}

TEST(OverlayLogTest, ALinePastTheLimitTrimsWholeLinesFromTheFrontAndALongLineStaysWhole)
{
    struct Case {
        const char* what;
        int32_t limit;
        std::vector<std::string> appended;
        std::string kept;
    };
    // With its line break this line is 10231 bytes. The three lines together are 10244, past the
    // overlay's limit, while the last two are 10233 and fit, so only the first line goes.
    const std::string tenK(10230, 'a');
    // With limit 10 the three lines make 14 bytes; the 4 too many are exactly "one\n", so the cut
    // falls on a line's start and "two" stays. With limit 9 the cut is at byte 5, inside "two",
    // which then goes as a whole.
    const Case cases[] = {
        {"within the limit", 20, {"one\n", "two\n"}, "one\ntwo\n"},
        {"the oldest lines go", 10, {"one\n", "two\n", "three\n"}, "two\nthree\n"},
        {"the cut falls inside a line", 9, {"one\n", "two\n", "three\n"}, "three\n"},
        {"a CR LF pair is one break", 11, {"one\r\n", "two\r\n", "three\r\n"}, "three\r\n"},
        {"an LF CR pair is one break", 11, {"one\n\r", "two\n\r", "three\n\r"}, "three\n\r"},
        {"a single line longer than the limit stays", 8, {"0123456789ABCDEF\n"}, "0123456789ABCDEF\n"},
        {"the next line then removes it", 8, {"0123456789ABCDEF\n", "x\n"}, "x\n"},
        {"a partial line at the cut goes whole", 10, {"aaaa\nbbbb\n", "cc\n"}, "bbbb\ncc\n"},
        {"the overlay's own limit", DEBUG_OVERLAY_LOG_LIMIT, {"first line\n", tenK + "\n", "z\n"}, tenK + "\nz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit applies as text is appended, so it is set first, and the log is emptied so
        // that nothing of the row before counts towards it.
        g_DebugOverlayState.logLimit = c.limit;
        DebugView_ClearLog();
        for (const std::string& text : c.appended) {
            DebugView_AppendLog(text.c_str());
        }
        EXPECT_EQ(DebugView_LogCopy(), c.kept);
    }
    // The limit is global and this test has no fixture to restore it, so the default state is put
    // back for the tests that follow.
    g_DebugOverlayState = DebugOverlayState{};
    DebugView_ClearLog();
}

TEST(OverlayLogTest, ConsoleLinesFromSeveralThreadsArriveWholeUnderTheLock)
{
    DebugView_ClearLog();
    // The console's text goes straight to the log's append, so the four threads compete for the
    // log itself.
    ScopedHook<ConsoleTextHook> hook(&Console_SetTextHook, &DebugView_AppendLog);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                ReleaseConsole->Output("thread %d line %d\n", t, i);
            }
        });
    }
    // The log is read only after every writer has finished, so the copy is final.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string log = DebugView_LogCopy();
    // Every line kept is whole: it starts with "thread" and ends where the next one starts.
    size_t lines = 0;
    for (size_t at = 0; at < log.size(); ++lines) {
        const size_t end = log.find('\n', at);
        // This has to stop the test: npos + 1 wraps to 0, and the loop would start again from the
        // front without end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(log.compare(at, 7, "thread "), 0) << log.substr(at, end - at);
        at = end + 1;
    }
    // Not compared with 800: the lines add up to 13960 bytes, more than the log keeps, so the
    // oldest are trimmed while the threads are still writing.
    EXPECT_GT(lines, 0u);
    EXPECT_LE(log.size(), static_cast<size_t>(DEBUG_OVERLAY_LOG_LIMIT));
    DebugView_ClearLog();
}

}  // namespace
