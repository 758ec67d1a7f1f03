// CSequenceAudioEffectTrack: construction under its script class and the parameter rule of bus and effect values.
#include "Files/Sequence/CSequenceAudioEffectTrack.h"

#include <algorithm>
#include <cmath>

#include "Files/Sound/AudioBusStruct.h"
#include "Files/Sound/AudioEffectStruct.h"

namespace {

// Evaluates one audio parameter at a head position from the samples of its channel, falling back
// on the parameter's description for the default value and the whole-number rule. GetValue goes
// through EvaluateChannel, which refreshes the channel before it reads the samples. The
// description comes from the bus table or from the effect the track holds, so without an effect a
// non-bus track has none. The effect is a collected object that Mark keeps alive.
KVObjectBase* g_Prototype = nullptr;

// Parameter 0 of every table: switched, never interpolated.
constexpr int32_t kBypassChannel = 0;

}  // namespace

CSequenceAudioEffectTrack::CSequenceAudioEffectTrack()
    : CSequenceKeyedTrack<CAudioEffectTrackKey, CSequenceParameterTrack>(
          SEQUENCE_TRACK_AUDIO_EFFECT, &g_Prototype, "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype")
{
}

const AudioParamInfo* CSequenceAudioEffectTrack::ParamInfo(int32_t channel) const
{
    if (channel < 0) {
        return nullptr;
    }
    // The bus is tested before the effect because its table is fixed and needs no effect object.
    if (subType == SEQUENCE_PARAM_AUDIO_BUS) {
        return channel < AudioBusStruct::kParamCount ? &AudioBus_GetParamInfoTable()[channel] : nullptr;
    }
    if (effect == nullptr || channel >= effect->GetParamCount()) {
        return nullptr;
    }
    return &effect->GetParamInfoTable()[channel];
}

bool CSequenceAudioEffectTrack::EvaluateChannel(int32_t channel, float head, float length, float* out)
{
    if (out == nullptr || channel < 0) {
        return false;
    }
    // The samples are fetched only after the refresh, so that they match the current keyframes and
    // length.
    RefreshChannels(channel, length);
    const std::vector<CurveSample>* samples = ChannelSamples(channel);
    if (samples == nullptr || samples->empty()) {
        return false;
    }
    const CurveSample& last = samples->back();
    // Past the last sample its value holds, without interpolation or flooring.
    if (head > last.x) {
        *out = last.y;
        return true;
    }
    // A parameter without a description (no effect made yet, or beyond its table) starts from 0.
    const AudioParamInfo* info = ParamInfo(channel);
    const auto defaultValue = info != nullptr ? static_cast<float>(info->defaultValue) : 0.0f;
    const bool whole = info != nullptr && info->whole != 0;
    const bool beforeFirst = head < samples->front().x;
    // The lower limit of 0 keeps j a valid index even when the search gives a negative one.
    const int32_t j = std::max(FindSample(*samples, head), 0);
    const int32_t n = static_cast<int32_t>(samples->size());
    // The last sample has no right neighbour, so j + 1 must not be read. With a single sample, a
    // head before it gets the default without a ramp.
    if (interpolation == SEQUENCE_INTERPOLATION_NONE || j == n - 1) {
        *out = beforeFirst ? defaultValue : (*samples)[static_cast<size_t>(j)].y;
        return true;
    }
    CurveSample a = (*samples)[static_cast<size_t>(j)];
    CurveSample b = (*samples)[static_cast<size_t>(j) + 1];
    // The ramp starts at position 0 with the default. For a default of 0 and a first sample of 1
    // at position 10, a head at 5 gives 0.5.
    if (beforeFirst) {
        a = CurveSample{0.0f, defaultValue};
        b = samples->front();
    }
    // Before the first sample a.y is already the default, so the bypass switches from the default
    // to the first sample's value without passing through fractions.
    if (channel == kBypassChannel) {
        *out = a.y;
        return true;
    }
    const float d = b.x - a.x;
    if (!(d > 0.0f)) {
        // Two samples at one position (the head before a first sample at 0 or below): the left one.
        *out = a.y;
        return true;
    }
    const float t = (head - a.x) / d;
    // Between 1 at position 10 and 4 at position 20, a head at 12 gives t = 0.2 and 0.8 * 1 + 0.2
    // * 4 = 1.6, or 1 for a whole-number parameter.
    const float value = (1.0f - t) * a.y + t * b.y;
    *out = whole ? std::floor(value) : value;
    return true;
}

bool CSequenceAudioEffectTrack::GetValue(int32_t channel, float head, float length, SequenceParameterValue* out)
{
    float value = 0.0f;
    // On false, out is left untouched.
    if (IsSilent() || !EvaluateChannel(channel, head, length, &value)) {
        return false;
    }
    out->real = value;
    return true;
}

void CSequenceAudioEffectTrack::BuildChannelSamples(int32_t channel, float length)
{
    BuildValueRule(KeyStore(), channel, length);
}

bool CSequenceAudioEffectTrack::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CSequenceParameterTrack::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(effect);
    return true;
}
