// CTwoFingerGesture: the base of pinch and rotate: two touch records by id, their centre and the 23-key event map.
#pragma once

#include "Files/IO/CGesture.h"

#include <initializer_list>

class CGestureTouch;

// The keys of the centre in the event maps: "midpoint..." for a pinch, "pivot..." for a rotate.
struct TwoFingerCentreKeys {
    const char* x;
    const char* y;
    const char* rawX;
    const char* rawY;
    const char* guiX;
    const char* guiY;
};

class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t kind, int64_t now, int32_t touchId1, int32_t touchId2);

    bool OwnsTouch(int32_t device) const override;
    bool UsesSecondTouch(int32_t touchId) const override { return touchId == touchId1 || touchId == touchId2; }
    int32_t GetFingerCount() const override { return 2; }

    int32_t touchId1;
    int32_t touchId2;
    // The midpoint of the two fingers in window pixels.
    float centreX = 0.0f;
    float centreY = 0.0f;
    int32_t view = -1;

protected:
    // Both records while both exist and neither finger has lifted.
    bool Held(CGestureTouch** first, CGestureTouch** second) const;
    // Takes the fingers' devices, latest positions and their midpoint.
    void TakePositions(const CGestureTouch& first, const CGestureTouch& second);
    // Collects the gesture's instances once at the centre for the kinds, in order, then takes the view
    // under the centre.
    void CollectAtCentre(std::initializer_list<int32_t> kinds);
    // Queues an event for the gesture's instances: the positions of both fingers, the centre under
    // its keys and the two values.
    void QueueEvent(int32_t eventKind, const TwoFingerCentreKeys& centre, const char* relativeKey, double relative,
                    const char* absoluteKey, double absolute);
    // The angle of the vector from the first finger to the second; false when they coincide.
    bool FingerAngle(float* angle) const;

    // Kept from the last update for the end event, whose records may be gone.
    int32_t m_device1 = -1;
    int32_t m_device2 = -1;
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
};
