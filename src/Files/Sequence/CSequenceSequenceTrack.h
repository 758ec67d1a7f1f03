// CSequenceSequenceTrack: the track whose keyframes play nested sequences.
#pragma once

#include "Files/Sequence/CSequenceTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey> {
public:
    // Type sequence, with a new empty store.
    CSequenceSequenceTrack();
};
