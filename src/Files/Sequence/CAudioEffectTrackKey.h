// CAudioEffectTrackKey: an audio-effect parameter's value at a keyframe, or the curve it follows.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"
#include "Files/Sequence/TrackKeyCurveRef.h"

class CAudioEffectTrackKey : public CTrackKeyBase {
public:
    CAudioEffectTrackKey();

    // The base mark, then (when newly marked) the key's own curve.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    float value = 0.0f;
    TrackKeyCurveRef curve;
};
