// CSequenceAudioTrack: the track whose keyframes play sounds.
#pragma once

#include "Files/Sequence/CAudioTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class AudioBusStruct;

class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {
public:
    // Type audio, with a new empty store.
    CSequenceAudioTrack();

    // Also queues the bus.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    // The bus its voices and audio effects play through: null until first needed, then kept.
    AudioBusStruct* bus = nullptr;
};
