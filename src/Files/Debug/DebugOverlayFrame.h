// DebugOverlayFrame: the overlay's part of every frame: the timing bars, the real and whole frame rates, and the listener through which the overlay's library joins the frame.
#pragma once

#include <cstdint>

// Bars beyond this many in one frame are ignored: a fixed array, nothing allocated per frame.
constexpr int32_t DEBUG_TIMING_BAR_LIMIT = 1024;
// Record 0 of every frame: the whole frame, opened at the frame's begin.
constexpr uint32_t DEBUG_TIMING_TOTAL_COLOUR = 0xFF000080;
constexpr const char* DEBUG_TIMING_TOTAL_LABEL = "Total";
// Microseconds across the FPS window's bar strip: a fifteenth of a second, so a 60 fps frame fills a quarter.
constexpr float DEBUG_TIMING_BAR_SCALE = 66666.664f;
// The minimum, maximum and average whole frame rates start to follow the frames after this many.
constexpr uint64_t DEBUG_FRAME_RATE_SETTLE_FRAMES = 100;

// One bar: microseconds of Time_GetMicroseconds (end equals start while the bar is open), a packed
// colour (red in the low byte, alpha in the top byte) and a label the caller keeps alive.
struct DebugTimingBar {
    uint64_t start;
    uint64_t end;
    uint32_t colour;
    const char* label;
};

// What the frame end measured: the real rate (frames per second the frame's work alone would allow)
// and the whole rate with the present, with its minimum, maximum and average once settled.
struct DebugFrameRates {
    float real = 0.0f;
    int32_t whole = 0;
    int32_t minimum = INT32_MAX;
    int32_t maximum = INT32_MIN;
    int32_t average = 30;
};

// The overlay's library listens here; each entry may be null. init runs when the graphics are set up;
// beginFrame when the frame begins (before "Total" opens); endFrame when it ends (after the rates).
struct DebugOverlayListener {
    void (*init)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
};
// Returns the listener it replaces.
DebugOverlayListener DebugView_SetOverlayListener(const DebugOverlayListener& listener);

// The renderer's graphics set-up: the bars emptied, then the listener's init.
void DebugView_Init();
// The renderer's scene begin (also the first bar of a frame not begun yet): the bars emptied and
// the frame's start taken, the listener told, "Total" opened as record 0.
void DebugView_BeginFrame();
// The renderer's scene end, with the duration of the last present in microseconds: the innermost
// open bar closed (begun first when nothing has begun), the rates taken, the listener told.
void DebugView_EndFrame(int64_t lastPresentMicroseconds);
// A nested bar of this frame; ignored past the limit. A pop with no open bar does nothing.
void DebugView_PushTimingBar(uint32_t colour, const char* label);
void DebugView_PopTimingBar();

// The real frame rate of the last frame end (fps_real, the debugger's frame-rate samples).
float DebugView_RealFPS();
const DebugFrameRates& DebugView_FrameRates();
// This frame's bars in order (record 0 "Total") and their count.
const DebugTimingBar* DebugView_TimingBars(int32_t* count);
uint64_t DebugView_FrameStart();
bool DebugView_FrameBegun();

// The bars, the rates and the listener back to the start (tests).
void DebugView_ResetFrameForTest();
