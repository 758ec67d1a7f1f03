// CBoolTrackKey: a flag parameter's value at a keyframe.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CBoolTrackKey : public CTrackKeyBase {
public:
    CBoolTrackKey();

    int32_t value = 0;
};
