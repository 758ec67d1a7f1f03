// CSequenceAudioTrack: the track whose keyframes play sounds.
#pragma once

#include "Files/Sequence/CAudioTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {
public:
    // Type audio, with a new empty store.
    CSequenceAudioTrack();
};
