// CGesturePinch: two fingers moving along their common line: pinch start, pinch in and out with their scales, pinch end.
#pragma once

#include "Files/IO/CTwoFingerGesture.h"

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int32_t touchId1, int32_t touchId2);
    void Update(int64_t now) override;

    // Inches between the fingers at the start and at the last scale event.
    float startDistance = 0.0f;
    float lastDistance = 0.0f;

private:
    float FingerDistance() const;
    void Queue(int32_t eventKind, double relative, double absolute);
};
