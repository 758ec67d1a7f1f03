// The double-tap gesture: released still it reports a double tap; moved, it gives way to a drag (without tap counting).
#include "Files/IO/CGestureDoubleTap.h"

#include "Files/IO/CGestureDrag.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/Gestures.h"

#include <memory>

CGestureDoubleTap::CGestureDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y)
    : CGestureTap(GESTURE_KIND_DOUBLE_TAP, device, now, x, y, x, y)
{
}

void CGestureDoubleTap::Update(int64_t now)
{
    TrackTouch(now);
    if (ButtonDown()) {
        if (HeldStill(now)) {
            return;
        }
        // With tap counting the tap gesture turns the moved second touch into the drag.
        if (!Gesture_Settings().tapCount) {
            Gesture_Add(std::make_unique<CGestureDrag>(m_device, now, m_startX, m_startY));
            QueueTap(1, m_startX, m_startY, now);
        }
    } else {
        QueueAtCurrent(GESTURE_EVENT_DOUBLE_TAP, now);
    }
    state = GESTURE_STATE_FINISHED;
}
