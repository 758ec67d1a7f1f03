// CGestureTouch: one held contact as gesture recognition sees it: its first sample and a ring of its latest samples.
#pragma once

#include <cstdint>

// Samples a touch keeps: at 60 frames a second about a second of history, well beyond the rotate
// detector's default look-back of 0.16 s.
constexpr int32_t GESTURE_TOUCH_SAMPLES = 64;

// One reading of a contact.
struct GestureSample {
    int64_t time;  // microseconds
    int32_t x;     // window pixels
    int32_t y;
    float fx;  // inches: pixels divided by the dots per inch
    float fy;
    float vx;  // inches per second against the previous sample (0 without one or for no elapsed time)
    float vy;
};

class CGestureTouch {
public:
    CGestureTouch(int32_t device, int32_t touchId);

    // Writes a sample at the head, dropping the oldest when the ring is full.
    void AddSample(int64_t time, int32_t x, int32_t y, float dpiX, float dpiY);
    int32_t SampleCount() const { return m_count; }
    // back 0 is the latest sample, 1 the one before it, up to SampleCount() - 1 (asserted).
    const GestureSample& Recent(int32_t back) const;

    int32_t device;
    int32_t touchId;
    GestureSample first = {};
    bool ended = false;
    int64_t endTime = -1;

private:
    GestureSample m_ring[GESTURE_TOUCH_SAMPLES] = {};
    int32_t m_head = 0;  // where the next sample goes
    int32_t m_count = 0;  // the oldest sample held is m_count places behind the head
};
