// CSequenceColorTrack: construction under its script class, its packed colour and sample lists.
#include "Files/Sequence/CSequenceColorTrack.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

// A channel fraction as a byte: truncated, at most 255; curves that overshoot below 0 give 0.
uint32_t ColourByte(float component)
{
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

CSequenceColorTrack::CSequenceColorTrack()
    : CSequenceKeyedTrack<CColorTrackKey, CSequenceParameterTrack>(SEQUENCE_TRACK_COLOUR, &g_Prototype, "SequenceColourTrack",
                                                                  "SequenceColourPrototype")
{
}

bool CSequenceColorTrack::GetValue(int32_t, float head, float length, SequenceParameterValue* out)
{
    if (IsSilent()) {
        return false;
    }
    float components[SEQUENCE_COLOUR_CHANNELS];
    for (int32_t c = 0; c < SEQUENCE_COLOUR_CHANNELS; ++c) {
        if (!EvaluateChannel(c, head, length, &components[c])) {
            return false;
        }
    }
    // Channel 0 is alpha, then red, green and blue.
    out->colour = ColourByte(components[0]) << 24 | ColourByte(components[3]) << 16 | ColourByte(components[2]) << 8 |
                  ColourByte(components[1]);
    return true;
}

void CSequenceColorTrack::BuildChannelSamples(int32_t channel, float length)
{
    BuildColourRule(KeyStore(), channel, length);
}
