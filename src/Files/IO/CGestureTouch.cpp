// A held contact's sample ring: inches and velocities worked out as each sample is added.
#include "Files/IO/CGestureTouch.h"

#include "Files/IO/GestureSettings.h"
#include "Files/Support/Support_Assert.h"


CGestureTouch::CGestureTouch(int32_t deviceIndex, int32_t id) : device(deviceIndex), touchId(id) {}

void CGestureTouch::AddSample(int64_t time, int32_t x, int32_t y, float dpiX, float dpiY)
{
    SUPPORT_ASSERT(dpiX > 0.0f && dpiY > 0.0f);
    GestureSample sample = {time, x, y, static_cast<float>(x) / dpiX, static_cast<float>(y) / dpiY, 0.0f, 0.0f};
    if (m_count > 0) {
        const GestureSample& previous = Recent(0);
        const double seconds = static_cast<double>(time - previous.time) / GESTURE_MICROSECONDS_PER_SECOND;
        // Samples with the same time keep velocity 0 instead of dividing by zero. Otherwise,
        // moving from 1 to 2 inches in 100000 microseconds gives 10 inches per second.
        if (seconds != 0.0) {
            sample.vx = static_cast<float>((sample.fx - previous.fx) / seconds);
            sample.vy = static_cast<float>((sample.fy - previous.fy) / seconds);
        }
    }
    m_ring[m_head] = sample;
    m_head = (m_head + 1) % GESTURE_TOUCH_SAMPLES;
    if (m_count < GESTURE_TOUCH_SAMPLES) {
        ++m_count;
    }
}

const GestureSample& CGestureTouch::Recent(int32_t back) const
{
    SUPPORT_ASSERT(back >= 0 && back < m_count);
    // Adding the ring size keeps the index from going negative: with the head at 0 and back 0, (0
    // - 1 - 0 + 64) % 64 is 63, the last slot, where the latest sample was written before the head
    // wrapped.
    return m_ring[(m_head - 1 - back + GESTURE_TOUCH_SAMPLES) % GESTURE_TOUCH_SAMPLES];
}
