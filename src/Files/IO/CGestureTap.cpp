// The tap gesture: with tap counting one gesture reports tap counts 1, 2, 3 ...; without it a tap waits out the double-tap time.
#include "Files/IO/CGestureTap.h"

#include "Files/IO/CGestureDoubleTap.h"
#include "Files/IO/CGestureDrag.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/Gestures.h"

#include <memory>

CGestureTap::CGestureTap(int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY)
    : CGestureTap(GESTURE_KIND_TAP, device, now, x, y, startX, startY)
{
}

CGestureTap::CGestureTap(int32_t gestureKind, int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX,
                         int32_t startY)
    : CSingleFingerGesture(gestureKind, device, now, x, y, startX, startY)
{
}

// The count is added after the event is queued; this works because Queue returns the map that the
// event refers to.
void CGestureTap::QueueTap(int32_t count, int32_t x, int32_t y, int64_t now)
{
    const int32_t map = Queue(GESTURE_EVENT_TAP, x, y, m_previousX, m_previousY, now);
    Gesture_AddToMap(map, "tapcount", count);
}

// Needs TrackTouch to have run in this frame, since the distance is taken from the tracked
// position.
bool CGestureTap::TouchedAgainNearby() const
{
    return ButtonDown() && InchDistanceFromStart() < Gesture_Settings().doubleTapDistance;
}

void CGestureTap::Update(int64_t now)
{
    TrackTouch(now);
    if (Gesture_Settings().tapCount) {
        UpdateCounting(now);
    } else {
        UpdateSingle(now);
    }
}

void CGestureTap::UpdateCounting(int64_t now)
{
    switch (state) {
    case GESTURE_STATE_STARTED:
        // The first tap is reported at once, without waiting to see whether another follows.
        taps = 1;
        QueueTap(taps, m_x, m_y, now);
        startTime = now;
        state = GESTURE_STATE_RUNNING;
        return;
    case GESTURE_STATE_RUNNING:
        if (now - startTime <= Gesture_Settings().doubleTapTime) {
            if (!ButtonDown()) {
                return;
            }
            if (TouchedAgainNearby()) {
                state = GESTURE_STATE_SECOND_TOUCH;
                startTime = now;
                // Only the second touch starts a double tap; from the third on, only the count
                // goes up.
                if (taps == 1) {
                    Gesture_Add(std::make_unique<CGestureDoubleTap>(m_device, now, m_x, m_y));
                }
                return;
            }
        }
        // Reached when the time ran out or the new touch landed too far away; the count ends here.
        state = GESTURE_STATE_FINISHED;
        return;
    case GESTURE_STATE_SECOND_TOUCH:
        if (ButtonDown()) {
            // HeldStill measures from startTime, which was reset when this touch began, so the
            // earlier tap does not use up its drag time.
            if (!HeldStill(now)) {
                Gesture_Add(std::make_unique<CGestureDrag>(m_device, now, m_startX, m_startY));
                state = GESTURE_STATE_FINISHED;
            }
            return;
        }
        // Releasing the second touch reports count 2 and restarts the wait, so a third touch gets
        // the full double-tap time again.
        ++taps;
        QueueTap(taps, m_x, m_y, now);
        startTime = now;
        state = GESTURE_STATE_RUNNING;
        return;
    default:
        return;
    }
}

// The tap is held back until a second touch is ruled out. A near touch in time hands over to the
// double tap and no tap is sent from here; a far one sends the tap immediately.
void CGestureTap::UpdateSingle(int64_t now)
{
    if (now - startTime <= Gesture_Settings().doubleTapTime) {
        if (!ButtonDown()) {
            return;
        }
        if (TouchedAgainNearby()) {
            Gesture_Add(std::make_unique<CGestureDoubleTap>(m_device, now, m_x, m_y));
            state = GESTURE_STATE_FINISHED;
            return;
        }
    }
    QueueTap(1, m_x, m_y, now);
    state = GESTURE_STATE_FINISHED;
}
