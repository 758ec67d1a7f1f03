// A source's gains per output channel and its Doppler pitch factor: listener frame, distance model,
// cone, minimum gain, Doppler shift and panning over the device's channels.
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <algorithm>
#include <cmath>

namespace {

// The angle conversion uses this single-precision pi, so cone edges land where the table says.
constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
// A full circle has to equal kPanningEntries, because the step is used directly as a row of
// PanningTable.
constexpr int32_t kQuarterSteps = 128;
constexpr int32_t kHalfSteps = 256;
constexpr int32_t kFullSteps = 512;
// The length of the Gains arrays; wider devices are cut to it.
constexpr int kMaxGains = 8;

struct Vec {
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
};

Vec Of(const float* v) { return {v[0], v[1], v[2]}; }
float Dot(Vec a, Vec b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// The order of the operands matters: at (0, 0, -1) crossed with up (0, 1, 0) gives right (1, 0,
// 0), and swapping them would mirror left and right.
Vec Cross(Vec a, Vec b) { return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X}; }
float Length(Vec v) { return std::sqrt(Dot(v, v)); }

// A zero vector stays zero rather than becoming NaN.
Vec Normalised(Vec v)
{
    const float length = Length(v);
    return length > 0.0f ? Vec{v.X / length, v.Y / length, v.Z / length} : v;
}

bool Finite(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The listener's right, up and ahead axes. Rotate negates the last part so that ahead is negative
// Z: for a listener facing (0, 0, -1), the offset (0, 0, -5) stays (0, 0, -5).
struct Frame {
    Vec R, V, N;
    Vec Rotate(Vec v) const { return {Dot(R, v), Dot(V, v), -Dot(N, v)}; }
};

float Power(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }

// With a reference of 1 and a rolloff of 1, a distance of 4 gives 1 / 4 = 0.25. A reference or
// divisor that is not positive means no attenuation.
float Inverse(float dist, float ref, float rolloff)
{
    const float d = (dist - ref) * rolloff + ref;
    return ref > 0.0f && d > 0.0f ? ref / d : 1.0f;
}

// With a reference of 1, a maximum of 11 and a rolloff of 1, a distance of 6 gives 1 - 5 / 10 =
// 0.5. Equal limits would divide by zero, so they give 1.
float Linear(float dist, float ref, float max, float rolloff)
{
    return max == ref ? 1.0f : 1.0f - (std::min(max, dist) - ref) * rolloff / (max - ref);
}

// Twice the reference distance with a rolloff of 2 gives 2 to the power -2, or 0.25.
float Exponent(float dist, float ref, float rolloff)
{
    return dist > 0.0f && ref > 0.0f ? Power(dist / ref, -rolloff) : 1.0f;
}

float Attenuation(const ALsource& s, float dist)
{
    const float ref = s.ReferenceDistance, max = s.MaxDistance, r = s.RolloffFactor;
    // With the reference beyond the maximum this clamp would always give the maximum, so the
    // clamped models test for that case and skip attenuation.
    const float c = std::min(max, std::max(ref, dist));
    const bool refBeyondMax = ref > max;
    switch (s.DistanceModel) {
    case AL_INVERSE_DISTANCE:
        return Inverse(dist, ref, r);
    case AL_INVERSE_DISTANCE_CLAMPED:
        return refBeyondMax ? 1.0f : Inverse(c, ref, r);
    case AL_LINEAR_DISTANCE:
        return Linear(dist, ref, max, r);
    case AL_LINEAR_DISTANCE_CLAMPED:
        return refBeyondMax ? 1.0f : Linear(c, ref, max, r);
    case AL_EXPONENT_DISTANCE:
        return Exponent(dist, ref, r);
    case AL_EXPONENT_DISTANCE_CLAMPED:
        return refBeyondMax ? 1.0f : Exponent(c, ref, r);
    case AL_INVERSE_DISTANCE_SCALED: {
        const float k = (c - ref) * r + ref;
        // Written as a negated test, so that a NaN also ends in a gain of 1.
        if (!(ref < max && ref > 0.0f && k > 0.0f)) {
            return 1.0f;
        }
        // The first factor is 1 at the reference distance and 0 at the maximum, which brings the
        // inverse curve down to silence there.
        return Power((max - c) / (max - ref), c / max) * (ref / k);
    }
    case AL_EXPONENT_DISTANCE_SCALED:
        if (!(ref < max && ref > 0.0f)) {
            return 1.0f;
        }
        return Power((max - c) / (max - ref), c / max) * Power(c / ref, -r);
    default:
        return 1.0f;
    }
}

float Cone(const ALsource& s, Vec toListener, Vec direction)
{
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN;
    // hence the clamp. With an inner angle of 60, an outer of 120 and an outer gain of 0, an angle
    // of 90 gives 0.5.
    const float theta = std::acos(std::clamp(Dot(toListener, direction), -1.0f, 1.0f)) * kDegreesPerRadian;
    const float inner = s.ConeInnerAngle, outer = s.ConeOuterAngle;
    if (theta >= inner && theta <= outer) {
        // Equal angles leave no slope: the edge belongs to the inside.
        return outer > inner ? 1.0f + (s.ConeOuterGain - 1.0f) * (theta - inner) / (outer - inner) : 1.0f;
    }
    return theta > outer ? s.ConeOuterGain : 1.0f;
}

// Velocities are measured along the line to the listener. With a speed of 343 and a factor of 1, a
// source approaching a still listener at 34.3 gives 343 / 308.7, a pitch of about 1.11.
float Doppler(const ALsource& s, const ALCcontext& context, Vec toListener, Vec sourceVelocity, Vec listenerVelocity)
{
    const float f = s.SourceDopplerFactor * context.GainParameters[0];
    // A zero factor switches the effect off and would otherwise divide by zero in the limit.
    if (f == 0.0f) {
        return 1.0f;
    }
    const float speed = context.SpeedOfSound * context.GainParameters[1];
    const float limit = speed / f;
    // A source velocity that reached the limit would make the divisor zero or negative, so it is
    // set one unit inside.
    auto clampVelocity = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
    const float vl = clampVelocity(Dot(toListener, listenerVelocity));
    const float vs = clampVelocity(Dot(toListener, sourceVelocity));
    return (speed - vl * f) / (speed - vs * f);
}

}  // namespace

// Uses the share of the right part in the sum instead of an arctangent. Front 1 and right 1 give
// 64; front -1 and right 1 give 256 - 64 = 192; front 1 and right -1 give 512 - 64 = 448.
int32_t Pan_AngleIndex(float front, float right)
{
    const float sum = std::fabs(front) + std::fabs(right);
    int32_t step = 0;
    if (sum != 0.0f) {
        step = int32_t(double(std::fabs(right) * float(kQuarterSteps) / sum) + 0.5);
    }
    if (front < 0.0f) {
        step = kHalfSteps - step;
    }
    if (right < 0.0f) {
        step = kFullSteps - step;
    }
    // A direction a hair left of ahead rounds to step 0 and is mirrored to 512, one past the
    // table; the remainder brings it back to 0.
    return step % kFullSteps;
}

void ALsource::CalcParams(const ALCcontext& context, const ALCdevice_struct* device, float gain, SourceGains* out,
                          bool spatialise) const
{
    *out = SourceGains();
    const ALlistener& listener = context.Listener;
    // Scripts place emitters and the listener anywhere: a non-finite one is silent, not NaN.
    if (!Finite(Location) || !Finite(Velocity) || !Finite(Direction) || !Finite(listener.Position) ||
        !Finite(listener.Velocity) || !Finite(listener.At) || !Finite(listener.Up)) {
        return;
    }
    Vec d = Of(Location), s = Of(Velocity), w = Of(Direction), lv;
    // A relative source already has its vectors in the listener's frame, so nothing is rotated and
    // the listener's velocity stays zero.
    if (!Relative) {
        Frame frame;
        frame.N = Normalised(Of(listener.At));
        frame.V = Normalised(Of(listener.Up));
        frame.R = Normalised(Cross(frame.N, frame.V));
        const Vec p = Of(Location);
        d = frame.Rotate({p.X - listener.Position[0], p.Y - listener.Position[1], p.Z - listener.Position[2]});
        s = frame.Rotate(s);
        w = frame.Rotate(w);
        lv = frame.Rotate(Of(listener.Velocity));
    }
    const float dist = Length(d);
    const Vec toListener = Normalised({-d.X, -d.Y, -d.Z});
    w = Normalised(w);
    const float a = Attenuation(*this, dist);
    // The minimum gain is a floor under distance, requested gain and cone together. The listener's
    // gain is applied after it, so a muted listener still silences the source.
    const float g = std::max(MinGain, a * gain * Cone(*this, toListener, w)) * listener.Gain;
    const int channels = std::min<int>(int(device->NumChan), kMaxGains);
    // A direct source gets the same gain on each channel, and its Doppler factor stays at 1.
    if (Direct) {
        std::fill(out->Gains, out->Gains + channels, g);
        return;
    }
    out->DopplerFactor = Doppler(*this, context, toListener, s, lv);
    // Dividing by at least the reference distance keeps the flat length within 1, and makes it
    // shrink as a source comes closer than that.
    const float m = std::max(ReferenceDistance, dist);
    float x = d.X, z = d.Z;
    if (m > 0.0f) {
        x /= m;
        z /= m;
    }
    // Ahead is negative Z in this frame, so the sign is turned for the front argument.
    const int32_t index = Pan_AngleIndex(-z, x);
    const float length = std::sqrt(x * x + z * z);
    // The part of the gain that has no direction, spread with equal power. On stereo, a source at
    // the listener has length 0 and gets about 0.707 per channel; at half the reference distance
    // to the side, the share is about 0.354. Height is not in the length, so a source overhead is
    // spread in the same way.
    const float ambient = (1.0f / std::sqrt(float(channels))) * (1.0f - length);
    for (int i = 0; i < channels; ++i) {
        // The gains are in frame order but the table's columns are positions, so the channel is
        // translated first.
        const uint32_t type = device->ChannelOrder[i];
        out->Gains[i] = type == LFE || !spatialise ? g : (length * device->PanningTable[index][type] + ambient) * g;
    }
}
