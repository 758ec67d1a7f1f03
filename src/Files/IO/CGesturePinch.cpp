// The pinch gesture: the scale of the fingers' distance against the start and against the last event.
#include "Files/IO/CGesturePinch.h"

#include "Files/IO/CGestureTouch.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/Gestures.h"

namespace {

// The strings are matched to the fields of TwoFingerCentreKeys by position, so their order
// matters.
constexpr TwoFingerCentreKeys kMidpointKeys = {"midpointX",    "midpointY",    "rawmidpointX",
                                               "rawmidpointY", "guimidpointX", "guimidpointY"};

// Whether a finger's latest sample lies elsewhere than the one before it.
bool Moved(const CGestureTouch& touch)
{
    // Recent(1) asserts that a second sample exists; a finger with only one counts as not moved.
    if (touch.SampleCount() < 2) {
        return false;
    }
    const GestureSample& latest = touch.Recent(0);
    const GestureSample& previous = touch.Recent(1);
    return latest.x != previous.x || latest.y != previous.y;
}

}  // namespace

CGesturePinch::CGesturePinch(int64_t now, int32_t id1, int32_t id2) : CTwoFingerGesture(GESTURE_KIND_PINCH, now, id1, id2)
{
}

// Works on the stored positions, so TakePositions has to run first for the result to be current.
float CGesturePinch::FingerDistance() const
{
    return Gesture_InchLength(static_cast<float>(m_x2 - m_x1), static_cast<float>(m_y2 - m_y1));
}

void CGesturePinch::Queue(int32_t eventKind, double relative, double absolute)
{
    QueueEvent(eventKind, kMidpointKeys, "relativescale", relative, "absolutescale", absolute);
}

// The first update sends pinch start, later ones send in or out events as the distance changes,
// and losing a finger sends pinch end.
void CGesturePinch::Update(int64_t)
{
    CGestureTouch* first = nullptr;
    CGestureTouch* second = nullptr;
    const bool held = Held(&first, &second);
    if (state == GESTURE_STATE_STARTED) {
        // No start event has gone out yet, so the gesture ends without an end event either.
        if (!held) {
            state = GESTURE_STATE_FINISHED;
            return;
        }
        TakePositions(*first, *second);
        CollectAtCentre({GESTURE_EVENT_PINCH_IN, GESTURE_EVENT_PINCH_OUT, GESTURE_EVENT_PINCH_START, GESTURE_EVENT_PINCH_END});
        // Both distances begin equal, so the first scale event is relative to the start.
        startDistance = lastDistance = FingerDistance();
        Queue(GESTURE_EVENT_PINCH_START, 1.0, 1.0);
        state = GESTURE_STATE_RUNNING;
        return;
    }
    if (!held) {
        // The scale of the last event stands: nothing changed since.
        Queue(GESTURE_EVENT_PINCH_END, 1.0, startDistance > 0.0f ? lastDistance / startDistance : 1.0);
        state = GESTURE_STATE_FINISHED;
        return;
    }
    // Both fingers must be at rest to skip the frame; one moving finger is enough to change the
    // distance.
    if (!Moved(*first) && !Moved(*second)) {
        return;
    }
    TakePositions(*first, *second);
    const float distance = FingerDistance();
    if (lastDistance <= 0.0f) {
        return;
    }
    // Absolute compares with the start, relative with the last measured distance. From 2 inches at
    // the start, 2.5 last time and 3 now, absolute is 1.5 and relative 1.2, a pinch out. The
    // relative scales multiply up to the absolute one: 1.25 * 1.2 = 1.5.
    const double absolute = startDistance > 0.0f ? distance / startDistance : 1.0;
    const double relative = distance / lastDistance;
    lastDistance = distance;
    // A relative scale of exactly 1, as when both fingers move in parallel, sends no event.
    if (relative > 1.0) {
        Queue(GESTURE_EVENT_PINCH_OUT, relative, absolute);
    } else if (relative < 1.0) {
        Queue(GESTURE_EVENT_PINCH_IN, relative, absolute);
    }
}
