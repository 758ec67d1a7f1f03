// The unknown gesture: waits while the touch is held still, then hands over to a tap or a drag.
#include "Files/IO/CGestureUnknown.h"

#include "Files/IO/CGestureDrag.h"
#include "Files/IO/CGestureTap.h"
#include "Files/IO/Gestures.h"

#include <memory>

CGestureUnknown::CGestureUnknown(int32_t device, int64_t now, int32_t x, int32_t y)
    : CSingleFingerGesture(GESTURE_KIND_UNKNOWN, device, now, x, y, x, y)
{
}

void CGestureUnknown::Update(int64_t now)
{
    TrackTouch(now);
    if (ButtonDown()) {
        if (HeldStill(now)) {
            return;
        }
        Gesture_Add(std::make_unique<CGestureDrag>(m_device, now, m_startX, m_startY));
    } else {
        Gesture_Add(std::make_unique<CGestureTap>(m_device, now, m_x, m_y, m_startX, m_startY));
    }
    state = GESTURE_STATE_FINISHED;
}
