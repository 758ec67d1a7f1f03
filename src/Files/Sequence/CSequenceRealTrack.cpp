// CSequenceRealTrack: construction under its script class, its value, sample lists and the integral of a channel.
#include "Files/Sequence/CSequenceRealTrack.h"

#include <algorithm>

namespace {

// Values and integrals both come from the per-channel sample lists of the parameter track, which
// BuildChannelSamples fills from the key store. GetValue reads one point through EvaluateChannel,
// while IntegrateChannel refreshes the lists itself and sums the area under them.
KVObjectBase* g_Prototype = nullptr;

// The area under the samples between x = a and x = b (a <= b), holding the end values outside them.
double Integrate(const std::vector<CurveSample>& samples, bool linear, float a, float b)
{
    // The list must not be empty, since front and back are read at once. Linear samples (0, 2) and
    // (10, 4) over -5 to 15 give 10 before, 20 after and 30 between, so 60; held samples give 20
    // between, so 50.
    double area = 0.0;
    const float first = samples.front().x;
    const float last = samples.back().x;
    if (a < first) {
        area += static_cast<double>(std::min(b, first) - a) * samples.front().y;
    }
    if (b > last) {
        area += static_cast<double>(b - std::max(a, last)) * samples.back().y;
    }
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        const CurveSample& s0 = samples[i];
        const CurveSample& s1 = samples[i + 1];
        const float lo = std::max(a, s0.x);
        const float hi = std::min(b, s1.x);
        // Skips pairs outside the range and pairs sharing one x, so the slope below never divides
        // by zero.
        if (!(hi > lo)) {
            continue;
        }
        if (!linear || !(s1.x > s0.x)) {
            area += static_cast<double>(hi - lo) * s0.y;
            continue;
        }
        // Trapezoid between the interpolated values at lo and hi.
        const double slope = static_cast<double>(s1.y - s0.y) / static_cast<double>(s1.x - s0.x);
        const double ylo = s0.y + slope * static_cast<double>(lo - s0.x);
        const double yhi = s0.y + slope * static_cast<double>(hi - s0.x);
        area += static_cast<double>(hi - lo) * (ylo + yhi) * 0.5;
    }
    return area;
}

}  // namespace

CSequenceRealTrack::CSequenceRealTrack()
    : CSequenceKeyedTrack<CRealTrackKey, CSequenceParameterTrack>(SEQUENCE_TRACK_REAL, &g_Prototype, "SequenceRealTrack",
                                                                 "SequenceRealTrackPrototype")
{
}

bool CSequenceRealTrack::GetValue(int32_t channel, float head, float length, SequenceParameterValue* out)
{
    float value = 0.0f;
    // The value lands in a local first, so out stays untouched on failure.
    if (IsSilent() || !EvaluateChannel(channel, head, length, &value)) {
        return false;
    }
    out->real = value;
    return true;
}

void CSequenceRealTrack::BuildChannelSamples(int32_t channel, float length)
{
    BuildValueRule(KeyStore(), channel, length);
}

bool CSequenceRealTrack::IntegrateChannel(int32_t channel, float from, float to, float length, float* out)
{
    if (IsSilent() || channel < 0) {
        return false;
    }
    // Refreshing may rebuild or add lists, so the pointer to the samples is taken after it.
    RefreshChannels(channel, length);
    const std::vector<CurveSample>* samples = ChannelSamples(channel);
    if (samples == nullptr || samples->empty()) {
        return false;
    }
    // An empty or reversed range succeeds with 0, and Integrate relies on from lying before to.
    if (!(to - from > 0.0f)) {
        *out = 0.0f;
        return true;
    }
    if (samples->size() == 1) {
        *out = (to - from) * samples->front().y;
        return true;
    }
    const double area = Integrate(*samples, interpolation == SEQUENCE_INTERPOLATION_LINEAR, from, to);
    *out = static_cast<float>(std::max(area, 0.0));
    return true;
}
