// CGestureTap: a released touch: tap events, counted while further touches follow close in time and place.
#pragma once

#include "Files/IO/CSingleFingerGesture.h"

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY);
    void Update(int64_t now) override;

    int32_t taps = 0;

protected:
    CGestureTap(int32_t kind, int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY);
    // Queues a tap event with its "tapcount" at a position.
    void QueueTap(int32_t count, int32_t x, int32_t y, int64_t now);

private:
    void UpdateCounting(int64_t now);
    void UpdateSingle(int64_t now);
    // Another touch came soon enough: down within the double-tap distance of the start.
    bool TouchedAgainNearby() const;
};
