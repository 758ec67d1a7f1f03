// CInstanceTrackKey: the object whose instance an instance keyframe makes.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CInstanceTrackKey : public CTrackKeyBase {
public:
    CInstanceTrackKey();

    int32_t objectIndex = -1;
};
