// CGestureDoubleTap: the second touch of a double tap: a double-tap event when it is released without moving.
#pragma once

#include "Files/IO/CGestureTap.h"

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y);
    void Update(int64_t now) override;
};
