// TrackKeyCurveRef: the curve a real, colour or audio-effect key follows: one of the curve table by index, or one of its own.
#pragma once

#include <cstdint>

#include "Files/Sequence/CSequenceBaseClass.h"

class CAnimCurve;

struct TrackKeyCurveRef {
    // 1 when the key holds a curve of its own that the curve table does not hold.
    int32_t embedded = 0;
    // Slot in the curve table; -1 for none.
    int32_t index = -1;
    CAnimCurve* curve = nullptr;
};
