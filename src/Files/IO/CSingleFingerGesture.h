// CSingleFingerGesture: the base of the one-finger gestures: one device's current, previous and start positions and its frame movement.
#pragma once

#include "Files/IO/CGesture.h"

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t kind, int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY);

    bool OwnsTouch(int32_t device) const override { return device == m_device; }
    bool UsesSecondTouch(int32_t) const override { return false; }
    int32_t GetFingerCount() const override { return 1; }

    // While the device's button 1 is down: the position moves on, with the frame's movement, the
    // speed against the last update and the view found at the first tracked position.
    virtual void TrackTouch(int64_t now);
    // The event's map (20 keys) for a position and the position before it.
    virtual int32_t FireEvent(int32_t x, int32_t y, int32_t previousX, int32_t previousY, int64_t now);

    int32_t Device() const { return m_device; }

protected:
    bool ButtonDown() const;
    // Not longer than the drag time since the start, and this frame's movement within the drag distance.
    bool HeldStill(int64_t now) const;
    float InchDistanceFromStart() const;
    // Queues event kind at a position with the map of FireEvent (returned, for a key of the event's
    // own); the instances are those under the position unless the gesture's own list is given.
    int32_t Queue(int32_t kind, int32_t x, int32_t y, int32_t previousX, int32_t previousY, int64_t now,
                  const std::vector<int32_t>* instances = nullptr);
    int32_t QueueAtCurrent(int32_t kind, int64_t now) { return Queue(kind, m_x, m_y, m_previousX, m_previousY, now); }

    int32_t m_device;
    int32_t m_view = -1;
    int32_t m_x;
    int32_t m_y;
    int32_t m_previousX;
    int32_t m_previousY;
    int32_t m_startX;
    int32_t m_startY;
    int32_t m_dx = 0;
    int32_t m_dy = 0;
    float m_flickSpeedNow = 0.0f;
    // The frame movement in whole pixels per second, which the release speed of a drag is taken from.
    int32_t m_pixelSpeedX = 0;
    int32_t m_pixelSpeedY = 0;
};
