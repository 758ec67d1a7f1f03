// CSequenceRealTrack: a parameter track of real values.
#pragma once

#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"
#include "Files/Sequence/CSequenceParameterTrack.h"

class CSequenceRealTrack final : public CSequenceKeyedTrack<CRealTrackKey, CSequenceParameterTrack> {
public:
    // Type real, with a new empty store.
    CSequenceRealTrack();

    // The one channel's value.
    bool GetValue(int32_t channel, float head, float length, SequenceParameterValue* out) override;
    // The value rule: constant keys hold over their span, curve keys lay their curve over it.
    void BuildChannelSamples(int32_t channel, float length) override;

    // The integral of the channel over [from, to] (the frames an image speed has moved through),
    // never below 0; false when the track is disabled, has no keyframes or the channel no samples.
    bool IntegrateChannel(int32_t channel, float from, float to, float length, float* out);
};
