// Tests of a source's gains and pitch factor: the distance models, the cone, minimum gain, Doppler,
// panning over stereo and 5.1, and sources placed where no number is.
#include "KvalTestSupport.h"

#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Asks a source for its gains directly through CalcParams, so most tests here need no mixed block.
// The listener they change belongs to the fixture's Context, so a value set in one row of a table
// stays for the next unless it is put back or overwritten.
class SpatialTest : public KvalMixFixture {
protected:
    // A relative source straight ahead at dist, reporting the whole gain (direct).
    ALsource Ahead(float dist, uint32_t model, float ref, float max, float rolloff = 1.0f)
    {
        ALsource source;
        source.Relative = true;
        source.Direct = true;
        // The listener looks along negative z, so a source ahead has a negative z and its distance
        // is dist.
        source.Location[2] = -dist;
        source.DistanceModel = model;
        source.ReferenceDistance = ref;
        source.MaxDistance = max;
        source.RolloffFactor = rolloff;
        return source;
    }
    SourceGains Calc(const ALsource& source, float gain = 1.0f, bool spatialise = true)
    {
        SourceGains out;
        source.CalcParams(*Context, Device, gain, &out, spatialise);
        return out;
    }
};

TEST_F(SpatialTest, EachDistanceModelAtZeroReferenceBetweenAndBeyondMax)
{
    // With reference 2, maximum 10 and rolloff 1, the inverse model at 5 gives 2 / (2 + 3) = 0.4.
    // The scaled models multiply that by the square root of (10 - 5) / (10 - 2) = 5/8, about 0.316
    // in all.
    const float inverse = 0.4f, scaled = float(std::sqrt(5.0 / 8.0)) * 0.4f;
    const struct {
        uint32_t Model;
        // Beyond the maximum the inverse model goes on falling, 2 / (2 + 18) = 0.1 at 20, while
        // its clamped form stops at distance 10 with 2 / (2 + 8) = 0.2. Linear at 0 gives 1 + 2/8
        // = 1.25. An unknown model, as in the last row, attenuates nothing.
        float At0, AtRef, At5, At20;
    } rows[] = {
        {AL_NONE, 1, 1, 1, 1},
        {AL_INVERSE_DISTANCE, 1, 1, inverse, 0.1f},
        {AL_INVERSE_DISTANCE_CLAMPED, 1, 1, inverse, 0.2f},
        {AL_LINEAR_DISTANCE, 1.25f, 1, 0.625f, 0},  // not limited above 1 below the reference
        {AL_LINEAR_DISTANCE_CLAMPED, 1, 1, 0.625f, 0},
        {AL_EXPONENT_DISTANCE, 1, 1, inverse, 0.1f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 1, 1, inverse, 0.2f},
        {AL_INVERSE_DISTANCE_SCALED, 1, 1, scaled, 0},  // fades to 0 at the maximum
        {AL_EXPONENT_DISTANCE_SCALED, 1, 1, scaled, 0},
        {0x1234, 1, 1, 1, 1},
    };
    for (const auto& row : rows) {
        const float dists[] = {0, 2, 5, 20};
        const float expected[] = {row.At0, row.AtRef, row.At5, row.At20};
        for (int i = 0; i < 4; ++i) {
            const SourceGains out = Calc(Ahead(dists[i], row.Model, 2, 10));
            EXPECT_NEAR(out.Gains[0], expected[i], 1e-6f) << std::hex << row.Model << std::dec << " at " << dists[i];
            // Exact equality holds because a direct source hands the same value to both channels,
            // with no panning in between.
            EXPECT_EQ(out.Gains[1], out.Gains[0]);
            EXPECT_EQ(out.DopplerFactor, 1.0f);
        }
    }
    // A reference beyond the maximum switches off every clamped and scaled model.
    for (uint32_t model : {AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE_CLAMPED,
                           AL_INVERSE_DISTANCE_SCALED, AL_EXPONENT_DISTANCE_SCALED}) {
        EXPECT_EQ(Calc(Ahead(5, model, 10, 2)).Gains[0], 1.0f) << std::hex << model;
    }
    // Linear beyond max with rolloff 2 would be -1; the minimum gain floor then decides.
    ALsource far = Ahead(20, AL_LINEAR_DISTANCE, 0, 10, 2);
    // The floor is a power of two, so it can be compared exactly after the multiplications.
    far.MinGain = 0.125f;
    EXPECT_EQ(Calc(far).Gains[0], 0.125f);
}

TEST_F(SpatialTest, MinimumGainFloorsAndMaximumGainIsNotApplied)
{
    ALsource source = Ahead(0, AL_NONE, 1, 10);
    // The maximum lies below the minimum on purpose: were it applied, neither result below could
    // come out. A gain of 0.8 gives 0.8 * 0.5 = 0.4, and 0.1 is raised to 0.3 first and then
    // halved to 0.15.
    source.MaxGain = 0.1f;
    source.MinGain = 0.3f;
    Context->Listener.Gain = 0.5f;
    EXPECT_EQ(Calc(source, 0.8f).Gains[0], 0.4f);
    EXPECT_EQ(Calc(source, 0.1f).Gains[0], 0.15f);  // the floor, then the listener gain
}

TEST_F(SpatialTest, ConeScalesBetweenItsAngles)
{
    const struct {
        float Direction[3];
        float Cone;
    } rows[] = {
        {{0, 0, 1}, 1.0f},       // facing the listener
        {{1, 0, 0}, 0.625f},     // 90 degrees: half way from 60 to 120
        {{0, 0, -1}, 0.25f},     // facing away
        {{0, 0, 0}, 0.625f},     // no direction counts as 90 degrees
    };
    for (const auto& row : rows) {
        ALsource source = Ahead(2, AL_NONE, 1, 10);
        std::copy(row.Direction, row.Direction + 3, source.Direction);
        // The cone angles are compared whole, not halved. At 90 degrees the gain is 1 + (90 - 60)
        // / (120 - 60) * (0.25 - 1) = 0.625; with halved limits of 30 and 60 the same source would
        // already get the outer gain of 0.25.
        source.ConeInnerAngle = 60;
        source.ConeOuterAngle = 120;
        source.ConeOuterGain = 0.25f;
        EXPECT_NEAR(Calc(source).Gains[0], row.Cone, 1e-6f) << row.Direction[0] << row.Direction[2];
    }
    ALsource wide = Ahead(2, AL_NONE, 1, 10);  // the default 360-degree cone passes everything
    EXPECT_EQ(Calc(wide).Gains[0], 1.0f);
}

TEST_F(SpatialTest, DopplerFollowsTheVelocitiesAlongTheLineAndClampsAtTheSpeedOfSound)
{
    const struct {
        bool Relative;
        float SourceVelocity;   // along z
        float ListenerVelocity; // along z
        float SourceFactor;
        // The source stands at z = -10, so a positive velocity brings it nearer. At a tenth of the
        // speed of sound that gives 343.3 / 308.97, about 1.111. A source at 1000 is held at
        // 342.3, which leaves a divisor of 1 and a pitch of 343.3.
        float Pitch;
    } rows[] = {
        {true, 0, 0, 1, 1.0f},
        {true, 34.33f, 0, 1, 343.3f / (343.3f - 34.33f)},  // approaching
        {true, -34.33f, 0, 1, 343.3f / (343.3f + 34.33f)}, // receding
        {true, 1000, 0, 1, 343.3f},                        // clamped to limit - 1
        {true, 34.33f, 0, 0, 1.0f},                        // no Doppler for this source
        {true, 0, -34.33f, 1, 1.0f},                       // a relative source ignores the listener's motion
        {false, 0, -34.33f, 1, (343.3f + 34.33f) / 343.3f},
    };
    for (const auto& row : rows) {
        ALsource source = Ahead(10, AL_NONE, 1, 100);
        source.Relative = row.Relative;
        source.Direct = false;
        source.Velocity[2] = row.SourceVelocity;
        source.SourceDopplerFactor = row.SourceFactor;
        // Written for each row, zero included, so that no row inherits the listener velocity of
        // the one before.
        Context->Listener.Velocity[2] = row.ListenerVelocity;
        // Floats near 343.3 lie about 3e-5 apart, so for the clamped row this tolerance amounts to
        // an exact match.
        EXPECT_NEAR(Calc(source).DopplerFactor, row.Pitch, 1e-5f) << row.SourceVelocity << " " << row.ListenerVelocity;
    }
}

// The circle has 512 steps, clockwise from the front, with 128 to a quadrant. Inside a quadrant
// the index follows the ratio of the two sides and not the true angle: front 3 and right 1 give
// 128 * 1 / 4 = 32, where the arc tangent would give about 26. Both sides zero give index 0.
TEST_F(SpatialTest, AngleIndexRows)
{
    const struct {
        float Front, Right;
        int32_t Index;
    } rows[] = {
        {1, 0, 0},     {0, 1, 128},  {-1, 0, 256},   {0, -1, 384}, {0, 0, 0},
        {1, 1, 64},    {-1, 1, 192}, {-1, -1, 320},  {1, -1, 448},
        {255, 1, 1},   // 0.5 rounds up
        {3, 1, 32},    {-0.0f, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Pan_AngleIndex(row.Front, row.Right), row.Index) << row.Front << "," << row.Right;
    }
}

TEST_F(SpatialTest, ASourceAtTheListenerSpreadsEvenlyButTheLowFrequencyChannelTakesTheWholeGain)
{
    for (uint32_t format : {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_51CHN32}) {
        UseFormat(format);
        ALsource source = Ahead(0, AL_INVERSE_DISTANCE_CLAMPED, 1, 10);
        source.Direct = false;
        const SourceGains out = Calc(source, 0.5f);
        // The divisor counts all channels, the low-frequency one too: 0.5 / sqrt(2) is about 0.354
        // on stereo and 0.5 / sqrt(6) about 0.204 on 5.1.
        const float spread = 0.5f / std::sqrt(float(Device->NumChan));
        // Gains are stored by position in the output frame, and ChannelOrder tells which speaker
        // stands at that position.
        for (uint32_t i = 0; i < Device->NumChan; ++i) {
            EXPECT_NEAR(out.Gains[i], Device->ChannelOrder[i] == LFE ? 0.5f : spread, 1e-7f) << format << " " << i;
        }
        const SourceGains flat = Calc(source, 0.5f, false);  // panning off: g everywhere
        for (uint32_t i = 0; i < Device->NumChan; ++i) {
            EXPECT_EQ(flat.Gains[i], 0.5f);
        }
    }
}

TEST_F(SpatialTest, NonFinitePlacesAreSilentWithAPlainPitch)
{
    const struct {
        // A lambda without captures converts to this function pointer. Each returns the first
        // element of a three-float array, and the test then spoils just that one element.
        float* (*Field)(ALsource&, ALlistener&);
        float Value;
    } rows[] = {
        {[](ALsource& s, ALlistener&) { return s.Location; }, std::nanf("")},
        {[](ALsource& s, ALlistener&) { return s.Velocity; }, kInf},
        {[](ALsource& s, ALlistener&) { return s.Direction; }, -kInf},
        {[](ALsource&, ALlistener& l) { return l.Position; }, kInf},
        {[](ALsource&, ALlistener& l) { return l.Velocity; }, std::nanf("")},
    };
    for (const auto& row : rows) {
        // At distance 3 with reference 1 a finite source would have an attenuation of 1/3, so the
        // zeros below come from the bad value and not from the distance.
        ALsource source = Ahead(3, AL_INVERSE_DISTANCE_CLAMPED, 1, 10);
        // A relative source ignores the listener's motion, so the listener rows need an absolute
        // one.
        source.Relative = false;
        source.Direct = false;
        // Two rows write into the shared listener. It is restored before the checks so that the
        // next row starts from finite values.
        ALlistener saved = Context->Listener;
        row.Field(source, Context->Listener)[0] = row.Value;
        const SourceGains out = Calc(source);
        Context->Listener = saved;
        for (float g : out.Gains) {
            EXPECT_EQ(g, 0.0f);
        }
        EXPECT_EQ(out.DopplerFactor, 1.0f);
    }
}

TEST_F(SpatialTest, ASourceToTheRightMixesThroughThePanTableOnStereoAnd51)
{
    // The last frame is only the interpolation's far end: four of the five are mixed.
    const std::vector<int16_t> samples = {8192, -16384, 4096, 32767, 0};
    const uint32_t frames = 4;
    for (uint32_t format : {AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_51CHN32}) {
        UseFormat(format);
        ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO16, samples.data(), samples.size() * 2));
        source->Direct = false;
        source->Relative = true;
        source->Location[0] = 2.0f;  // 90 degrees right, at the reference distance's double
        // The source is 2 away and the reference is 2, so the distance attenuation is 1 and the
        // pan gain and the target gain alone shape the result.
        source->ReferenceDistance = 2.0f;
        source->TargetGain = 0.5f;
        const uint32_t channels = Device->NumChan;
        std::vector<float> out(frames * channels);
        if (format == AL_FORMAT_STEREO16) {
            std::vector<int16_t> s16(out.size());
            Mixer_MixBlock(Device, s16.data(), frames, true);
            // Dividing by 32768 brings 16-bit output to the scale of the float formats, so one
            // expected value serves all three.
            std::transform(s16.begin(), s16.end(), out.begin(), [](int16_t v) { return float(v) / 32768.0f; });
        } else {
            out = MixFloat(frames);
        }
        for (size_t f = 0; f < frames; ++f) {
            for (uint32_t c = 0; c < channels; ++c) {
                const uint32_t type = Device->ChannelOrder[c];
                // Index 128 is straight right, and the table's second index is the speaker type,
                // not the position in the frame. The low-frequency channel bypasses the table with
                // 1. A sample of 8192 at full pan comes out as 0.5 * 8192 / 32768 = 0.125.
                const float pan = type == LFE ? 1.0f : Device->PanningTable[128][type];
                const float expected = 0.5f * pan * float(samples[f]) / 32768.0f;
                // Integer output may be off by one 16-bit step from rounding.
                EXPECT_NEAR(out[f * channels + c], expected, format == AL_FORMAT_STEREO16 ? 1.0f / 32768 : 1e-7f)
                    << format << " frame " << f << " channel " << c;
            }
        }
        // On stereo, straight right is the right speaker alone.
        if (channels == 2) {
            EXPECT_NEAR(out[0], 0.0f, 1e-6f);
            EXPECT_NE(out[1], 0.0f);
        }
        // Takes the source out of the mix, since otherwise it could sound together with the source
        // of the next format.
        source->State = AL_STOPPED;
        Context->ActiveSources.clear();
    }
}

}  // namespace
