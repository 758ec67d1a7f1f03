// CColorTrackKey: a colour parameter's value at a keyframe (alpha in the top byte, red in the low one), or the curve it follows.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"
#include "Files/Sequence/TrackKeyCurveRef.h"

class CColorTrackKey : public CTrackKeyBase {
public:
    CColorTrackKey();

    // The base mark, then (when newly marked) the key's own curve.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    uint32_t colour = 0xFFFFFFFFu;
    TrackKeyCurveRef curve;
};
