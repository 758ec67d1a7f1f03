// CGesture: the base of every recognised gesture: its id, kind, state, times and the instances that receive its instance events.
#pragma once

#include <cstdint>
#include <vector>

// Gesture kinds.
enum GestureKind : int32_t {
    GESTURE_KIND_UNKNOWN = 0,
    GESTURE_KIND_TAP = 1,
    GESTURE_KIND_DOUBLE_TAP = 2,
    GESTURE_KIND_DRAG = 3,
    GESTURE_KIND_PINCH = 4,
    GESTURE_KIND_ROTATE = 5,
};

// Gesture states: just started, the two running states, finished (removed in the frame it finishes).
constexpr int32_t GESTURE_STATE_STARTED = 0;
constexpr int32_t GESTURE_STATE_RUNNING = 1;
constexpr int32_t GESTURE_STATE_SECOND_TOUCH = 2;
constexpr int32_t GESTURE_STATE_FINISHED = -1;

class CGesture {
public:
    CGesture(int32_t kind, int64_t now);
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;
    virtual ~CGesture() = default;

    // One frame of the gesture's machine.
    virtual void Update(int64_t now) = 0;
    // Whether the gesture follows the contact of this device.
    virtual bool OwnsTouch(int32_t device) const = 0;
    // Whether the gesture is made of the touch record with this id (two-finger gestures only).
    virtual bool UsesSecondTouch(int32_t touchId) const = 0;
    virtual int32_t GetFingerCount() const = 0;

    bool Finished() const { return state == GESTURE_STATE_FINISHED; }

    int32_t id;
    int32_t kind;
    // The instances that receive the instance events of a gesture that collects them once.
    std::vector<int32_t> instanceIds;
    int32_t state = GESTURE_STATE_STARTED;
    int64_t startTime;
    int64_t lastTime;
};
