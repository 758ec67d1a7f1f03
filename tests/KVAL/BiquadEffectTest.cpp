// Tests of the five biquad filters against the cookbook response and a double Direct Form I written
// here, and of the equaliser with its default eight bands.
#include "EffectTestSupport.h"

#include "KVAL/src/Effects/EQEffect.h"
#include "KVAL/src/Effects/HPF2Effect.h"
#include "KVAL/src/Effects/HiShelfEffect.h"
#include "KVAL/src/Effects/LPF2Effect.h"
#include "KVAL/src/Effects/LoShelfEffect.h"
#include "KVAL/src/Effects/PeakEQEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs the five filters and the eight-band equaliser over generated signals in place and compares
// the result with TestBiquad, a reference computed in double. MakeFilter builds each filter from a
// parameter list in the order bypass, frequency, Q, linear gain. Filters carry state from block to
// block, so each measurement starts with a new one. Gains are measured on a settled sine, while
// the other tests check the impulse response, the limits on parameters, changes of sample rate and
// NaN input.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<BiquadEffect> MakeFilter(TestFilter filter, const TestParams& params, const DeviceFormat& format)
{
    switch (filter) {
    case TestFilter::LowPass: return std::make_unique<LPF2Effect>(params.View(), format);
    case TestFilter::HighPass: return std::make_unique<HPF2Effect>(params.View(), format);
    case TestFilter::Peak: return std::make_unique<PeakEQEffect>(params.View(), format);
    case TestFilter::LowShelf: return std::make_unique<LoShelfEffect>(params.View(), format);
    case TestFilter::HighShelf: return std::make_unique<HiShelfEffect>(params.View(), format);
    }
    // Reached only for a value without a case above. The tests use the result unchecked, so a new
    // TestFilter value needs its own case.
    return nullptr;
}

// Gain is a linear factor, not decibels: 4.0 is about +12 dB and 0.25 about -12 dB. The pass
// filters carry 1.0.
struct FilterCase {
    TestFilter Filter;
    double Frequency, Q, Gain;
};
const FilterCase kFilterCases[] = {
    {TestFilter::LowPass, 500.0, 1.5, 1.0},   {TestFilter::LowPass, 8000.0, 7.0, 1.0},
    {TestFilter::HighPass, 1500.0, 1.5, 1.0}, {TestFilter::HighPass, 60.0, 1.0, 1.0},
    {TestFilter::Peak, 1000.0, 2.0, 0.25},    {TestFilter::Peak, 3000.0, 1.0, 4.0},
    {TestFilter::LowShelf, 200.0, 1.0, 3.98}, {TestFilter::HighShelf, 5000.0, 1.0, 7.94},
    {TestFilter::HighShelf, 2000.0, 1.0, 0.1},
};
// Whole numbers of hertz, so one second holds whole periods, and all below half of the lower rate,
// 22050 Hz.
const double kProbeFrequencies[] = {50.0, 200.0, 500.0, 1000.0, 3000.0, 8000.0, 15000.0};

// Takes an amplitude ratio, which must be above zero: 0.1 gives -20 dB, and 0 would give minus
// infinity.
double Db(double gain) { return 20.0 * std::log10(gain); }

TEST(BiquadEffect, SteadyStateGainFollowsTheCookbookResponse)
{
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels), rate = int32_t(format.SampleRate);
        for (const FilterCase& row : kFilterCases) {
            const TestBiquad reference = TestBiquad_Design(row.Filter, row.Frequency, row.Q, row.Gain, rate);
            for (double probe : kProbeFrequencies) {
                auto filter = MakeFilter(row.Filter, TestParams{{0.0, row.Frequency, row.Q, row.Gain}}, format);
                // Half a second to settle, then one second of whole periods.
                std::vector<float> samples = Signal_Sine(rate * 3 / 2, channels, probe, rate, 0.25);
                Effect_RunBlocks(*filter, samples, channels);
                // Skips the first half second and measures the last channel, which shows in the
                // six-channel format that the higher channels are filtered too.
                const double measured = Signal_Amplitude(samples, channels, channels - 1, rate / 2, rate, probe, rate);
                const double expected = reference.Gain(probe, rate);
                // Below -60 dB a comparison in decibels would mostly measure rounding, so an
                // absolute ceiling takes its place. The 500 Hz low-pass probed at 15000 Hz ends
                // here, with a gain of roughly 5e-4.
                if (expected < 1e-3) {
                    EXPECT_LT(measured / 0.25, 2e-3);
                    continue;
                }
                EXPECT_NEAR(Db(measured / 0.25), Db(expected), 0.05)
                    << int(row.Filter) << " " << row.Frequency << " Hz probed at " << probe << " Hz, " << rate;
            }
        }
    }
}

TEST(BiquadEffect, ImpulseResponseMatchesTheDoubleRecursion)
{
    for (const FilterCase& row : kFilterCases) {
        auto filter = MakeFilter(row.Filter, TestParams{{0.0, row.Frequency, row.Q, row.Gain}}, kStereo48);
        std::vector<float> samples = Signal_Impulse(512, 2);
        // Blocks of 100 frames do not divide 512 evenly, so the result is right only if the state
        // carries over between blocks, the short last one included.
        Effect_RunBlocks(*filter, samples, 2, 100);
        std::vector<double> impulse(512, 0.0);
        impulse[0] = 1.0;
        const std::vector<double> expected =
            TestBiquad_Design(row.Filter, row.Frequency, row.Q, row.Gain, 48000).Run(impulse);
        for (int32_t n = 0; n < 512; ++n) {
            // The tolerance grows with the gain because the samples do: gain 7.94 allows about
            // 1.6e-5, while gain 0.1 keeps 2e-6. The first mismatch stops the test, since later
            // samples are computed from earlier ones.
            ASSERT_NEAR(samples[size_t(n) * 2], expected[n], 2e-6 * std::max(1.0, row.Gain)) << int(row.Filter) << " " << n;
            // Both channels get the same impulse, so their outputs must agree bit for bit.
            ASSERT_EQ(samples[size_t(n) * 2 + 1], samples[size_t(n) * 2]);
        }
    }
}

// At gain 1 the feedforward and feedback coefficients are equal, and their terms cancel as long as
// past outputs equal past inputs. The comparison has no tolerance, so reordering the arithmetic in
// the filter may break it.
TEST(BiquadEffect, UnityGainPeakAndShelvesPassTheInputExactly)
{
    for (const TestFilter filter : {TestFilter::Peak, TestFilter::LowShelf, TestFilter::HighShelf}) {
        auto effect = MakeFilter(filter, TestParams{{0.0, 1200.0, 3.0, 1.0}}, kSurround44);
        const std::vector<float> in = Signal_Sine(4410, 6, 1000.0, 44100, 0.9);
        std::vector<float> out = in;
        Effect_RunBlocks(*effect, out, 6);
        EXPECT_EQ(out, in) << int(filter);
    }
}

TEST(BiquadEffect, ParametersAreClampedToTheirRanges)
{
    LPF2Effect lowPass(TestParams{{0.0, 500.0, 0.707}}.View(), kStereo48);
    EXPECT_EQ(lowPass.GetQ(), 1.0);
    // Q 0.707 is raised to 1. Comparing coefficients with a design at Q 1 shows that the limited
    // value reaches the filter and not just the getter.
    const TestBiquad q1 = TestBiquad_Design(TestFilter::LowPass, 500.0, 1.0, 1.0, 48000);
    EXPECT_DOUBLE_EQ(lowPass.GetCoefficients().B0, q1.B0);
    EXPECT_DOUBLE_EQ(lowPass.GetCoefficients().A1, q1.A1);
    EXPECT_DOUBLE_EQ(lowPass.GetCoefficients().A2, q1.A2);

    // A gain of 0 is raised to 1e-06; the cookbook's peak filter divides by the square root of the
    // gain, so it has to stay above zero.
    PeakEQEffect peak(TestParams{{0.0, 1000.0, 1.0, 0.0}}.View(), kStereo48);
    EXPECT_EQ(peak.GetGain(), 1e-06);
    HPF2Effect highPass({}, kStereo48);
    highPass.UpdateParams(BiquadEffect::kParamQ, 0.5);
    highPass.UpdateParams(BiquadEffect::kParamFrequency, 5.0);
    EXPECT_EQ(highPass.GetQ(), 1.0);
    EXPECT_EQ(highPass.GetFrequency(), 10.0);
    // A high-pass has no use for a gain: the update is ignored and the getter keeps reporting 1.
    highPass.UpdateParams(BiquadEffect::kParamGain, 3.0);
    EXPECT_EQ(highPass.GetGain(), 1.0);
}

TEST(BiquadEffect, AnUpperFrequencyIsStoredForTheRateAndKeptAcrossADeviceChange)
{
    // The upper limit is 0.45 times the rate: 0.45 * 44100 = 19845. At 48000 Hz the limit would be
    // 21600, but the value first asked for is not brought back.
    LPF2Effect lowPass(TestParams{{0.0, 21600.0}}.View(), DeviceFormat{44100, 2});
    EXPECT_EQ(lowPass.GetFrequency(), 19845.0);
    lowPass.SetDeviceFormat(kStereo48);
    EXPECT_EQ(lowPass.GetFrequency(), 19845.0);
    EXPECT_EQ(lowPass.GetSampleRate(), 48000);
    // Only the frequency was given, so the 1.5 here is also a check of the low-pass's default Q.
    const TestBiquad expected = TestBiquad_Design(TestFilter::LowPass, 19845.0, 1.5, 1.0, 48000);
    EXPECT_DOUBLE_EQ(lowPass.GetCoefficients().B1, expected.B1);
}

TEST(BiquadEffect, AHighCutAfterAChangeToALowerRateStaysStable)
{
    for (const TestFilter filter : {TestFilter::LowPass, TestFilter::HighPass, TestFilter::Peak}) {
        auto effect = MakeFilter(filter, TestParams{{0.0, 21600.0, 1.0, 4.0}}, kStereo48);
        // 21600 Hz now lies above half the rate, 11025 Hz, where the cookbook's sine term turns
        // negative and the poles leave the unit circle. The stored frequency stays as it was; the
        // coefficients must be designed for 0.45 * 22050 = 9922.5 Hz instead.
        effect->SetDeviceFormat(DeviceFormat{22050, 2});
        EXPECT_EQ(effect->GetFrequency(), 21600.0);
        std::vector<float> samples = Signal_Sine(22050, 2, 3000.0, 22050, 0.5);
        Effect_RunBlocks(*effect, samples, 2);
        EXPECT_TRUE(Signal_AllFinite(samples)) << int(filter);
        // An input of 0.5 with a gain of at most 4 settles at 2 or less, so 4 leaves room for a
        // stable filter while a growing one exceeds it.
        EXPECT_LT(std::fabs(samples.back()), 4.0f) << int(filter);
        // The limit of the current rate is what the coefficients use.
        const TestBiquad limited = TestBiquad_Design(filter, 0.45 * 22050, 1.0, 4.0, 22050);
        EXPECT_DOUBLE_EQ(effect->GetCoefficients().A2, limited.A2) << int(filter);
    }
}

TEST(BiquadEffect, TwoChannelsLeaveTheOtherStatesAtZero)
{
    PeakEQEffect peak(TestParams{{1.0, 700.0, 2.0, 3.0}}.View(), kStereo48);
    std::vector<float> samples = Signal_Sine(480, 2, 440.0, 48000, 0.5);
    const std::vector<float> in = samples;
    peak.Process(samples.data(), 2, 480);
    EXPECT_EQ(samples, in);  // bypassed, yet the state tracks the input
    // The last of the 480 frames has index 479, and channel 0 of it sits at 479 * 2 in the
    // interleaved samples.
    EXPECT_EQ(peak.GetX1(0), in[size_t(479) * 2]);
    EXPECT_NE(peak.GetY1(1), 0.0f);
    for (int32_t c = 2; c < 8; ++c) {
        EXPECT_EQ(peak.GetX1(c), 0.0f) << c;
        EXPECT_EQ(peak.GetY1(c), 0.0f) << c;
    }
}

TEST(BiquadEffect, NaNAndRateZeroKeepTheFilterFinite)
{
    for (const TestFilter filter : {TestFilter::LowPass, TestFilter::HighPass, TestFilter::Peak,
                                    TestFilter::LowShelf, TestFilter::HighShelf}) {
        // Covers NaN on construction as well as in later updates; a rate of 0 must fall back to
        // 48000.
        auto effect = MakeFilter(filter, TestParams{{0.0, kNaN, kNaN, kNaN}}, DeviceFormat{0, 0});
        EXPECT_EQ(effect->GetSampleRate(), 48000);
        const double frequency = effect->GetFrequency(), q = effect->GetQ(), gain = effect->GetGain();
        for (uint32_t index = 1; index <= 3; ++index) {
            effect->UpdateParams(index, kNaN);
        }
        // NaN compares unequal to itself, so these checks fail both if an update got through and
        // if the constructor had already stored NaN.
        EXPECT_EQ(effect->GetFrequency(), frequency);
        EXPECT_EQ(effect->GetQ(), q);
        EXPECT_EQ(effect->GetGain(), gain);
        std::vector<float> samples = Signal_Sine(4800, 2, 1000.0, 48000, 0.5);
        Effect_RunBlocks(*effect, samples, 2);
        EXPECT_TRUE(Signal_AllFinite(samples)) << int(filter);
    }
}

// The equaliser the script struct builds without parameters: +12 dB shelf at 200 Hz, -24 dB at 500 Hz,
// +18 dB shelf at 5 kHz, flat peaks, a 10 Hz low cut and a high cut at the rate's limit.
TEST(EQEffect, DefaultBandsGiveTheProductOfTheirResponses)
{
    // Decibels to linear factors: 12 dB gives about 3.98, -24 dB about 0.063 and 18 dB about 7.94.
    const double lin12 = std::pow(10.0, 12.0 / 20.0), lin24 = std::pow(10.0, -24.0 / 20.0);
    const double lin18 = std::pow(10.0, 18.0 / 20.0);
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels), rate = int32_t(format.SampleRate);
        // Kept in band order, since the index of a row is the band it is set to. The last row
        // depends on the rate: 21600 Hz at 48000 and 19845 Hz at 44100.
        const FilterCase bands[] = {
            {TestFilter::HighPass, 10.0, 1.0, 1.0},  {TestFilter::LowShelf, 200.0, 1.0, lin12},
            {TestFilter::Peak, 500.0, 1.0, lin24},   {TestFilter::Peak, 1000.0, 1.0, 1.0},
            {TestFilter::Peak, 2000.0, 1.0, 1.0},    {TestFilter::Peak, 3000.0, 1.0, 1.0},
            {TestFilter::HighShelf, 5000.0, 1.0, lin18}, {TestFilter::LowPass, 0.45 * rate, 1.0, 1.0},
        };
        for (double probe : kProbeFrequencies) {
            EQEffect eq({});
            std::shared_ptr<BiquadEffect> effects[8];
            double expected = 1.0;
            for (int32_t i = 0; i < 8; ++i) {
                const FilterCase& band = bands[i];
                effects[i] = MakeFilter(band.Filter, TestParams{{0.0, band.Frequency, band.Q, band.Gain}}, format);
                ASSERT_TRUE(eq.SetBand(i, effects[i]));
                // The bands run in series, so their gains multiply; the flat peaks contribute a
                // factor of 1.
                expected *= TestBiquad_Design(band.Filter, band.Frequency, band.Q, band.Gain, rate).Gain(probe, rate);
            }
            // A quieter input than in the single-filter test: the 18 dB shelf lifts 0.05 to about
            // 0.4, where 0.25 would reach nearly 2.
            std::vector<float> samples = Signal_Sine(rate * 3 / 2, channels, probe, rate, 0.05);
            Effect_RunBlocks(eq, samples, channels);
            const double measured = Signal_Amplitude(samples, channels, 0, rate / 2, rate, probe, rate);
            // The 0.05 dB allowed for one filter has to hold here for all eight together.
            EXPECT_NEAR(Db(measured / 0.05), Db(expected), 0.05) << probe << " Hz at " << rate;
        }
    }
}

}  // namespace
