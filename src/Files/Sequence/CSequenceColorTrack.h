// CSequenceColorTrack: a parameter track of colours.
#pragma once

#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"
#include "Files/Sequence/CSequenceParameterTrack.h"

class CSequenceColorTrack final : public CSequenceKeyedTrack<CColorTrackKey, CSequenceParameterTrack> {
public:
    // Type colour, with a new empty store.
    CSequenceColorTrack();

    // The four channels packed into a colour word (the channel argument is not used).
    bool GetValue(int32_t channel, float head, float length, SequenceParameterValue* out) override;
    // The colour rule: constant keys give the channel's byte of their colour.
    void BuildChannelSamples(int32_t channel, float length) override;
};
