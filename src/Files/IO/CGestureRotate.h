// CGestureRotate: two fingers turning about each other: rotate start, rotating with the angles in degrees, rotate end.
#pragma once

#include "Files/IO/CTwoFingerGesture.h"

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int32_t touchId1, int32_t touchId2);
    void Update(int64_t now) override;

    // Radians: the angle of the fingers' vector at the last event and the turn since the start.
    float lastAngle = 0.0f;
    float accumulatedAngle = 0.0f;

private:
    void Queue(int32_t eventKind, double relativeRadians, double absoluteRadians);
};
