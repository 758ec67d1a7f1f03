// CSequenceTrackKey: the nested sequence a sequence keyframe plays.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CSequenceTrackKey : public CTrackKeyBase {
public:
    CSequenceTrackKey();

    int32_t sequence = -1;  // slot in the sequence table
};
