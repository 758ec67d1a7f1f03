// CAudioTrackKey: the sound an audio keyframe plays, its emitter and playback mode.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CAudioTrackKey : public CTrackKeyBase {
public:
    CAudioTrackKey();

    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};
