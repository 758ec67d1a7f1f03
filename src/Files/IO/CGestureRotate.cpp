// The rotate gesture: each change of the fingers' angle is added to the turn since the start.
#include "Files/IO/CGestureRotate.h"

#include "Files/IO/CGestureTouch.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/Gestures.h"

namespace {

constexpr TwoFingerCentreKeys kPivotKeys = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};
// The maps give angles in degrees.
constexpr double kDegreesPerRadian = 57.295776;

}  // namespace

CGestureRotate::CGestureRotate(int64_t now, int32_t id1, int32_t id2)
    : CTwoFingerGesture(GESTURE_KIND_ROTATE, now, id1, id2)
{
}

// Angles stay in radians inside the gesture and become degrees only here, so callers must pass
// radians: 0.5 goes out as about 28.65.
void CGestureRotate::Queue(int32_t eventKind, double relativeRadians, double absoluteRadians)
{
    QueueEvent(eventKind, kPivotKeys, "relativeangle", relativeRadians * kDegreesPerRadian, "absoluteangle",
               absoluteRadians * kDegreesPerRadian);
}

void CGestureRotate::Update(int64_t)
{
    CGestureTouch* first = nullptr;
    CGestureTouch* second = nullptr;
    const bool held = Held(&first, &second);
    if (state == GESTURE_STATE_STARTED) {
        if (!held) {
            state = GESTURE_STATE_FINISHED;
            return;
        }
        TakePositions(*first, *second);
        CollectAtCentre({GESTURE_EVENT_ROTATING, GESTURE_EVENT_ROTATE_START, GESTURE_EVENT_ROTATE_END});
        FingerAngle(&lastAngle);
        Queue(GESTURE_EVENT_ROTATE_START, 0.0, 0.0);
        state = GESTURE_STATE_RUNNING;
        return;
    }
    if (!held) {
        // Nothing has turned since the last event, so the relative angle is 0 and the total stands
        // as last reported.
        Queue(GESTURE_EVENT_ROTATE_END, 0.0, accumulatedAngle);
        state = GESTURE_STATE_FINISHED;
        return;
    }
    TakePositions(*first, *second);
    float angle = 0.0f;
    // lastAngle is kept when there is no usable or no new angle, so the next change is measured
    // from the last angle that was reported.
    if (!FingerAngle(&angle) || angle == lastAngle) {
        return;
    }
    // The difference is wrapped, but the sum is not, so the total can pass a full turn: three
    // wrapped steps of 2.5 radians add up to 7.5, sent as about 429.7 degrees. Subtracting the
    // start angle from the current one would lose the completed turns.
    const float delta = Gesture_WrapAngle(angle - lastAngle);
    accumulatedAngle += delta;
    lastAngle = angle;
    Queue(GESTURE_EVENT_ROTATING, delta, accumulatedAngle);
}
