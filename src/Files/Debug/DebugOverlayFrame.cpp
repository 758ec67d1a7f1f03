// DebugOverlayFrame: the bar records and their stack, the frame's begin and end with the frame rates, and the library's listener.
#include "Files/Debug/DebugOverlayFrame.h"

#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"

#include <algorithm>

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

// The stack holds pointers into bars, which works because that array never moves. barCount only
// grows during a frame, while depth rises and falls with the open bars.
struct OverlayFrame {
    DebugTimingBar bars[DEBUG_TIMING_BAR_LIMIT] = {};
    int32_t barCount = 0;
    DebugTimingBar* stack[DEBUG_TIMING_BAR_LIMIT] = {};
    int32_t depth = 0;
    bool begun = false;
    uint64_t frameStart = 0;
    DebugFrameRates rates;
    DebugOverlayListener listener;
};

OverlayFrame g_Frame;

uint64_t Now()
{
    return static_cast<uint64_t>(Time_GetMicroseconds());
}

// A test clock may stand still: a frame lasts at least a microsecond, so the rates stay finite.
int64_t FrameMicroseconds(const DebugTimingBar& total)
{
    const int64_t length = static_cast<int64_t>(total.end - total.start);
    return std::max<int64_t>(length, 1);
}

// With 10000 microseconds of work and a 6000 microsecond present, real is 100 and whole is 1000000
// / 16000 = 62.5, cut to 62. A negative present time counts as zero.
void TakeRates(int64_t lastPresent)
{
    const int64_t frame = FrameMicroseconds(g_Frame.bars[0]);
    DebugFrameRates& rates = g_Frame.rates;
    rates.real = static_cast<float>(kMicrosecondsPerSecond / static_cast<double>(frame));
    rates.whole = static_cast<int32_t>(kMicrosecondsPerSecond / static_cast<double>(frame + std::max<int64_t>(lastPresent, 0)));
    // The frame counter is the run loop's: the first frames of a run (loading, the first room) say
    // nothing about the game's speed.
    if (Run_GetClock().frameNumber > DEBUG_FRAME_RATE_SETTLE_FRAMES) {
        rates.minimum = std::min(rates.minimum, rates.whole);
        rates.maximum = std::max(rates.maximum, rates.whole);
        // A running average that halves the weight of older frames: from 30, two frames at 60 give
        // 45, then 52 after integer division.
        rates.average = (rates.average + rates.whole) / 2;
    }
}

}  // namespace

DebugOverlayListener DebugView_SetOverlayListener(const DebugOverlayListener& listener)
{
    const DebugOverlayListener previous = g_Frame.listener;
    g_Frame.listener = listener;
    return previous;
}

void DebugView_Init()
{
    g_Frame.depth = 0;
    g_Frame.begun = false;
    if (g_Frame.listener.init != nullptr) {
        g_Frame.listener.init();
    }
}

void DebugView_BeginFrame()
{
    g_Frame.depth = 0;
    // Set before the push below, which would otherwise find no frame begun and call back here
    // without end.
    g_Frame.begun = true;
    g_Frame.frameStart = Now();
    g_Frame.barCount = 0;
    if (g_Frame.listener.beginFrame != nullptr) {
        g_Frame.listener.beginFrame();
    }
    DebugView_PushTimingBar(DEBUG_TIMING_TOTAL_COLOUR, DEBUG_TIMING_TOTAL_LABEL);
}

void DebugView_EndFrame(int64_t lastPresentMicroseconds)
{
    if (!g_Frame.begun) {
        DebugView_BeginFrame();
    }
    // This closes the innermost open bar, which is "Total" only if the nested bars have been
    // popped by now; TakeRates reads the length of record 0.
    DebugView_PopTimingBar();
    SUPPORT_ASSERT(g_Frame.barCount >= 1);
    TakeRates(lastPresentMicroseconds);
    g_Frame.depth = 0;
    if (g_Frame.listener.endFrame != nullptr) {
        g_Frame.listener.endFrame();
    }
    // Cleared after the listener has run, so a bar it pushes joins this frame instead of beginning
    // another.
    g_Frame.begun = false;
}

void DebugView_PushTimingBar(uint32_t colour, const char* label)
{
    // A bar pushed between frames begins one itself, so "Total" takes record 0 and this bar record
    // 1.
    if (!g_Frame.begun) {
        DebugView_BeginFrame();
    }
    if (g_Frame.barCount >= DEBUG_TIMING_BAR_LIMIT) {
        return;
    }
    SUPPORT_ASSERT(g_Frame.depth >= 0 && g_Frame.depth < DEBUG_TIMING_BAR_LIMIT);
    DebugTimingBar& bar = g_Frame.bars[g_Frame.barCount++];
    // Equal times mark the bar as open and give it zero length until its pop.
    bar.start = bar.end = Now();
    bar.colour = colour;
    bar.label = label;
    g_Frame.stack[g_Frame.depth++] = &bar;
}

void DebugView_PopTimingBar()
{
    if (g_Frame.depth <= 0) {
        return;
    }
    g_Frame.stack[--g_Frame.depth]->end = Now();
}

float DebugView_RealFPS()
{
    return g_Frame.rates.real;
}

const DebugFrameRates& DebugView_FrameRates()
{
    return g_Frame.rates;
}

// Hands out the live array, not a copy. The records stay readable after the frame's end, until the
// next begin resets the count and new bars overwrite them.
const DebugTimingBar* DebugView_TimingBars(int32_t* count)
{
    *count = g_Frame.barCount;
    return g_Frame.bars;
}

uint64_t DebugView_FrameStart()
{
    return g_Frame.frameStart;
}

bool DebugView_FrameBegun()
{
    return g_Frame.begun;
}

void DebugView_ResetFrameForTest()
{
    g_Frame.barCount = 0;
    g_Frame.depth = 0;
    g_Frame.begun = false;
    g_Frame.frameStart = 0;
    g_Frame.rates = DebugFrameRates{};
    g_Frame.listener = DebugOverlayListener{};
}
