// CSpriteFramesTrackKey: the image a sprite-frames keyframe shows.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();

    int32_t imageIndex = 0;
};
