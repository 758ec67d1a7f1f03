// CSequenceRealTrack: a parameter track of real values.
#pragma once

#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceRealTrack : public CSequenceKeyedTrack<CRealTrackKey> {
public:
    // Type real, with a new empty store.
    CSequenceRealTrack();
};
