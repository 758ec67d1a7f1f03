// Tests of the level effects: gain and the bus gain stage, bitcrusher, compressor and tremolo with its
// LFOs, driven block by block at 48 and 44.1 kHz, against closed forms computed here.
#include "EffectTestSupport.h"

#include "KVAL/src/Effects/BitcrusherEffect.h"
#include "KVAL/src/Effects/CompressorEffect.h"
#include "KVAL/src/Effects/GainEffect.h"
#include "KVAL/src/Effects/Lfo.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"
#include "KVAL/src/Effects/TremoloEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// NaN compares unequal to everything, itself included, so the tests check that a setter ignored it
// by reading back the earlier or default value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kA = OnePoleSmoother::kPole;

TEST(GainEffect, SmoothsTowardItsGainFromTheDefault)
{
    GainEffect gain(TestParams{{0.0, 2.0}}.View());
    EXPECT_EQ(gain.GetGain(), 2.0);
    // A negative gain is clamped to 0. The NaN sent next must leave that 0 in place, so an update
    // keeps the current value and does not return to the default.
    gain.UpdateParams(GainEffect::kParamGain, -4.0);
    EXPECT_EQ(gain.GetGain(), 0.0);
    gain.UpdateParams(GainEffect::kParamGain, kNaN);
    EXPECT_EQ(gain.GetGain(), 0.0);
    // A constructor has no earlier value to keep, so a NaN gain falls back to the default, just as
    // an empty parameter list does.
    EXPECT_EQ(GainEffect(TestParams{{0.0, kNaN}}.View()).GetGain(), GainEffect::kDefaultGain);
    EXPECT_EQ(GainEffect(EffectParams()).GetGain(), GainEffect::kDefaultGain);
}

TEST(GainEffect, ABusGainAppliesFromTheNextBlockWithoutGlide)
{
    // A default stage starts at gain 1, so the first block must come out bit for bit as it went
    // in.
    GainEffect stage;
    EXPECT_EQ(stage.GetGain(), 1.0);
    std::vector<float> block = Signal_Sine(480, 6, 100.0, 44100, 0.3);
    const std::vector<float> in = block;
    stage.Process(block.data(), 6, 480);
    EXPECT_EQ(block, in);
    stage.SetGain(2.0);
    stage.Process(block.data(), 6, 480);
    for (size_t i = 0; i < in.size(); ++i) {
        // Doubling a float is exact, so equality can be asked for from index 0. A glide from 1 to
        // 2 would already fail on the first samples.
        ASSERT_EQ(block[i], in[i] * 2.0f) << i;
    }
    // Bypassed, the samples stay as they are.
    stage.SetBypass(1.0);
    // The gain is still 2.0 here, so only the bypass can explain an unchanged block.
    block = in;
    stage.Process(block.data(), 6, 480);
    EXPECT_EQ(block, in);
}

TEST(BitcrusherEffect, ResolutionTwoQuantisesToFourLevels)
{
    // The parameters are, in order, bypass, gain, factor, resolution in bits and mix. Factor 1
    // holds nothing and mix 1 leaves no dry signal, so the output shows the quantiser alone.
    BitcrusherEffect crusher(TestParams{{0.0, 1.0, 1.0, 2.0, 1.0}}.View());
    std::vector<float> ramp;
    for (int i = -100; i <= 100; ++i) {
        ramp.push_back(float(i) / 100.0f);
        ramp.push_back(float(-i) / 100.0f);
    }
    Effect_RunBlocks(crusher, ramp, 2);
    std::set<float> levels(ramp.begin(), ramp.end());
    // Two bits give the codes -2, -1, 0 and 1. Negative codes come out divided by 2 and the
    // positive one by 1, so -1.0 and 1.0 are both reachable and there is no +0.5. A -0.0 would
    // merge with 0.0 in the set, since the two compare equal.
    EXPECT_EQ(levels, (std::set<float>{-1.0f, -0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(ramp[ramp.size() - 2], 1.0f);
    EXPECT_EQ(ramp.back(), -1.0f);
}

TEST(BitcrusherEffect, HoldsEveryFactorthFrameScaledAndClamped)
{
    // Gain 1: 1.5 is held as 1.0, which the largest positive code keeps.
    BitcrusherEffect loud(TestParams{{0.0, 1.0, 1.0, 8.0, 1.0}}.View());
    std::vector<float> one = {1.5f, 1.5f};
    loud.Process(one.data(), 2, 1);
    EXPECT_EQ(one, (std::vector<float>{1.0f, 1.0f}));

    // Factor 4, 16 bits, mix 1: frames 0-3 carry frame 0's value, 4-7 frame 4's, across block ends.
    BitcrusherEffect crusher(TestParams{{0.0, 1.0, 4.0, 16.0, 1.0}}.View());
    EXPECT_EQ(crusher.GetFactor(), 4);
    std::vector<float> in;
    for (int f = 0; f < 12; ++f) {
        // Twelve different values, 1/16 to 12/16, let a wrongly held frame show up as a wrong
        // number.
        in.push_back(float(f + 1) / 16.0f);
    }
    std::vector<float> out = in;
    // Blocks of 5 end after frames 4 and 9, inside the held groups 4-7 and 8-11. The held value
    // and its count must therefore survive from one Process call to the next.
    Effect_RunBlocks(crusher, out, 1, 5);
    for (int f = 0; f < 12; ++f) {
        // Integer division picks the first frame of the group: frame 6 gives 6 / 4 * 4 = 4, so
        // 5/16 is expected. The tolerance is one 16-bit step.
        EXPECT_NEAR(out[f], in[f / 4 * 4], 1.0 / 32767.0) << f;
    }
}

TEST(BitcrusherEffect, BypassedItPassesTheInputAndHoldsWithoutQuantising)
{
    BitcrusherEffect crusher(TestParams{{1.0, 1.0, 1.0, 2.0, 1.0}}.View());
    // 0.3 is not one of the four levels of a 2-bit resolution, so any quantising would change it.
    std::vector<float> block = {0.3f, -0.3f};
    crusher.Process(block.data(), 2, 1);
    EXPECT_EQ(block, (std::vector<float>{0.3f, -0.3f}));
}

TEST(BitcrusherEffect, ClampsTruncatesAndKeepsValuesOnNaN)
{
    // Factor 0 is raised to 1, and a resolution of 9.7 is cut to 9, not rounded to 10.
    BitcrusherEffect crusher(TestParams{{0.0, 1.0, 0.0, 9.7, 0.5}}.View());
    EXPECT_EQ(crusher.GetFactor(), 1);
    EXPECT_EQ(crusher.GetResolution(), 9);
    crusher.UpdateParams(BitcrusherEffect::kParamFactor, kNaN);
    crusher.UpdateParams(BitcrusherEffect::kParamResolution, kNaN);
    EXPECT_EQ(crusher.GetFactor(), 1);
    EXPECT_EQ(crusher.GetResolution(), 9);
    // 1e300 does not fit an integer, and converting such a double is undefined in C++, so the
    // limits 100 and 2 must take effect before any conversion.
    crusher.UpdateParams(BitcrusherEffect::kParamFactor, 1e300);
    crusher.UpdateParams(BitcrusherEffect::kParamResolution, -1e300);
    EXPECT_EQ(crusher.GetFactor(), 100);
    EXPECT_EQ(crusher.GetResolution(), 2);
    BitcrusherEffect defaults(TestParams{{0.0, kNaN, kNaN, kNaN, kNaN}}.View());
    EXPECT_EQ(defaults.GetFactor(), 20);
    EXPECT_EQ(defaults.GetResolution(), 8);
    std::vector<float> block = Signal_Sine(960, 2, 50.0, 48000, 0.9);
    // Gain and mix are judged through the output: a NaN accepted in either would spread into the
    // samples.
    defaults.UpdateParams(BitcrusherEffect::kParamGain, kNaN);
    defaults.UpdateParams(BitcrusherEffect::kParamMix, kNaN);
    Effect_RunBlocks(defaults, block, 2);
    EXPECT_TRUE(Signal_AllFinite(block));
}

// Threshold 0.125 and ratio 4 on a constant 0.5: 12.04 dB over, reduced by three quarters of it.
TEST(CompressorEffect, SettlesToTheHardKneeReductionWithItsAttack)
{
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels);
        CompressorEffect compressor(TestParams{{0.0, 1.0, 0.125, 4.0, 0.05, 0.25, 1.0}}.View(), format);
        const double over = 20.0 * std::log10(0.5 / 0.125);
        // One attack time constant is 2400 frames at 48 kHz and 2205 at 44.1 kHz.
        const int32_t attackFrames = int32_t(0.05 * format.SampleRate);
        std::vector<float> block = Signal_Constant(attackFrames, channels, 0.5f);
        Effect_RunBlocks(compressor, block, channels);
        // The envelope is kept in decibels above the threshold and starts at 0. After one time
        // constant it has covered 1 - 1/e of the way, about 7.61 of 12.04 dB.
        EXPECT_NEAR(compressor.GetEnvelope(), over * (1.0 - std::exp(-1.0)), 1e-9);
        // One more second is twenty attack times, which leaves no measurable distance to the final
        // value.
        block = Signal_Constant(int32_t(format.SampleRate), channels, 0.5f);
        Effect_RunBlocks(compressor, block, channels);
        EXPECT_NEAR(20.0 * std::log10(block.back() / 0.5), -9.03, 0.005);
        EXPECT_NEAR(20.0 * std::log10(block.back() / 0.5), over / 4.0 - over, 1e-4);
    }
}

TEST(CompressorEffect, RatioOneSilenceAndBypass)
{
    // At ratio 1 the reduction is zero however far the level is over the threshold: the envelope
    // climbs past 10 dB while the output stays exactly 0.5.
    CompressorEffect unity(TestParams{{0.0, 1.0, 0.125, 1.0}}.View(), kStereo48);
    std::vector<float> block = Signal_Constant(4800, 2, 0.5f);
    Effect_RunBlocks(unity, block, 2);
    EXPECT_GT(unity.GetEnvelope(), 10.0);
    EXPECT_EQ(block.back(), 0.5f);

    CompressorEffect quiet({}, kStereo48);
    // Silence is minus infinity in decibels. The envelope must stay at exactly 0 and not take that
    // value in.
    std::vector<float> silence = Signal_Constant(960, 2, 0.0f);
    Effect_RunBlocks(quiet, silence, 2);
    EXPECT_EQ(quiet.GetEnvelope(), 0.0);
    EXPECT_EQ(silence, Signal_Constant(960, 2, 0.0f));

    // Bypassed: the frame is untouched while the envelope follows the level.
    CompressorEffect bypassed(TestParams{{1.0}}.View(), kStereo48);
    block = Signal_Constant(960, 2, 0.5f);
    Effect_RunBlocks(bypassed, block, 2);
    EXPECT_EQ(block, Signal_Constant(960, 2, 0.5f));
    EXPECT_GT(bypassed.GetEnvelope(), 0.0);
}

TEST(CompressorEffect, ReleaseLetsTheEnvelopeFallBelowTheThreshold)
{
    CompressorEffect compressor({}, kStereo48);
    std::vector<float> loud = Signal_Constant(48000, 2, 0.5f);
    Effect_RunBlocks(compressor, loud, 2);
    const double envelope = compressor.GetEnvelope();
    // The envelope decays toward 0 while the level is under the threshold, so 12000 quiet frames
    // leave about 36.8 percent of it.
    std::vector<float> soft = Signal_Constant(12000, 2, 0.01f);
    Effect_RunBlocks(compressor, soft, 2);
    // 0.25 s of release at 48 kHz: one time constant.
    EXPECT_NEAR(compressor.GetEnvelope(), envelope * std::exp(-1.0), 1e-6);
}

TEST(CompressorEffect, NaNDetectorParametersAreRefused)
{
    CompressorEffect compressor(TestParams{{0.0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}}.View(), kStereo48);
    // The constructor and UpdateParams are separate ways in, so each of the six parameters gets a
    // NaN through both.
    for (uint32_t index = 1; index <= 6; ++index) {
        compressor.UpdateParams(index, kNaN);
    }
    std::vector<float> block = Signal_Sine(48000, 2, 200.0, 48000, 0.9);
    Effect_RunBlocks(compressor, block, 2);
    EXPECT_TRUE(Signal_AllFinite(block));
    // Each envelope value is built from the one before, so a single NaN would stay in it for good.
    EXPECT_TRUE(std::isfinite(compressor.GetEnvelope()));
    EXPECT_LT(std::fabs(block.back()), 0.9f);
}

// Reference curves for a phase x from 0 up to 1: falling ramp, rising ramp, sine, square and
// triangle. Each stays within 0 to 1 and is the gain expected at full intensity.
double Shape(int32_t shape, double x)
{
    switch (shape) {
    case 0: return 1.0 - x;
    case 1: return x;
    // The quarter-cycle shift starts the sine at its lowest point: x = 0 gives 0, 0.25 gives 0.5
    // and 0.5 gives 1.
    case 2: return (std::sin(2.0 * kTestPi * x - kTestPi / 2.0) + 1.0) / 2.0;
    case 3: return x < 0.5 ? 0.0 : 1.0;
    default: return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    }
}

TEST(TremoloEffect, FullIntensityFollowsEachShape)
{
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels);
        for (int32_t shape = 0; shape < Lfo::kShapeCount; ++shape) {
            TremoloEffect tremolo(TestParams{{0.0, 5.0, 1.0, 0.0, double(shape)}}.View(), format);
            // A constant 1.0 makes the output equal the tremolo's gain. Half a second at 5 Hz
            // covers two and a half cycles, so the phase wrap is included.
            std::vector<float> block = Signal_Constant(int32_t(format.SampleRate) / 2, channels, 1.0f);
            Effect_RunBlocks(tremolo, block, channels);
            // 97 divides neither the 9600 nor the 8820 frames of a cycle, so later cycles are
            // checked at other phases than the first.
            for (int32_t f = 0; f < int32_t(format.SampleRate) / 2; f += 97) {
                const double x = std::fmod(f * 5.0 / format.SampleRate, 1.0);
                // The square's step falls between two table entries.
                if (shape == 3 && std::fabs(x - 0.5) < 1.0 / 512.0) {
                    continue;
                }
                EXPECT_NEAR(block[size_t(f) * channels], Shape(shape, x), 1e-4) << shape << " " << f;
                // On six channels this sets channel 4 against channel 0: even channels must share
                // one phase.
                EXPECT_EQ(block[size_t(f) * channels + channels - 2], block[size_t(f) * channels]);
            }
        }
    }
}

TEST(TremoloEffect, ZeroIntensityPassesTheSignalExactly)
{
    TremoloEffect tremolo(TestParams{{0.0, 7.0, 0.0, 0.3, 2.0}}.View(), kSurround44);
    const std::vector<float> in = Signal_Sine(4410, 6, 440.0, 44100, 0.8);
    std::vector<float> out = in;
    Effect_RunBlocks(tremolo, out, 6);
    EXPECT_EQ(out, in);
}

TEST(TremoloEffect, OffsetHalfPutsTheOddChannelsInOppositePhase)
{
    // Only these shapes add up to 1 with their own copy half a cycle later. A rising ramp does
    // not: at x = 0 the sum is 0 + 0.5.
    for (const int32_t shape : {2, 3, 4}) {
        TremoloEffect tremolo(TestParams{{0.0, 3.0, 1.0, 0.5, double(shape)}}.View(), kStereo48);
        std::vector<float> block = Signal_Constant(48000, 2, 1.0f);
        Effect_RunBlocks(tremolo, block, 2);
        for (int32_t f = 0; f < 48000; f += 101) {
            // The remainder is taken by half a cycle because the square steps at both 0 and 0.5,
            // and the frames next to either step are skipped.
            const double x = std::fmod(f * 3.0 / 48000.0, 0.5);
            if (shape == 3 && (x < 1.0 / 512.0 || x > 0.5 - 1.0 / 512.0)) {
                continue;
            }
            EXPECT_NEAR(block[size_t(f) * 2] + block[size_t(f) * 2 + 1], 1.0, 1e-4) << shape << " " << f;
        }
    }
}

TEST(TremoloEffect, ShapesAreTruncatedThenClampedAndNaNKept)
{
    const struct {
        double Value;
        int32_t Shape;
    } cases[] = {{7.9, 4}, {-1.0, 0}, {2.99, 2}, {kNaN, 1}, {1e300, 4}};
    for (const auto& row : cases) {
        // Starting at shape 1 tells the outcomes of the NaN row apart: a kept value reads 1, while
        // a fallback to the default would read 0.
        TremoloEffect tremolo(TestParams{{0.0, 5.0, 1.0, 0.0, 1.0}}.View(), kStereo48);
        tremolo.UpdateParams(TremoloEffect::kParamShape, row.Value);
        for (int32_t c = 0; c < 8; ++c) {
            EXPECT_EQ(tremolo.GetLfo(c).GetShape(), row.Shape) << row.Value;
        }
    }
    TremoloEffect fromNaN(TestParams{{0.0, kNaN, kNaN, kNaN, kNaN}}.View(), kStereo48);
    EXPECT_EQ(fromNaN.GetLfo(0).GetShape(), 0);
    EXPECT_DOUBLE_EQ(fromNaN.GetLfo(0).GetIncrement(), 5.0 / 48000.0);
    fromNaN.UpdateParams(TremoloEffect::kParamRate, kNaN);
    fromNaN.UpdateParams(TremoloEffect::kParamOffset, kNaN);
    fromNaN.UpdateParams(TremoloEffect::kParamIntensity, kNaN);
    EXPECT_DOUBLE_EQ(fromNaN.GetLfo(0).GetIncrement(), 5.0 / 48000.0);
    std::vector<float> block = Signal_Constant(4800, 2, 1.0f);
    Effect_RunBlocks(fromNaN, block, 2);
    EXPECT_TRUE(Signal_AllFinite(block));
}

TEST(TremoloEffect, ARateBelowOneCountsAsTheDeviceDefault)
{
    TremoloEffect tremolo(TestParams{{0.0, 20.0, 1.0, 0.5, 2.0}}.View(), DeviceFormat{0, 0});
    EXPECT_DOUBLE_EQ(tremolo.GetLfo(0).GetIncrement(), 20.0 / 48000.0);
    std::vector<float> block = Signal_Constant(960, 2, 1.0f);
    Effect_RunBlocks(tremolo, block, 2);  // an infinite increment would never leave the phase loop
    EXPECT_TRUE(Signal_AllFinite(block));
    // LFO 1 runs half a cycle ahead. 960 frames at 20 Hz add 0.4, so it should stand near 0.9,
    // still below 1.
    EXPECT_GE(tremolo.GetLfo(1).GetPhase(), 0.0);
    EXPECT_LT(tremolo.GetLfo(1).GetPhase(), 1.0);
}

TEST(TremoloEffect, AFormatChangeRealignsThePhases)
{
    TremoloEffect tremolo(TestParams{{0.0, 5.0, 1.0, 0.25, 2.0}}.View(), kStereo48);
    std::vector<float> block = Signal_Constant(1000, 2, 1.0f);
    Effect_RunBlocks(tremolo, block, 2);
    tremolo.SetDeviceFormat(DeviceFormat{44100, 2});
    EXPECT_DOUBLE_EQ(tremolo.GetLfo(0).GetIncrement(), 5.0 / 44100.0);
    // Adding 1 before the remainder covers the case where LFO 1 has wrapped and LFO 0 has not: 0.1
    // - 0.85 + 1 gives 0.25.
    EXPECT_NEAR(std::fmod(tremolo.GetLfo(1).GetPhase() - tremolo.GetLfo(0).GetPhase() + 1.0, 1.0), 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(tremolo.GetLfo(2).GetPhase(), tremolo.GetLfo(0).GetPhase());
}

TEST(Lfo, PhasesWrapIntoTheUnitInterval)
{
    Lfo lfo;
    lfo.SetPhase(-0.25, false);
    EXPECT_DOUBLE_EQ(lfo.GetPhase(), 0.75);
    lfo.SetOffset(0.5);
    EXPECT_DOUBLE_EQ(lfo.GetPhase(), 0.25);
    // With true the offset of 0.5 is added to the given phase: 2.5 + 0.5 = 3.0, which wraps to 0.
    lfo.SetPhase(2.5, true);
    EXPECT_DOUBLE_EQ(lfo.GetPhase(), 0.0);
    // The frequency is limited to 20 Hz, and setting the sample rate afterwards must work out the
    // increment from that limited value.
    lfo.SetFrequency(100.0);
    lfo.SetSampleRate(48000);
    EXPECT_DOUBLE_EQ(lfo.GetIncrement(), 20.0 / 48000.0);
}

}  // namespace
