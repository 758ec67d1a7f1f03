// CGestureDrag: a moving or held touch: drag start, dragging while it moves, drag end and a flick when released fast.
#pragma once

#include "Files/IO/CSingleFingerGesture.h"

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t device, int64_t now, int32_t startX, int32_t startY);
    void Update(int64_t now) override;
};
