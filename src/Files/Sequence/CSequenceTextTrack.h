// CSequenceTextTrack: the track whose keyframes show texts.
#pragma once

#include "Files/Sequence/CTextTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceTextTrack : public CSequenceKeyedTrack<CTextTrackKey> {
public:
    // Type text, with a new empty store.
    CSequenceTextTrack();
};
