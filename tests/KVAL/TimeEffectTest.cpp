// Tests of the delay and the reverb: echoes and their repeats, fractional taps, glides, device
// changes, and the reverb against a small single-precision reverberator written here.
#include "EffectTestSupport.h"

#include "KVAL/src/Effects/DelayEffect.h"
#include "KVAL/src/Effects/Reverb1Effect.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 375 frames at 48 kHz, exact in single precision.
constexpr double kDelayTime = 0.0078125;
constexpr int32_t kDelayFrames = 375;

// Works on its own copy of the samples, but the delay keeps its line between calls, so a second
// call goes on where the first one stopped.
std::vector<float> RunDelay(DelayEffect& delay, std::vector<float> samples, int32_t channels)
{
    Effect_RunBlocks(delay, samples, channels);
    return samples;
}

TEST(DelayEffect, EchoesOneFrameAfterTheTimeAndRepeatsByTheFeedback)
{
    for (const int32_t channels : {2, 6}) {
        DelayEffect delay(TestParams{{0.0, kDelayTime, 0.5, 0.25}}.View(), DeviceFormat{48000, uint32_t(channels)});
        const std::vector<float> out = RunDelay(delay, Signal_Impulse(4 * (kDelayFrames + 1) + 10, channels), channels);
        for (int32_t f = 0; f < 4 * (kDelayFrames + 1) + 10; ++f) {
            // Echoes fall 376 frames apart, at 376, 752, 1128 and 1504. The length of 4 * 376 + 10
            // = 1514 frames takes in the fourth. Frames between them get -1, and frame 0 gets
            // repeat 0.
            const int32_t repeat = f % (kDelayFrames + 1) == 0 ? f / (kDelayFrames + 1) : -1;
            // The dry part is 1 - 0.25 = 0.75, and the echoes are 0.25, 0.125, 0.0625 and 0.03125.
            // These are all exact in single precision, so the comparison below needs no tolerance.
            const float expected = f == 0 ? 0.75f : repeat > 0 ? float(0.25 * std::pow(0.5, repeat - 1)) : 0.0f;
            for (int32_t c = 0; c < channels; ++c) {
                ASSERT_EQ(out[size_t(f) * channels + c], expected) << f << " " << c;
            }
        }
    }
}

TEST(DelayEffect, TimeZeroEchoesOneFrameLate)
{
    // The parameters are bypass, time, feedback and mix in this order. A mix of 1 removes the dry
    // impulse, which leaves frame 0 silent.
    DelayEffect delay(TestParams{{0.0, 0.0, 0.0, 1.0}}.View(), kStereo48);
    const std::vector<float> out = RunDelay(delay, Signal_Impulse(8, 2), 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DelayEffect, AFractionalTimeSplitsTheImpulseOverTwoTaps)
{
    const double time = 100.25 / 48000.0;
    // The time goes through single precision here because the split between the taps depends on
    // that rounding. The result is about 100.25 frames, so k is 100 and the fraction about 0.25.
    const double d = 48000.0 * double(float(time));
    const int32_t k = int32_t(d);
    const double fraction = d - k;
    // Guards the test itself: with a fraction near zero the second tap would be silent and prove
    // little.
    ASSERT_GT(fraction, 0.2);
    DelayEffect delay(TestParams{{0.0, time, 0.0, 1.0}}.View(), kStereo48);
    const std::vector<float> out = RunDelay(delay, Signal_Impulse(k + 4, 2), 2);
    // The echo comes one frame after the time, so the two taps are frames 101 and 102, with about
    // 0.75 and 0.25. Linear weights add up to 1 and keep the impulse's sum.
    EXPECT_FLOAT_EQ(out[size_t(k + 1) * 2], float(1.0 - fraction));
    EXPECT_FLOAT_EQ(out[size_t(k + 2) * 2], float(fraction));
    EXPECT_EQ(out[size_t(k) * 2], 0.0f);
    EXPECT_EQ(out[size_t(k + 3) * 2], 0.0f);
}

TEST(DelayEffect, FeedbackOneCirculatesUnchanged)
{
    DelayEffect delay(TestParams{{0.0, kDelayTime, 1.0, 1.0}}.View(), kStereo48);
    // The tenth repeat falls on frame 3760, the last one of these 3761.
    const std::vector<float> out = RunDelay(delay, Signal_Impulse(10 * (kDelayFrames + 1) + 1, 2), 2);
    for (int32_t repeat = 1; repeat <= 10; ++repeat) {
        // The added 1 selects the right channel, and a loss or gain in the loop would build up
        // over the ten passes.
        EXPECT_EQ(out[size_t(repeat) * (kDelayFrames + 1) * 2 + 1], 1.0f) << repeat;
    }
}

TEST(DelayEffect, ATimeChangeGlidesOver720FramesThenSettles)
{
    DelayEffect delay(TestParams{{0.0, kDelayTime, 0.0, 1.0}}.View(), kStereo48);
    // The change comes before the first frame, so the glide from 375 to 750 frames starts together
    // with the impulse.
    delay.UpdateParams(DelayEffect::kParamTime, 2.0 * kDelayTime);
    // Mid-glide the read point sweeps: the first echo comes between the two times.
    std::vector<float> in = Signal_Impulse(2000, 2);
    std::vector<float> out = RunDelay(delay, in, 2);
    int32_t echo = -1;
    // Frame 0 is left out and the search ends at the first sample that is not zero. The bounds
    // below admit frames 377 to 751, the last being where the new time puts its echo.
    for (int32_t f = 1; f < 2000 && echo < 0; ++f) {
        echo = out[size_t(f) * 2] != 0.0f ? f : -1;
    }
    EXPECT_GT(echo, kDelayFrames + 1);
    EXPECT_LT(echo, 2 * kDelayFrames + 2);
    // After the glide the time is the new one exactly.
    out = RunDelay(delay, Signal_Impulse(2 * kDelayFrames + 3, 2), 2);
    EXPECT_EQ(out[size_t(2 * kDelayFrames + 1) * 2], 1.0f);
}

TEST(DelayEffect, ADeviceChangeClearsTheLine)
{
    DelayEffect delay(TestParams{{0.0, kDelayTime, 0.5, 1.0}}.View(), kStereo48);
    // After 100 frames the impulse is still inside the line, unheard. Had the change of rate kept
    // it, it would surface in the silence below.
    RunDelay(delay, Signal_Impulse(100, 2), 2);
    delay.SetDeviceFormat(DeviceFormat{44100, 2});
    // The line holds five seconds and one frame: 5 * 44100 + 1 here and 5 * 48000 + 1 further
    // down.
    EXPECT_EQ(delay.GetLine().GetFrames(), 220501);
    const std::vector<float> silence = Signal_Constant(2000, 2, 0.0f);
    EXPECT_EQ(RunDelay(delay, silence, 2), silence);
    delay.SetDeviceFormat(kStereo48);
    EXPECT_EQ(delay.GetLine().GetFrames(), 240001);
}

TEST(DelayEffect, BlocksWiderOrNarrowerThanTheLineStayInside)
{
    // Prepared for 2 channels, given 6: channels 2-5 pass through.
    DelayEffect narrow(TestParams{{0.0, 0.0, 0.0, 1.0}}.View(), kStereo48);
    std::vector<float> out = RunDelay(narrow, Signal_Impulse(4, 6), 6);
    // Frame 0 loses its two delayed channels and keeps the other four, and frame 1 brings the two
    // back. The echo sits six values on, so the block's own channel count sets the stride.
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Prepared for 6, given 2: both are delayed with the block's stride.
    DelayEffect wide(TestParams{{0.0, 0.0, 0.0, 1.0}}.View(), kSurround44);
    out = RunDelay(wide, Signal_Impulse(3, 2), 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 1, 0, 0}));
}

TEST(DelayEffect, NaNAndRateZeroLeaveItWorking)
{
    DelayEffect delay(TestParams{{0.0, kNaN, kNaN, kNaN}}.View(), DeviceFormat{0, 0});
    // Five seconds at rate 0 are no frames, so just the one extra frame is left, which still gives
    // the read and write positions a valid place.
    EXPECT_EQ(delay.GetLine().GetFrames(), 1);
    for (uint32_t index = 0; index <= 3; ++index) {
        // NaN goes to each parameter in turn, bypass included. The echo at the end of the test
        // shows that the effect is neither bypassed nor stuck.
        delay.UpdateParams(index, kNaN);
    }
    std::vector<float> out = RunDelay(delay, Signal_Sine(960, 2, 100.0, 48000, 0.5), 2);
    EXPECT_TRUE(Signal_AllFinite(out));
    delay.SetDeviceFormat(kStereo48);
    out = RunDelay(delay, Signal_Impulse(kDelayFrames * 30, 2), 2);
    // The defaults: 0.2 s (9600 frames and a little, from single precision) at mix 0.35.
    EXPECT_NEAR(out[size_t(9601) * 2], 0.35f, 1e-4);
}

// A single-precision reverberator written out from the published structure, one per channel.
class TestReverb {
public:
    // Sizes are given for 44100 Hz and scaled by the rate, so 1116 becomes 1214.69 and rounds to
    // 1215 at 48000. Odd channels add 23 before scaling, which keeps left and right from ringing
    // alike.
    TestReverb(int32_t channel, double rate, float feedback, float damp)
    {
        static const int32_t combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int32_t allpasses[] = {556, 441, 341, 225};
        const int32_t spread = channel % 2 == 1 ? 23 : 0;
        for (int32_t tuning : combs) {
            m_Combs.push_back({std::vector<float>(size_t(std::lround((tuning + spread) * rate / 44100.0)), 0.0f)});
        }
        for (int32_t tuning : allpasses) {
            m_Allpasses.push_back({std::vector<float>(size_t(std::lround((tuning + spread) * rate / 44100.0)), 0.0f)});
        }
        m_Feedback = feedback;
        m_Damp1 = damp;
        m_Damp2 = 1.0f - damp;
    }

    // Sends one sample through eight combs side by side and then four allpasses in a row. The
    // results are compared bit for bit with the effect, so even the order of the additions and
    // multiplications must stay as it is.
    float Process(float x, float wet)
    {
        const float in = x * 0.015f;
        float sum = 0.0f;
        for (Line& comb : m_Combs) {
            // Each line is read before it is written at the same index, so its delay is exactly
            // its length.
            const float out = Flush(comb.Samples[comb.Index]);
            // A one-pole low-pass inside the loop: the higher the damping, the more of the
            // previous value is kept and the faster high frequencies die away.
            comb.Store = Flush(out * m_Damp2 + m_Damp1 * comb.Store);
            comb.Samples[comb.Index] = comb.Store * m_Feedback + in;
            comb.Index = (comb.Index + 1) % comb.Samples.size();
            sum += out;
        }
        float v = sum;
        for (Line& allpass : m_Allpasses) {
            const float bo = Flush(allpass.Samples[allpass.Index]);
            // Must use the incoming v, so the line is written before v is replaced by the output
            // two lines down.
            allpass.Samples[allpass.Index] = bo * 0.5f + v;
            allpass.Index = (allpass.Index + 1) % allpass.Samples.size();
            v = bo - v;
        }
        // The dry part takes x as it came, without flushing, so denormal input survives at wet 0.
        return (1.0f - wet) * x + v * wet;
    }

private:
    // Serves both kinds of filter; Store is the low-pass memory of a comb, and the allpasses leave
    // it at 0.
    struct Line {
        std::vector<float> Samples;
        size_t Index = 0;
        float Store = 0.0f;
    };
    // Turns just the denormals into zero; normal values, infinities and NaN pass unchanged.
    static float Flush(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v; }

    std::vector<Line> m_Combs;
    std::vector<Line> m_Allpasses;
    float m_Feedback, m_Damp1, m_Damp2;
};

TEST(Reverb1Effect, ImpulseResponseMatchesTheReferenceReverberator)
{
    for (const DeviceFormat format : {kStereo48, kSurround44}) {
        const int32_t channels = int32_t(format.Channels);
        const double size = 0.6, damp = 0.3, mix = 0.5;
        Reverb1Effect reverb(TestParams{{0.0, size, damp, mix}}.View(), format);
        std::vector<TestReverb> reference;
        for (int32_t c = 0; c < channels; ++c) {
            // Size 0.6 gives a feedback of about 0.868 and damp 0.3 about 0.12. Both are worked
            // out in double and narrowed once, since rounding earlier could change the last bit
            // and break the exact comparison.
            reference.emplace_back(c, format.SampleRate, float(size * 0.2800000011920929 + 0.699999988079071),
                                   float(damp * 0.4000000059604645));
        }
        std::vector<float> samples = Signal_Impulse(20000, channels);
        for (int32_t c = 0; c < channels; ++c) {
            // A second impulse of a different height in each channel, so channels that were
            // swapped or shared would show up.
            samples[size_t(100) * channels + c] = -0.5f * float(c + 1);
        }
        // The effect writes over its input, which the reference still needs.
        const std::vector<float> in = samples;
        Effect_RunBlocks(reverb, samples, channels);
        for (int32_t f = 0; f < 20000; ++f) {
            for (int32_t c = 0; c < channels; ++c) {
                // Process moves the reference on by one sample, so it must be called once for each
                // sample and in frame order.
                ASSERT_EQ(samples[size_t(f) * channels + c], reference[c].Process(in[size_t(f) * channels + c], 0.5f))
                    << f << " " << c;
            }
        }
        // The tail still sounds in the last frame, so the comparison did not just match silence
        // with silence.
        EXPECT_NE(samples[size_t(19999) * channels], 0.0f);
    }
}

TEST(Reverb1Effect, FilterSizesAndCoefficients)
{
    Reverb1Effect reverb(TestParams{{0.0, 1.0, 1.0}}.View(), kStereo48);
    const int32_t evenCombs[] = {1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760};
    const int32_t evenAllpasses[] = {605, 480, 371, 245};
    const int32_t oddTunings[] = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(reverb.GetComb(i).Size, evenCombs[i]) << i;
        // Eight combs stand together for each channel, so 8 to 15 are the right channel's. Its
        // tunings already contain the added 23, as in 1116 + 23 = 1139.
        EXPECT_EQ(reverb.GetComb(8 + i).Size, std::lround(oddTunings[i] * 48000.0 / 44100.0)) << i;
        EXPECT_EQ(reverb.GetComb(16 + i).Size, 0) << "channel 2 unprepared";
    }
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reverb.GetAllpass(i).Size, evenAllpasses[i]) << i;
        EXPECT_EQ(reverb.GetAllpass(i).Feedback, 0.5f);
    }
    // The feedback runs from 0.7 at size 0 to 0.98 at size 1, and the damping from 0 to 0.4.
    EXPECT_FLOAT_EQ(reverb.GetComb(0).Feedback, 0.98f);
    EXPECT_FLOAT_EQ(reverb.GetComb(0).Damp1, 0.4f);
    EXPECT_FLOAT_EQ(reverb.GetComb(0).Damp2, 0.6f);
    reverb.UpdateParams(Reverb1Effect::kParamSize, 0.0);
    reverb.UpdateParams(Reverb1Effect::kParamDamp, 0.0);
    // Comb 15 is the last one of the second channel, so the change must have reached beyond the
    // first channel's filters.
    EXPECT_FLOAT_EQ(reverb.GetComb(15).Feedback, 0.7f);
    EXPECT_EQ(reverb.GetComb(15).Damp1, 0.0f);
    EXPECT_EQ(reverb.GetComb(15).Damp2, 1.0f);
    reverb.UpdateParams(Reverb1Effect::kParamSize, kNaN);
    reverb.UpdateParams(Reverb1Effect::kParamDamp, kNaN);
    // After NaN the coefficients are still those that size 0 and damp 0 gave just before.
    EXPECT_FLOAT_EQ(reverb.GetComb(15).Feedback, 0.7f);
    EXPECT_EQ(reverb.GetComb(15).Damp1, 0.0f);
}

TEST(Reverb1Effect, WetZeroReturnsTheInputWhileTheTailBuilds)
{
    Reverb1Effect reverb(TestParams{{0.0, 0.7, 0.1, 0.0}}.View(), kSurround44);
    const std::vector<float> in = Signal_Sine(4410, 6, 330.0, 44100, 0.9);
    std::vector<float> out = in;
    Effect_RunBlocks(reverb, out, 6);
    // At wet 0 the output is 1 * x + v * 0, which is x exactly as long as the tail stays finite.
    EXPECT_EQ(out, in);
    // Bypass with a full wet mix: the output must be the input, yet the filters go on being fed.
    // The tail after bypass is lifted proves it, as that block holds nothing but silence.
    Reverb1Effect bypassed(TestParams{{1.0, 0.7, 0.1, 1.0}}.View(), kSurround44);
    out = in;
    Effect_RunBlocks(bypassed, out, 6);
    EXPECT_EQ(out, in);
    bypassed.UpdateParams(kEffectParamBypass, 0.0);
    std::vector<float> tail = Signal_Constant(100, 6, 0.0f);
    Effect_RunBlocks(bypassed, tail, 6);
    // Index 6 is the first channel of frame 1, so the tail is there almost at once.
    EXPECT_NE(tail[6], 0.0f);
}

// Feeds 2000 frames of silence, more than the longest comb of 1785 at 48 kHz, so what is left in
// any comb gets read at least once. It also moves the reverb on, so two reverbs stay comparable
// only after equally many calls.
std::vector<float> Tail(Reverb1Effect& reverb, int32_t channels)
{
    std::vector<float> tail = Signal_Constant(2000, channels, 0.0f);
    Effect_RunBlocks(reverb, tail, channels);
    return tail;
}

TEST(Reverb1Effect, AChannelChangeKeepsTheTailARateChangeClearsIt)
{
    Reverb1Effect kept(TestParams{{0.0, 0.8, 0.2, 1.0}}.View(), kStereo48);
    Reverb1Effect reference(TestParams{{0.0, 0.8, 0.2, 1.0}}.View(), kStereo48);
    // The block is processed in place, so the impulse has to be built again for the second reverb.
    std::vector<float> impulse = Signal_Impulse(3000, 2);
    Effect_RunBlocks(kept, impulse, 2);
    impulse = Signal_Impulse(3000, 2);
    Effect_RunBlocks(reference, impulse, 2);

    kept.SetDeviceFormat(DeviceFormat{48000, 6});
    EXPECT_EQ(kept.GetChannelCount(), 6);
    const std::vector<float> wide = Tail(kept, 6);
    const std::vector<float> narrow = Tail(reference, 2);
    for (int32_t f = 0; f < 2000; ++f) {
        ASSERT_EQ(wide[size_t(f) * 6], narrow[size_t(f) * 2]) << f;
        ASSERT_EQ(wide[size_t(f) * 6 + 1], narrow[size_t(f) * 2 + 1]) << f;
        // Channel 4 was added by the change and starts with empty filters, so it has no tail of
        // its own.
        ASSERT_EQ(wide[size_t(f) * 6 + 4], 0.0f) << f;
    }
    kept.SetDeviceFormat(DeviceFormat{48000, 1});
    EXPECT_EQ(kept.GetComb(8).Size, 0);
    // The first channel keeps ringing through a second change that drops the other filters.
    EXPECT_NE(Tail(kept, 1)[10], 0.0f);

    kept.SetDeviceFormat(DeviceFormat{44100, 2});
    EXPECT_EQ(kept.GetComb(0).Size, 1116);
    EXPECT_EQ(kept.GetComb(8).Size, 1139);
    // New filter lengths would make the old contents meaningless, and the reverb starts from
    // silence.
    EXPECT_EQ(Tail(kept, 2), Signal_Constant(2000, 2, 0.0f));
}

TEST(Reverb1Effect, BlocksWiderOrNarrowerThanPreparedStayInside)
{
    Reverb1Effect stereo(TestParams{{0.0, 0.7, 0.1, 1.0}}.View(), kStereo48);
    std::vector<float> six = Signal_Constant(960, 6, 0.5f);
    Effect_RunBlocks(stereo, six, 6);
    // The mix is fully wet, so a prepared channel no longer shows its constant input. Channels 2
    // and 5 have no filters here and keep 0.5.
    EXPECT_NE(six[size_t(959) * 6], 0.5f);
    for (int32_t f = 0; f < 960; ++f) {
        ASSERT_EQ(six[size_t(f) * 6 + 2], 0.5f);
        ASSERT_EQ(six[size_t(f) * 6 + 5], 0.5f);
    }
    Reverb1Effect surround(TestParams{{0.0, 0.7, 0.1, 1.0}}.View(), kSurround44);
    std::vector<float> two = Signal_Impulse(3000, 2);
    Effect_RunBlocks(surround, two, 2);
    EXPECT_TRUE(Signal_AllFinite(two));
    Reverb1Effect reference(TestParams{{0.0, 0.7, 0.1, 1.0}}.View(), DeviceFormat{44100, 2});
    std::vector<float> expected = Signal_Impulse(3000, 2);
    Effect_RunBlocks(reference, expected, 2);
    // A reverb prepared for six channels must treat a stereo block just as one prepared for two
    // does at the same rate. Stepping by its own six channels would mix up frames and end outside
    // the block.
    EXPECT_EQ(two, expected);
}

TEST(Reverb1Effect, ADyingTailReachesZeroWithoutDenormalsAndLeavesTheModesAlone)
{
    Reverb1Effect reverb(TestParams{{0.0, 0.0, 1.0, 1.0}}.View(), kStereo48);
    // This register holds the rounding and denormal modes along with the sticky exception flags,
    // so the later comparison asks for the whole register to be as before.
    const uint32_t mode = _mm_getcsr();
    // A comb feedback of 0.7 falls below the smallest normal within about 400000 frames.
    std::vector<float> samples = Signal_Impulse(48000 * 10, 2);
    Effect_RunBlocks(reverb, samples, 2);
    EXPECT_EQ(_mm_getcsr(), mode);
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_NE(std::fpclassify(samples[i]), FP_SUBNORMAL) << i;
    }
    EXPECT_EQ(samples.back(), 0.0f);
    // The dry part is not flushed: denormal input comes back as it was.
    Reverb1Effect dry(TestParams{{0.0, 0.7, 0.1, 0.0}}.View(), kStereo48);
    std::vector<float> tiny = Signal_Constant(100, 2, std::numeric_limits<float>::denorm_min());
    Effect_RunBlocks(dry, tiny, 2);
    EXPECT_EQ(tiny, Signal_Constant(100, 2, std::numeric_limits<float>::denorm_min()));
}

TEST(Reverb1Effect, ARateOfZeroGivesOneSampleFilters)
{
    Reverb1Effect reverb({}, DeviceFormat{0, 2});
    // The lengths would round to 0 at this rate. They are held at 1 so that an index always has a
    // sample to point to, and so that the channel differs from an unprepared one, whose size is 0.
    EXPECT_EQ(reverb.GetComb(0).Size, 1);
    std::vector<float> out = Signal_Sine(960, 2, 100.0, 48000, 0.5);
    Effect_RunBlocks(reverb, out, 2);
    EXPECT_TRUE(Signal_AllFinite(out));
}

}  // namespace
