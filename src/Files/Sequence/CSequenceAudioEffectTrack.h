// CSequenceAudioEffectTrack: a parameter track of audio-effect values.
#pragma once

#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceAudioEffectTrack : public CSequenceKeyedTrack<CAudioEffectTrackKey> {
public:
    // Type audio effect, with a new empty store.
    CSequenceAudioEffectTrack();
};
