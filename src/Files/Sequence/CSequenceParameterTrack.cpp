// CSequenceParameterTrack: building the per-channel sample lists from keyframes and curves, the rebuild rule and reading a channel at a head.
#include "Files/Sequence/CSequenceParameterTrack.h"

#include <algorithm>

#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

// A colour channel's byte of the colour word: channel 0 alpha (bits 24 to 31), 1 red, 2 green, 3 blue.
constexpr int32_t kColourChannelShift[SEQUENCE_COLOUR_CHANNELS] = {24, 0, 8, 16};
// Curve values of a colour channel run 0 to 255.
constexpr float kColourCurveScale = 1.0f / 255.0f;

// Compares stamps as signed numbers, so the 0xFFFFFFFF given for a track without a store counts as
// -1 and is older than 0 or any positive stamp.
bool Newer(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a) > static_cast<int32_t>(b);
}

// A key follows a curve when it has either a table index or a curve pointer; index -1 with a null
// pointer marks a constant key.
bool IsCurveKey(const TrackKeyCurveRef& curve)
{
    return curve.index != -1 || curve.curve != nullptr;
}

// The key of the channel, else the first key of the map in bucket order.
template <class Key>
Key* ChannelKey(const Keyframe<Key>* keyframe, int32_t channel)
{
    Key** own = keyframe->channels->Find(channel);
    if (own != nullptr && *own != nullptr) {
        return *own;
    }
    return keyframe->GetFirstChannel();
}

// Shifts the channel's byte down and scales it to 0 to 1: for colour 0xFF204080, channel 1 uses
// shift 0, giving 0x80, so 128 / 255 or about 0.502.
float ColourByte(uint32_t colour, int32_t channel)
{
    if (channel < 0 || channel >= SEQUENCE_COLOUR_CHANNELS) {
        return 0.0f;
    }
    return static_cast<float>((colour >> kColourChannelShift[channel]) & 0xFFu) / 255.0f;
}

}  // namespace

bool CSequenceParameterTrack::IsKeyframeStoreModifiedSince(uint32_t stamp)
{
    IKeyframeStore* store = GetKeyframeStore();
    return store != nullptr && store->IsModifiedSince(stamp);
}

uint32_t CSequenceParameterTrack::GetKeyframeStoreStamp()
{
    const IKeyframeStore* store = GetKeyframeStore();
    return store != nullptr ? store->modifiedStamp : 0xFFFFFFFFu;
}

// Appends without sorting, so callers must add samples in ascending x; FindSample's binary search
// depends on that order.
void CSequenceParameterTrack::AddChannelSample(int32_t channel, float x, float y)
{
    SUPPORT_ASSERT(channel >= 0);
    if (channel >= ChannelCount()) {
        m_channels.resize(static_cast<size_t>(channel) + 1);
    }
    m_channels[static_cast<size_t>(channel)].samples.push_back(CurveSample{x, y});
}

// Null means the channel was never built, while an empty list means it was built and its keyframes
// gave no samples.
const std::vector<CurveSample>* CSequenceParameterTrack::ChannelSamples(int32_t channel) const
{
    if (channel < 0 || channel >= ChannelCount() || !m_channels[static_cast<size_t>(channel)].built) {
        return nullptr;
    }
    return &m_channels[static_cast<size_t>(channel)].samples;
}

// The downcast rests on the type number alone, so a track carrying one of these three types must
// really derive from CSequenceParameterTrack.
CSequenceParameterTrack* CSequenceParameterTrack::FromTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr) {
        return nullptr;
    }
    switch (track->type) {
    case SEQUENCE_TRACK_REAL:
    case SEQUENCE_TRACK_COLOUR:
    case SEQUENCE_TRACK_AUDIO_EFFECT:
        return static_cast<CSequenceParameterTrack*>(track);
    default:
        return nullptr;
    }
}

// The value comes from the track at the end of the link chain, with that track's own store and
// sample lists; false when it is no parameter track.
bool CSequenceParameterTrack::EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float head, float length,
                                             SequenceParameterValue* out)
{
    CSequenceParameterTrack* last = FromTrack(track->ResolveTrack());
    return last != nullptr && last->GetValue(channel, head, length, out);
}

bool CSequenceParameterTrack::IsSilent()
{
    const IKeyframeStore* store = GetKeyframeStore();
    return HasTag(TRACK_TAG_DISABLE) || store == nullptr || store->GetCount() == 0;
}

// Marks the channel built before any sample arrives, so a rule that returns early still leaves a
// valid empty list. The channel must not be negative.
void CSequenceParameterTrack::ResetChannel(int32_t channel)
{
    if (channel >= ChannelCount()) {
        m_channels.resize(static_cast<size_t>(channel) + 1);
    }
    Channel& list = m_channels[static_cast<size_t>(channel)];
    list.samples.clear();
    list.built = true;
}

void CSequenceParameterTrack::RefreshChannels(int32_t channel, float length)
{
    // An empty list is rebuilt on every call, since emptiness alone forces the rebuild.
    bool rebuild = channel >= ChannelCount() || !m_channels[static_cast<size_t>(channel)].built ||
                   m_channels[static_cast<size_t>(channel)].samples.empty();
    const uint32_t counter = Sequence_GetChangeCounter();
    // The store is asked only once the global change counter has passed syncedStamp, which keeps
    // repeated reads between changes cheap.
    if (!rebuild && static_cast<int32_t>(syncedStamp) < static_cast<int32_t>(counter)) {
        rebuild = IsKeyframeStoreModifiedSince(modifiedStamp);
        syncedStamp = counter;
    }
    if (!rebuild) {
        return;
    }
    // Every built channel is rebuilt at once, so that all of them show one state of the keyframes.
    const int32_t last = std::max(ChannelCount() - 1, channel);
    // Channels below the requested one are built too: asking first for channel 3 builds 0 to 3.
    for (int32_t i = 0; i <= last; ++i) {
        BuildChannelSamples(i, length);
    }
    const uint32_t storeStamp = GetKeyframeStoreStamp();
    // The stamp only moves forward, so a track without a store does not pull it back to -1.
    if (Newer(storeStamp, modifiedStamp)) {
        modifiedStamp = storeStamp;
    }
}

// Gives the last sample at or before the head, or -1 before the first. With x values 0, 10, 10, 20
// and head 10, upper_bound stops at index 3 and the result is 2, the later of the equal pair.
int32_t CSequenceParameterTrack::FindSample(const std::vector<CurveSample>& samples, float head)
{
    const auto after = std::upper_bound(samples.begin(), samples.end(), head,
                                        [](float value, const CurveSample& sample) { return value < sample.x; });
    return static_cast<int32_t>(after - samples.begin()) - 1;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float head, float length, float* out)
{
    if (out == nullptr || channel < 0) {
        return false;
    }
    RefreshChannels(channel, length);
    // Indexing is in range because the build rules call ResetChannel, which grows the list; any
    // BuildChannelSamples override must do so as well.
    const std::vector<CurveSample>& samples = m_channels[static_cast<size_t>(channel)].samples;
    if (samples.empty()) {
        return false;
    }
    // Outside the sampled range the nearest end value holds, with no extrapolation.
    if (head < samples.front().x) {
        *out = samples.front().y;
        return true;
    }
    if (head > samples.back().x) {
        *out = samples.back().y;
        return true;
    }
    const int32_t j = std::max(FindSample(samples, head), 0);
    const CurveSample& a = samples[static_cast<size_t>(j)];
    // The last sample has no successor to blend with, so it returns its own value even when
    // interpolating.
    if (interpolation == SEQUENCE_INTERPOLATION_NONE || j == static_cast<int32_t>(samples.size()) - 1) {
        *out = a.y;
        return true;
    }
    const CurveSample& b = samples[static_cast<size_t>(j) + 1];
    const float d = b.x - a.x;
    // Samples (0, 0) and (10, 1) with head 2.5 give t = 0.25 and the value 0.25; the test on d
    // avoids dividing by zero.
    const float t = d > 0.0f ? (head - a.x) / d : 0.0f;
    *out = (1.0f - t) * a.y + t * b.y;
    return true;
}

template <class Key>
void CSequenceParameterTrack::AppendCurveKey(const Key* key, const KeyframeBase* keyframe, const KeyframeBase* next,
                                             int32_t channel, float length, float yScale)
{
    const float f = keyframe->frame;
    float reach = keyframe->length;
    // A stretched last key reaches to length + 1: with length 60 and frame 10 the span is 51.
    // Before a next key at frame 25 it would be 15; if the next key is not later, the keyframe's
    // own length stays.
    if (keyframe->stretch != 0 && next == nullptr) {
        if (length + 1.0f <= 0.0f) {
            return;
        }
        reach = (length + 1.0f) - f;
    } else if (keyframe->stretch != 0 && next->frame > f) {
        reach = next->frame - f;
    }
    // The curve spans whole frames; a span past the integers (a script's huge or NaN length or frame)
    // lays no curve at all.
    const int32_t whole = Real_ToInt32Truncated(reach);
    if (whole == INT32_TRUNCATION_INVALID) {
        return;
    }
    const auto span = static_cast<float>(whole);
    CAnimCurve* curve = key->curve.embedded != 0 ? key->curve.curve : AnimCurveTable_Get(key->curve.index);
    if (curve == nullptr) {
        DebugConsole->Output("Could not find anim curve.\n");
        return;
    }
    // A curve with fewer channels than asked for lends its last one, so a single-channel curve
    // drives all of them; a curve without channels gives -1 and adds nothing.
    const int32_t source = std::min(channel, static_cast<int32_t>(curve->channels.size()) - 1);
    if (source < 0) {
        return;
    }
    curve->AppendSamplesToTrack(this, source, channel, f, span, yScale);
}

// Lays samples in keyframe order. A constant key gives one sample at its start and, when it lasts
// longer than a frame, a second with the same value at its end, so interpolation stays flat
// between them.
template <class Key>
void CSequenceParameterTrack::BuildValueRule(CKeyFrameStore<Key>* store, int32_t channel, float length)
{
    ResetChannel(channel);
    if (store == nullptr) {
        return;
    }
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        const Keyframe<Key>* keyframe = store->At(i);
        const KeyframeBase* next = store->KeyframeAt(i + 1);
        Key** own = keyframe->channels->Find(channel);
        Key* key = own != nullptr ? *own : nullptr;
        if (key == nullptr) {
            // Another channel's key stands in only when it follows a curve.
            key = keyframe->GetFirstChannel();
            if (key == nullptr || !IsCurveKey(key->curve)) {
                continue;
            }
        }
        if (IsCurveKey(key->curve)) {
            AppendCurveKey(key, keyframe, next, channel, length, 1.0f);
            continue;
        }
        const float f = keyframe->frame;
        AddChannelSample(channel, f, key->value);
        if (keyframe->stretch == 0) {
            // Frame 5 with length 10 gives samples at 5 and 15.
            if (keyframe->length > 1.0f) {
                AddChannelSample(channel, f + keyframe->length, key->value);
            }
        } else if (next == nullptr) {
            if ((length + 1.0f) - f > 1.0f) {
                AddChannelSample(channel, length + 1.0f, key->value);
            }
        } else if (next->frame > f + 1.0f) {
            // This shares its x with the next constant key's first sample; FindSample picks the
            // later of the two, so the value steps at that frame instead of ramping.
            AddChannelSample(channel, next->frame, key->value);
        }
    }
}

// The template body lives in this source file, so each key class used elsewhere needs an explicit
// instantiation here to link.
template void CSequenceParameterTrack::BuildValueRule<CRealTrackKey>(CKeyFrameStore<CRealTrackKey>*, int32_t, float);
template void CSequenceParameterTrack::BuildValueRule<CAudioEffectTrackKey>(CKeyFrameStore<CAudioEffectTrackKey>*,
                                                                            int32_t, float);

// Works like the value rule, except that any first key may stand in for a missing channel,
// constant or not, and values are fractions of 255.
void CSequenceParameterTrack::BuildColourRule(CKeyFrameStore<CColorTrackKey>* store, int32_t channel, float length)
{
    ResetChannel(channel);
    if (store == nullptr) {
        return;
    }
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        const Keyframe<CColorTrackKey>* keyframe = store->At(i);
        const KeyframeBase* next = store->KeyframeAt(i + 1);
        // One key holding the whole colour serves all four channels.
        const CColorTrackKey* key = ChannelKey(keyframe, channel);
        if (key == nullptr) {
            continue;
        }
        if (IsCurveKey(key->curve)) {
            // The scale brings curve values from 0 to 255 down to the same 0 to 1 range that
            // constant keys give.
            AppendCurveKey(key, keyframe, next, channel, length, kColourCurveScale);
            continue;
        }
        const float f = keyframe->frame;
        const float value = ColourByte(key->colour, channel);
        AddChannelSample(channel, f, value);
        // The second sample lies one frame early: the colour ramps over the frame before the next key.
        if (keyframe->stretch == 0) {
            if (keyframe->length > 1.0f) {
                // Frame 5 with length 10 gives samples at 5 and 14.
                AddChannelSample(channel, f + keyframe->length - 1.0f, value);
            }
        } else if (next == nullptr) {
            if ((length + 1.0f) - f > 1.0f) {
                // No key follows to ramp towards, so the colour is held right up to length + 1.
                AddChannelSample(channel, length + 1.0f, value);
            }
        } else if (next->frame > f + 1.0f) {
            // With the next key at frame 20 the colour holds until 19 and blends between 19 and
            // 20.
            AddChannelSample(channel, next->frame - 1.0f, value);
        }
    }
}
