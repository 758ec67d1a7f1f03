// CSequenceStringTrack: a track of text values.
#pragma once

#include "Files/Sequence/CStringTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey> {
public:
    // Type string, with a new empty store.
    CSequenceStringTrack();
};
