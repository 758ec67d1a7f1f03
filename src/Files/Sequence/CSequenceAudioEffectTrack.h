// CSequenceAudioEffectTrack: a parameter track of audio-effect values.
#pragma once

#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"
#include "Files/Sequence/CSequenceParameterTrack.h"
#include "Files/Sequence/SequenceParameters.h"

class AudioEffectStruct;
struct AudioParamInfo;

// The subType of the track that steers a bus rather than one of its effects.
constexpr int32_t SEQUENCE_AUDIO_EFFECT_BUS = 34;

class CSequenceAudioEffectTrack final : public CSequenceKeyedTrack<CAudioEffectTrackKey, CSequenceParameterTrack> {
public:
    // Type audio effect, with a new empty store.
    CSequenceAudioEffectTrack();

    // The parameter's own rule: before the first sample the parameter's default (ramping from it when
    // linear), the bypass channel never interpolated, whole-number parameters floored.
    bool EvaluateChannel(int32_t channel, float head, float length, float* out) override;
    // The one channel's value.
    bool GetValue(int32_t channel, float head, float length, SequenceParameterValue* out) override;
    void BuildChannelSamples(int32_t channel, float length) override;

    // Also queues the effect.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    // The description of a parameter: the bus's table for the bus track, else the effect's; null when
    // the track has no effect yet or the parameter lies outside the table.
    const AudioParamInfo* ParamInfo(int32_t channel) const;

    // The effect the track steers (made by the audio tracks before the first evaluation).
    AudioEffectStruct* effect = nullptr;
};
