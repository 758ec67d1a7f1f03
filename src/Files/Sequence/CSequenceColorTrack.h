// CSequenceColorTrack: a parameter track of colours.
#pragma once

#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceColorTrack : public CSequenceKeyedTrack<CColorTrackKey> {
public:
    // Type colour, with a new empty store.
    CSequenceColorTrack();
};
