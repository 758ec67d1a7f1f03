// CSequenceInstanceTrack: the track whose keyframes make instances of objects.
#pragma once

#include "Files/Sequence/CInstanceTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey> {
public:
    // Type instance, with a new empty store.
    CSequenceInstanceTrack();
};
