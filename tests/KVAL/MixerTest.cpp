// Tests of block mixing: exact samples, ends, loops, channel spreading, start delays, gain ramps,
// output conversion and the step's bounds.
#include "KvalTestSupport.h"

#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Mixer.h"
#include "KVAL/src/RUZizeDO/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using MixerTest = KvalMixFixture;

// Division by a power of two is exact in float, so 16-bit samples can be compared with EXPECT_EQ;
// -32768 becomes exactly -1.0.
constexpr float kS16Scale = 1.0f / 32768.0f;

// Frame i holds (i + 1) / 16, which float stores exactly. Each frame differs from the others and
// none is 0, so an output sample tells which source frame was read and cannot be mistaken for
// silence.
std::vector<float> Ramp(int frames)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(float(i + 1) / 16.0f);
    }
    return samples;
}

TEST_F(MixerTest, EqualRatesGiveTheSamplesExactly)
{
    const std::vector<int16_t> s16 = {-32768, 0, 16384, 32767, -1};
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO16, s16.data(), s16.size() * 2));
    const std::vector<uint8_t> u8 = {128, 0, 255, 64, 192};
    // This source is mixed too, but at gain 0, so the 16-bit samples must come through unaltered
    // by it.
    MakeSource(MakeBuffer(AL_FORMAT_MONO8, u8.data(), u8.size()))->TargetGain = 0.0f;
    // Four of the five frames are asked for, because an unlooped source does not mix its last
    // frame.
    const std::vector<float> out = MixFloat(4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i * 2], float(s16[i]) * kS16Scale) << i;
        EXPECT_EQ(out[i * 2 + 1], float(s16[i]) * kS16Scale) << i;
    }
    EXPECT_EQ(source->Position, 0u);  // mixing reads copies; only the advance moves sources
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->Position, 4u);
    EXPECT_EQ(source->Fraction, 0u);

    // u8 128 is silence, 0 is -1.0.
    ALsource* u8Source = Sources.back().get();
    u8Source->TargetGain = 1.0f;
    source->TargetGain = 0.0f;
    // FirstMix makes the new target gains apply from the first sample. Without it both sources
    // would ramp from their old gains, and the 16-bit source would leak into the samples checked
    // below.
    u8Source->FirstMix = source->FirstMix = true;
    u8Source->Position = 0;
    const std::vector<float> u8Out = MixFloat(2);
    EXPECT_EQ(u8Out[0], 0.0f);
    EXPECT_EQ(u8Out[2], -1.0f);
}

TEST_F(MixerTest, TenFramesInASixteenFrameBlockMixNineAndRelease)
{
    std::vector<int16_t> s16(10);
    for (int i = 0; i < 10; ++i) {
        s16[i] = int16_t(1000 * (i + 1));
    }
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO16, s16.data(), s16.size() * 2));
    const std::vector<float> out = MixFloat(16);
    // Frame 8 is the ninth and last one mixed: 9000 / 32768.
    EXPECT_EQ(out[8 * 2], 9000 * kS16Scale);
    EXPECT_EQ(out[9 * 2], 0.0f);  // the held last frame is not counted
    EXPECT_EQ(out[15 * 2 + 1], 0.0f);
    Mixer_AdvanceSources(Device, 16);
    // Running out ends the source within the advance: it stops, lets go of its buffer and leaves
    // the active set. Its name goes to the voice manager's free names and not to the context's
    // released ones.
    EXPECT_EQ(source->State, AL_STOPPED);
    EXPECT_EQ(source->Buffer, nullptr);
    EXPECT_EQ(Context->ActiveSources.count(source), 0u);
    EXPECT_EQ(VoiceManager_FreeNames(), (std::vector<uint32_t>{source->Name}));
    EXPECT_TRUE(Context->ReleasedSourceNames.empty());
}

TEST_F(MixerTest, LoopTwoToSixRepeatsAndTheAdvanceAgrees)
{
    const std::vector<float> samples = Ramp(10);
    TestBuffer* buffer = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4);
    buffer->Record.LoopStart = 2;
    // The loop end is exclusive, so frames 2 to 5 repeat and frame 6 is not heard while looping.
    buffer->Record.LoopEnd = 6;
    ALsource* source = MakeSource(buffer);
    source->Looping = true;
    const std::vector<float> out = MixFloat(8);
    const int expected[] = {0, 1, 2, 3, 4, 5, 2, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i * 2], samples[expected[i]]) << i;
    }
    Mixer_AdvanceSources(Device, 8);
    // Mixing and advancing each work out the wrap, and they must agree: 2 + (8 - 2) % 4 = 4, the
    // frame that follows the 2, 3 at the end of the block.
    EXPECT_EQ(source->Position, 4u);
    EXPECT_EQ(source->State, AL_PLAYING);
}

TEST_F(MixerTest, StepLongerThanTheLoopWrapsByTheLoopLength)
{
    const std::vector<float> samples = Ramp(6);
    TestBuffer* buffer = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4);
    buffer->Record.LoopStart = 2;
    buffer->Record.LoopEnd = 4;
    ALsource* source = MakeSource(buffer);
    source->Looping = true;
    // Each step is longer than the loop's two frames, so subtracting the length once is not
    // enough: position 6 less 2 is 4, still outside, and only the remainder brings it to 2.
    source->Pitch = 3.0f;
    // Positions 0, 3, then every step of 3 wraps into [2, 4): 2, 3, 2, ...
    const std::vector<float> first = MixFloat(5);
    const int expected[] = {0, 3, 2, 3, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i * 2], samples[expected[i]]) << i;
    }
    Mixer_AdvanceSources(Device, 5);
    // Five steps of 3 make 15, and 2 + (15 - 2) % 2 = 3.
    EXPECT_EQ(source->Position, 3u);
    EXPECT_EQ(MixFloat(1)[0], samples[3]);  // the next block goes on where the last one stopped
}

TEST_F(MixerTest, UnusableLoopPointsPlayUnloopedOrClamped)
{
    const std::vector<float> samples = Ramp(6);
    TestBuffer* buffer = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4);
    buffer->Record.LoopStart = 4;
    buffer->Record.LoopEnd = 4;
    ALsource* source = MakeSource(buffer);
    source->Looping = true;
    Mixer_AdvanceSources(Device, 8);
    EXPECT_EQ(source->State, AL_STOPPED);  // end <= start: no loop, no division by zero

    TestBuffer* past = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4);
    past->Record.LoopStart = 3;
    past->Record.LoopEnd = 4000;  // clamped to the 6 frames
    ALsource* clamped = MakeSource(past);
    clamped->Looping = true;
    // The first source has stopped by now, so this block holds the clamped source alone. Its loop
    // covers frames 3 to 5.
    const std::vector<float> out = MixFloat(8);
    const int expected[] = {0, 1, 2, 3, 4, 5, 3, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i * 2], samples[expected[i]]) << i;
    }
    Mixer_AdvanceSources(Device, 8);
    // Eight frames from the start give 3 + (8 - 3) % 3 = 5.
    EXPECT_EQ(clamped->Position, 5u);
}

TEST_F(MixerTest, PositionPastTheDataMixesNothing)
{
    const std::vector<float> samples = Ramp(4);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    // A position far beyond the four frames must not be used to read samples. The block stays
    // silent, and the advance then stops the source.
    source->Position = 50;
    const std::vector<float> out = MixFloat(4);
    EXPECT_EQ(out[0], 0.0f);
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->State, AL_STOPPED);
}

TEST_F(MixerTest, StereoOnFivePointOneSpreadsToTheCentreOnly)
{
    UseFormat(AL_FORMAT_51CHN32);
    const std::vector<float> samples = {0.5f, 0.25f, 0.5f, 0.25f};
    MakeSource(MakeBuffer(AL_FORMAT_STEREO_FLOAT32, samples.data(), samples.size() * 4));
    const std::vector<float> out = MixFloat(2);
    // FL, FR, FC, LFE, BL, BR
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.25f);
    // The centre takes 0.707 of both source channels, about 0.530 here. The back pair repeats left
    // and right in full, and the LFE gets nothing.
    EXPECT_EQ(out[2], 0.707f * 0.5f + 0.707f * 0.25f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.5f);
    EXPECT_EQ(out[5], 0.25f);
}

// One row of the spread table: the share that a stereo source's Channel sends to the speaker at
// Position on a device with DeviceChannels outputs.
struct SpreadCase {
    int32_t DeviceChannels;
    uint32_t Format;
    int32_t Channel;
    uint32_t Position;
    float Spread;
};

TEST_F(MixerTest, ChannelSpreadTable)
{
    const SpreadCase cases[] = {
        {1, AL_FORMAT_MONO_FLOAT32, 0, FRONT_CENTER, 0.707f}, {2, AL_FORMAT_STEREO16, 1, FRONT_RIGHT, 1.0f},
        {2, AL_FORMAT_STEREO16, 0, FRONT_RIGHT, 0.0f},        {4, AL_FORMAT_QUAD32, 1, BACK_RIGHT, 1.0f},
        {6, AL_FORMAT_51CHN32, 0, LFE, 0.0f},                  {7, AL_FORMAT_61CHN32, 1, BACK_CENTER, 0.707f},
        {8, AL_FORMAT_71CHN32, 0, SIDE_LEFT, 0.5f},            {8, AL_FORMAT_71CHN32, 1, SIDE_LEFT, 0.0f},
        {8, AL_FORMAT_71CHN32, 1, FRONT_CENTER, 0.707f},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.DeviceChannels << " channels, position " << c.Position);
        UseFormat(c.Format);
        int32_t output = 0;
        // The table names speakers, while the function wants an output index, so the device's
        // channel order is searched. The loop has no other end, so a new row must use a position
        // that its format contains.
        while (Device->ChannelOrder[output] != c.Position) {
            ++output;
        }
        EXPECT_EQ(Mixer_ChannelSpread(Device, 2, c.DeviceChannels, c.Channel, output), c.Spread);
        // The table applies to stereo sources only: a mono source reaches each of these outputs at
        // full level, and three source channels give 0.
        EXPECT_EQ(Mixer_ChannelSpread(Device, 1, c.DeviceChannels, c.Channel, output), 1.0f);
        EXPECT_EQ(Mixer_ChannelSpread(Device, 3, c.DeviceChannels, c.Channel, output), 0.0f);
    }
    // A device with three channels has no stereo spread, so the share is 0.
    EXPECT_EQ(Mixer_ChannelSpread(Device, 2, 3, 0, 0), 0.0f);
}

TEST_F(MixerTest, SourceStartedFiveMillisecondsLateBeginsTwoHundredFortyFramesIn)
{
    const std::vector<float> samples(4000, 0.25f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    constexpr int64_t kClock = 1000000000000;
    KVAL_State().AudioClock = kClock;
    // The clock counts nanoseconds: 5,000,000 of them are 5 ms, or 240 frames at 48 kHz.
    source->StartTime = kClock + 5000000;
    const std::vector<float> out = MixFloat(1600);
    EXPECT_EQ(out[239 * 2], 0.0f);
    EXPECT_EQ(out[240 * 2], 0.25f);
    EXPECT_EQ(source->FramesThisBlock, 1360u);
    Mixer_AdvanceSources(Device, 1600);
    // The advance moves the source by the 1360 frames that it played, 1600 - 240, and not by the
    // whole block. Otherwise the delay would be cut out of the sound.
    EXPECT_EQ(source->Position, 1360u);
}

TEST_F(MixerTest, GainsRampOverOneBlock)
{
    const std::vector<float> input(6, 1.0f);
    // Only the left gain changes, from 0 to 1. The right one stays at 1, which shows that each
    // output channel ramps separately.
    const float previous[8] = {0.0f, 1.0f};
    const float target[8] = {1.0f, 1.0f};
    struct Case {
        int32_t RampLength;
        std::vector<float> Left;
    };
    // The gain moves by the difference divided by the ramp length per frame: 1 / 4 = 0.25 in the
    // first case, where frames 4 and 5 then hold the target. These steps are exact in float, so
    // equality works.
    const Case cases[] = {
        {4, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},
        {0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},  // no ramp: the previous gain stays
        {8, {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f}},  // a ramp longer than the frames stops where it got
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RampLength);
        std::vector<float> out(12, 0.0f);
        Mixer_MixChannels(Device, 1, input.data(), 2, out.data(), previous, target, c.RampLength, 0, 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i * 2], c.Left[i]) << i;
            EXPECT_EQ(out[i * 2 + 1], 1.0f) << i;  // unchanged gain: no ramp
        }
    }
}

TEST_F(MixerTest, SourceGainChangeRampsInTheMix)
{
    const std::vector<float> samples(64, 1.0f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    // This first block settles the gains at 1, so that the change below has a value to ramp from.
    MixFloat(4);
    Mixer_AdvanceSources(Device, 4);
    source->TargetGain = 0.0f;
    const std::vector<float> out = MixFloat(4);
    // Over four frames the gain goes 1, 0.75, 0.5, 0.25. The target itself is reached as the block
    // ends, and the stored gains already hold it for the next one.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 0.75f);
    EXPECT_EQ(out[6], 0.25f);
    EXPECT_EQ(source->Gains[0], 0.0f);
    EXPECT_EQ(source->Gain, 0.0f);
}

TEST_F(MixerTest, SixteenBitOutputClampsAndTruncates)
{
    UseFormat(AL_FORMAT_STEREO16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples = {1.5f, -1.0f, nan, 0.99999f, -1.5f, 0.5f, -0.00002f};
    MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    // The 1234 fill would show up in any sample that the mixer failed to write.
    std::vector<int16_t> out(14, 1234);
    Mixer_MixBlock(Device, out.data(), 7, true);
    // Full scale is 32768, so 1.5 is clamped to 32767 and -1.5 to -32768. 0.99999 gives 32767.67
    // and is cut to 32767, and NaN becomes silence.
    const int16_t expected[] = {32767, -32768, 0, 32767, -32768, 16384, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i * 2], expected[i]) << i;
    }
}

TEST_F(MixerTest, StepIsBoundedAndNeverUndefined)
{
    const std::vector<float> samples = Ramp(8);
    TestBuffer* buffer = MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4);
    ALsource* source = MakeSource(buffer);
    struct Case {
        float Pitch;
        uint32_t Step;
    };
    // The step is a fixed-point number in which kFractionOne advances one source frame per output
    // frame. Negative and NaN pitches give 0 and huge ones the upper bound, because converting
    // such floats to an integer unchecked is undefined.
    const Case cases[] = {{1.0f, kFractionOne},
                          {0.5f, kFractionOne / 2},
                          {-1.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {1e30f, kMaxResampleStep},
                          {std::numeric_limits<float>::infinity(), kMaxResampleStep}};
    for (const Case& c : cases) {
        source->Pitch = c.Pitch;
        EXPECT_EQ(Resample_Step(source, &buffer->Record, Device), c.Step) << c.Pitch;
    }
    // The largest step over a long catch-up stays inside the loop.
    buffer->Record.LoopStart = 1;
    buffer->Record.LoopEnd = 7;
    source->Looping = true;
    source->Pitch = 1e30f;
    // An hour at 48 kHz is 172,800,000 frames in a single call, and the position must still land
    // on frames 1 to 6.
    Mixer_AdvanceSources(Device, 48000ull * 3600);
    EXPECT_GE(source->Position, 1u);
    EXPECT_LT(source->Position, 7u);
    EXPECT_EQ(source->State, AL_PLAYING);
}

TEST_F(MixerTest, MismatchedBusFormatMixesSilence)
{
    const std::vector<float> samples(16, 0.5f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    // The mixer now expects six channels while the device still has two, and a block between the
    // two formats must come out silent.
    Mixer->OnDeviceFormatChanged(DeviceFormat{48000, 6});
    const std::vector<float> out = MixFloat(4);
    for (float sample : out) {
        EXPECT_EQ(sample, 0.0f);
    }
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->Position, 4u);  // time goes on while the bus graph catches up
    Mixer->OnDeviceFormatChanged(DeviceFormat{48000, 2});
    // Once the formats agree again the source is heard at full level from the first sample.
    EXPECT_EQ(MixFloat(1)[0], 0.5f);
}

TEST_F(MixerTest, FormatWithoutResamplerIsLoggedAndSkipped)
{
    // The capture has to exist before the mix, since the message is written while the block is
    // mixed.
    KvalLogCapture log;
    const std::vector<double> samples(8, 0.5);
    MakeSource(MakeBuffer(AL_FORMAT_MONO_DOUBLE_EXT, samples.data(), samples.size() * 8));
    const std::vector<float> out = MixFloat(4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(log.Count("no mixing function for 1 source channels 8 source bytes\n"), 1);
}

TEST_F(MixerTest, CatchUpWithoutAReferenceAdvancesNothing)
{
    const std::vector<float> samples(64, 0.5f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    // A catch-up is requested with no earlier time to measure from. The request is cleared all the
    // same, and the source stays where it was.
    Device->CatchUpPending = true;
    Device_CatchUp(Device, 16);
    EXPECT_FALSE(Device->CatchUpPending);
    EXPECT_EQ(source->Position, 0u);
}

TEST_F(MixerTest, FadingSourceAtZeroGainIsReleased)
{
    const std::vector<float> samples(64, 0.5f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    source->State = AL_STOPPING;
    // While any gain is left the fading source lives on. Only 8 of its 64 frames are passed in
    // this test, so the stop below comes from the zero gain and not from the end of the data.
    source->Gain = 0.1f;
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->State, AL_STOPPING);
    source->Gain = 0.0f;
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->State, AL_STOPPED);
}

TEST_F(MixerTest, StreamingSourceWalksItsQueueAndWaitsWhenItRunsOut)
{
    const std::vector<float> first = {0.1f, 0.2f, 0.3f};
    const std::vector<float> second = {0.4f, 0.5f, 0.6f};
    TestBuffer* a = MakeBuffer(AL_FORMAT_MONO_FLOAT32, first.data(), 12);
    TestBuffer* b = MakeBuffer(AL_FORMAT_MONO_FLOAT32, second.data(), 12);
    // The queue is linked in both directions and the source holds its head, tail and count, so a
    // hand-built queue has to set all of them consistently.
    a->Record.QueueNext = &b->Record;
    b->Record.QueuePrevious = &a->Record;
    ALsource* source = MakeSource(a);
    source->Type = AL_STREAMING;
    source->QueueHead = &a->Record;
    source->QueueTail = &b->Record;
    source->BuffersQueued = 2;
    // The block runs across the buffer boundary: all three frames of the first buffer are heard,
    // since the next one follows without a gap.
    const std::vector<float> out = MixFloat(5);
    const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i * 2], expected[i]) << i;
    }
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->Buffer, &b->Record);
    // Four frames use up the first buffer's three and leave one in the second. The finished buffer
    // drops out of the queue, so the count falls to 1 and the head moves on.
    EXPECT_EQ(source->Position, 1u);
    EXPECT_EQ(source->BuffersQueued, 1);
    EXPECT_EQ(source->QueueHead, &b->Record);
    // Without a buffer queue the source ends with its last queued buffer.
    Mixer_AdvanceSources(Device, 4);
    EXPECT_EQ(source->State, AL_STOPPED);
}

}  // namespace
