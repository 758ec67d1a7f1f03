// CGestureUnknown: a new touch not yet told apart: it becomes a tap on release or a drag on movement or time-out.
#pragma once

#include "Files/IO/CSingleFingerGesture.h"

class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t device, int64_t now, int32_t x, int32_t y);
    void Update(int64_t now) override;
};
