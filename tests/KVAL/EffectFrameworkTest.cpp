// Tests of the effect framework: ids, bypass, the two smoothers, the parameter view and the equaliser
// with bands of the test's own.
#include "EffectTestSupport.h"

#include "KVAL/src/Effects/EQEffect.h"
#include "KVAL/src/Effects/LinearRamp.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A band with state: each sample becomes itself plus half the previous input of its channel.
class EchoBand : public AudioEffect {
public:
    void Process(float* samples, int32_t channels, int32_t frames) override
    {
        for (int32_t f = 0; f < frames; ++f) {
            // The history has room for eight channels; any further ones pass through untouched.
            for (int32_t c = 0; c < std::min(channels, 8); ++c) {
                float& s = samples[size_t(f) * channels + c];
                // The input is kept before it is overwritten, because the echo is of the input and
                // not of the output: 1, 0, 0 becomes 1, 0.5, 0 and then falls silent.
                const float x = s;
                s = x + 0.5f * m_Previous[c];
                m_Previous[c] = x;
            }
        }
        ++Calls;
    }
    void UpdateParams(uint32_t index, double value) override
    {
        if (index == kEffectParamBypass) {
            SetBypass(value);
        }
    }
    // Any type but the equaliser's will do, since SetBand refuses equalisers.
    AudioEffectType GetType() const override { return AudioEffectType::Gain; }

    // Counts processed blocks, which shows whether a band ran even when its output was thrown
    // away.
    int Calls = 0;

private:
    float m_Previous[8] = {};
};

TEST(AudioEffect, IdsCountUpByOnePerEffect)
{
    EchoBand first;
    EchoBand second;
    EQEffect third({});
    // Only differences are compared, as effects made by earlier tests in the same process have
    // already used up ids.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_EQ(third.GetId(), first.GetId() + 2);
}

TEST(AudioEffect, BypassIsClampedThenAnyValueAboveZeroBypasses)
{
    const struct {
        double Value;
        bool Bypassed;
    } cases[] = {{0.5, true}, {-1.0, false}, {7.0, true}, {0.0, false}, {1.0, true}};
    // Each value goes in both ways, through the constructor and through UpdateParams. Clamping to
    // 0..1 comes first, so -1 turns into 0 and leaves the effect on, while 7 turns into 1 and
    // bypasses it.
    for (const auto& row : cases) {
        EQEffect viaParams(TestParams{{row.Value}}.View());
        EXPECT_EQ(viaParams.IsBypassed(), row.Bypassed) << row.Value;
        EQEffect viaUpdate({});
        viaUpdate.UpdateParams(kEffectParamBypass, row.Value);
        EXPECT_EQ(viaUpdate.IsBypassed(), row.Bypassed) << row.Value;
    }
    // NaN keeps the setting.
    EQEffect effect(TestParams{{1.0}}.View());
    effect.UpdateParams(kEffectParamBypass, kNaN);
    EXPECT_TRUE(effect.IsBypassed());
    // At construction there is no earlier setting to keep, so NaN leaves the effect running.
    EXPECT_FALSE(EQEffect(TestParams{{kNaN}}.View()).IsBypassed());
}

TEST(EffectParams, ShortArraysAndNaNGiveTheFallback)
{
    const TestParams params{{0.0, 3.0, kNaN}};
    EXPECT_EQ(params.View().Get(1, 9.0), 3.0);
    // Index 2 is present but NaN and index 3 lies past the end; both give the caller's fallback.
    EXPECT_EQ(params.View().Get(2, 9.0), 9.0);
    EXPECT_EQ(params.View().Get(3, 9.0), 9.0);
    EXPECT_EQ(EffectParams().Get(0, 4.0), 4.0);
    EXPECT_EQ(EffectParam_Clamp(kNaN, 0.0, 1.0, 0.25), 0.25);
    EXPECT_EQ(EffectParam_Clamp(-3.0, 0.0, 1.0, 0.25), 0.0);
    // A device that reports no rate is taken to run at 48000.
    EXPECT_EQ(EffectParam_SampleRate(DeviceFormat{0, 2}), 48000);
    EXPECT_EQ(EffectParam_SampleRate(DeviceFormat{44100, 2}), 44100);
}

TEST(OnePoleSmoother, MovesOneMinusThePoleTowardTheTargetEachFrame)
{
    EXPECT_DOUBLE_EQ(OnePoleSmoother::kPole, std::exp(-double(float(2.0 * kTestPi * 200.0 / 48000.0))));
    OnePoleSmoother smoother(0.0);
    smoother.SetTarget(1.0);
    // The pole is about 0.974, so the first step covers about 0.026 of the way. After n steps the
    // distance left is pole^n, roughly 0.073 after 100.
    EXPECT_DOUBLE_EQ(smoother.Next(), 1.0 - OnePoleSmoother::kPole);
    for (int n = 2; n <= 100; ++n) {
        smoother.Next();
    }
    EXPECT_NEAR(smoother.GetCurrent(), 1.0 - std::pow(OnePoleSmoother::kPole, 100), 1e-12);
}

TEST(LinearRamp, GlidesOverItsLengthAndLandsExactly)
{
    LinearRamp ramp(0.0f);
    ramp.SetTarget(1.0f);
    // The glide takes 720 calls, each adding 1/720 of the distance.
    EXPECT_FLOAT_EQ(ramp.Next(), 1.0f / 720.0f);
    for (int n = 2; n < 360; ++n) {
        ramp.Next();
    }
    // This is call 360, halfway. The tolerance allows for rounding added up over the steps.
    EXPECT_NEAR(ramp.Next(), 0.5f, 1e-5f);
    for (int n = 361; n < 721; ++n) {
        ramp.Next();
    }
    // Call 721, the first after the glide: the value must be exactly 1.0 and stay there, with no
    // rounding left over from the additions.
    EXPECT_EQ(ramp.Next(), 1.0f);
    EXPECT_EQ(ramp.Next(), 1.0f);
}

class EQEffectTest : public testing::Test {
protected:
    std::vector<float> Run(EQEffect& eq, std::vector<float> samples, int32_t channels)
    {
        // The samples are taken by value, so the caller's signal stays unprocessed for the
        // comparison.
        Effect_RunBlocks(eq, samples, channels);
        return samples;
    }
};

TEST_F(EQEffectTest, EmptyBandsPassTheSignalExactly)
{
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        EQEffect eq({});
        const std::vector<float> in = Signal_Sine(2000, int32_t(format.Channels), 440.0, format.SampleRate, 0.7);
        // Compared bit for bit: with no band set, not even a rounding error may enter the signal.
        EXPECT_EQ(Run(eq, in, int32_t(format.Channels)), in);
    }
}

TEST_F(EQEffectTest, BypassedBandsKeepRunningAndResumeWithoutATransient)
{
    const std::vector<float> in = Signal_Sine(4800, 2, 1000.0, 48000, 0.5);
    // 4800 stereo frames are 9600 samples, so the cut at sample 4800 falls between two frames and
    // both halves start on the left channel.
    const std::vector<float> firstHalf(in.begin(), in.begin() + 4800), secondHalf(in.begin() + 4800, in.end());
    auto bypassedBand = std::make_shared<EchoBand>();
    auto referenceBand = std::make_shared<EchoBand>();
    EQEffect bypassed(TestParams{{1.0}}.View());
    EQEffect reference({});
    ASSERT_TRUE(bypassed.SetBand(3, bypassedBand));
    ASSERT_TRUE(reference.SetBand(3, referenceBand));
    EXPECT_EQ(Run(bypassed, firstHalf, 2), firstHalf);
    Run(reference, firstHalf, 2);
    // The output equalled the input, yet the band did run, so its history is up to date when the
    // bypass ends.
    EXPECT_GT(bypassedBand->Calls, 0);
    bypassed.UpdateParams(kEffectParamBypass, 0.0);
    const std::vector<float> resumed = Run(bypassed, secondHalf, 2);
    EXPECT_EQ(resumed, Run(reference, secondHalf, 2));
    // Makes sure that the band changes the sound at all; otherwise the equality above would hold
    // without proving anything.
    EXPECT_NE(resumed, secondHalf);
}

TEST_F(EQEffectTest, AFreedBandIsSkipped)
{
    EQEffect eq({});
    auto band = std::make_shared<EchoBand>();
    ASSERT_TRUE(eq.SetBand(0, band));
    const std::vector<float> in = Signal_Sine(960, 2, 300.0, 48000, 0.5);
    EXPECT_NE(Run(eq, in, 2), in);
    // The test holds the only owning pointer. The equaliser does not keep a band alive, so its
    // slot is empty from here on.
    band.reset();
    EXPECT_EQ(Run(eq, in, 2), in);
}

TEST_F(EQEffectTest, SetBandRefusesAnEqualiserAndIndexesOutsideTheSlots)
{
    auto eq = std::make_shared<EQEffect>(EffectParams());
    auto inner = std::make_shared<EQEffect>(EffectParams());
    auto band = std::make_shared<EchoBand>();
    EXPECT_FALSE(eq->SetBand(0, eq));
    EXPECT_FALSE(eq->SetBand(1, inner));
    // The slots run from 0 to 7, so -1 and 8 are the nearest indexes outside.
    EXPECT_FALSE(eq->SetBand(-1, band));
    EXPECT_FALSE(eq->SetBand(8, band));
    EXPECT_TRUE(eq->SetBand(7, band));
    const std::vector<float> in = Signal_Impulse(16, 2);
    std::vector<float> out = in;
    eq->Process(out.data(), 2, 16);  // would recurse for ever had the equaliser become its own band
    // Index 2 is the left channel of the second frame, where half of the first frame's impulse
    // arrives.
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(band->Calls, 1);
    // A null band is accepted and empties the slot.
    EXPECT_TRUE(eq->SetBand(7, nullptr));
    out = in;
    eq->Process(out.data(), 2, 16);
    EXPECT_EQ(out, in);
}

TEST_F(EQEffectTest, UnknownIndexesAndEmptyBlocksChangeNothing)
{
    EQEffect eq({});
    eq.UpdateParams(1, 1.0);
    eq.UpdateParams(99, 1.0);
    EXPECT_FALSE(eq.IsBypassed());
    float sample = 0.25f;
    // One float is enough behind the pointer, since a block of no frames must not be read or
    // written.
    eq.Process(&sample, 2, 0);
    EXPECT_EQ(sample, 0.25f);
}

}  // namespace
