// CSequenceBoolTrack: a track of flag values.
#pragma once

#include "Files/Sequence/CBoolTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey> {
public:
    // Type bool, with a new empty store.
    CSequenceBoolTrack();
};
