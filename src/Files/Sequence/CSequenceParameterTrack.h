// CSequenceParameterTrack: the common part of the real, colour and audio-effect tracks: per-channel sample lists built from the keyframes and read at a head.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/KeyframeStore.h"

class CColorTrackKey;

// Interpolation between samples.
constexpr int32_t SEQUENCE_INTERPOLATION_NONE = 0;    // each sample holds until the next
constexpr int32_t SEQUENCE_INTERPOLATION_LINEAR = 1;

// The four channels of a colour track (alpha, red, green, blue).
constexpr int32_t SEQUENCE_COLOUR_CHANNELS = 4;

// What a parameter track gives at a head: a real value, or a colour word (0xAABBGGRR) of a colour track.
union SequenceParameterValue {
    float real;
    uint32_t colour;
};

class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    using CSequenceBaseTrack::CSequenceBaseTrack;

    // The channel's value at the head: the lists rebuilt when stale, then the last sample at or before
    // the head (the ends held), interpolated towards the next when linear. False without out or samples.
    virtual bool EvaluateChannel(int32_t channel, float head, float length, float* out);
    // The value of the channel (a colour track packs its four): false, out unchanged, when the track
    // is disabled, has no keyframes or a channel gives nothing.
    virtual bool GetValue(int32_t channel, float head, float length, SequenceParameterValue* out) = 0;
    // Rebuilds one channel's list from the keyframes.
    virtual void BuildChannelSamples(int32_t channel, float length) = 0;

    // The store's change question; false without a store.
    bool IsKeyframeStoreModifiedSince(uint32_t stamp);
    // The store's modified stamp; 0xFFFFFFFF without a store.
    uint32_t GetKeyframeStoreStamp();
    // Appends a sample to a channel's list (the list made when missing).
    void AddChannelSample(int32_t channel, float x, float y);
    // A channel's list; null for a channel not built.
    const std::vector<CurveSample>* ChannelSamples(int32_t channel) const;
    int32_t ChannelCount() const { return static_cast<int32_t>(m_channels.size()); }

    // The parameter track a track is (real, colour or audio effect); null for any other.
    static CSequenceParameterTrack* FromTrack(CSequenceBaseTrack* track);
    // The value of the last track of the track's link chain; false when that is no parameter track.
    static bool EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float head, float length,
                               SequenceParameterValue* out);

    int32_t interpolation = SEQUENCE_INTERPOLATION_NONE;

protected:
    // Steps 2 and 3 of every evaluation: the lists rebuilt when the channel is missing or empty, or
    // (once per change of the counter) when the store changed after the track's stamp.
    void RefreshChannels(int32_t channel, float length);
    // Disabled, or no keyframes to read.
    bool IsSilent();
    // The index of the last sample at or below the head (-1 when every sample lies after it).
    static int32_t FindSample(const std::vector<CurveSample>& samples, float head);

    // The value rule of real and audio-effect tracks over a store of such keys.
    template <class Key>
    void BuildValueRule(CKeyFrameStore<Key>* store, int32_t channel, float length);
    // The colour rule: constant keys give the channel's byte of the colour word.
    void BuildColourRule(CKeyFrameStore<CColorTrackKey>* store, int32_t channel, float length);

private:
    struct Channel {
        bool built = false;
        std::vector<CurveSample> samples;
    };

    // The channel's list emptied and marked built (channels added up to it).
    void ResetChannel(int32_t channel);
    template <class Key>
    void AppendCurveKey(const Key* key, const KeyframeBase* keyframe, const KeyframeBase* next, int32_t channel,
                        float length, float yScale);

    std::vector<Channel> m_channels;
};
