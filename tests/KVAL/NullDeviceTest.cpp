// Tests of the output device's opening and fallback, the null device's real-time mixing, and the
// catch-up after a device change.
#include "KvalTestSupport.h"

#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALCdevice_null.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/Mixer.h"
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kFallbackWarning =
    "Warning: Could not initialize audio output device. Falling back to dummy device.\n";
constexpr const char* kFallbackNote = "Note: No audio will be heard.\n";
constexpr double kNanosecondsPerSecond = 1e9;
constexpr uint32_t kRate = 48000;

double SecondsSince(int64_t start) { return double(KVAL_NowNanoseconds() - start) / kNanosecondsPerSecond; }

// A null device playing through a current context with the bus graph ready.
class NullDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        Kval_ResetForTest();
        Mixer = std::make_unique<BusGraph>();
        Mixer->OnDeviceFormatChanged(DeviceFormat{kRate, 2});
        KVAL_State().Mixer = Mixer.get();
        Device = kvalcOpenDevice();
        Context = kvalcCreateContext(Device);
        kvalcMakeContextCurrent(Context);
    }

    void TearDown() override
    {
        if (Device) {
            kvalcCloseDevice(Device);
        }
        kvalcDestroyContext(Context);
        KVAL_State().Mixer = nullptr;
        Mixer.reset();
        Kval_ResetForTest();
    }

    // Starts a mono 16-bit sound of frames now, the way the upper half's play does.
    ALsource* Play(uint32_t frames)
    {
        Samples.assign(frames, 1000);
        Buffer.Data = Samples.data();
        Buffer.Size = int32_t(frames * 2);
        Buffer.Format = AL_FORMAT_MONO16;
        Buffer.Frequency = kRate;
        Buffer.Frames = frames;
        Buffer.LoopEnd = frames;
        KVALScopedLock lock(Context->Lock);
        Source.Name = 7;
        Source.Buffer = &Buffer;
        Source.Type = AL_STATIC;
        Source.State = AL_PLAYING;
        Source.Direct = true;
        Source.StartTime = KVAL_NowNanoseconds();
        ALCcontext_ListSource(Context, &Source);
        Context->ActiveSources.insert(&Source);
        return &Source;
    }

    uint32_t StateOf(ALsource* source)
    {
        KVALScopedLock lock(Context->Lock);
        return source->State;
    }

    KvalLogCapture Log;
    std::unique_ptr<BusGraph> Mixer;
    ALCdevice_struct* Device = nullptr;
    ALCcontext* Context = nullptr;
    std::vector<int16_t> Samples;
    ALbuffer Buffer;
    ALsource Source;
};

TEST_F(NullDeviceTest, WithoutAnEndpointTheNullDeviceRunsAndSaysSoOnce)
{
    auto* null = dynamic_cast<ALCdevice_null*>(Device);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(Device->Format, AL_FORMAT_STEREO16);
    EXPECT_EQ(Device->Frequency, 48000u);
    EXPECT_EQ(Device->UpdateSize, 1600u);
    EXPECT_EQ(Device->NumChan, 2u);
    EXPECT_EQ(Log.Count(kFallbackWarning), 1);
    EXPECT_EQ(Log.Count(kFallbackNote), 1);
    EXPECT_EQ(Log.Lines().size(), 2u);
    // With the output side started, a machine without a sound card falls back the same way.
    WasapiInitialiser_Start();
    ALCdevice_struct* again = kvalcOpenDevice();
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(again), nullptr);
    kvalcCloseDevice(again);
    WasapiInitialiser_End();
    EXPECT_EQ(Log.Count(kFallbackWarning), 2);
}

TEST_F(NullDeviceTest, TwoSecondSoundEndsWithinABlockOfTwoSeconds)
{
    ALsource* source = Play(2 * kRate);
    const int64_t start = source->StartTime;
    while (StateOf(source) != AL_STOPPED && SecondsSince(start) < 5.0) {
        KVAL_Sleep(1);
    }
    const double ended = SecondsSince(start);
    // The block holding the last frame may be mixed (and the source stopped) as its time begins.
    constexpr double kBlockSeconds = 1600.0 / 48000.0;
    EXPECT_GE(ended, 2.0 - kBlockSeconds);
    EXPECT_LE(ended, 2.08);  // one 33 ms block of granularity, the 1 ms poll and a busy machine's wake-ups
    EXPECT_EQ(VoiceManager_FreeNames(), (std::vector<uint32_t>{7}));
}

TEST_F(NullDeviceTest, StalledThreadMixesTheBlocksItOwesAtOnce)
{
    auto* null = dynamic_cast<ALCdevice_null*>(Device);
    ASSERT_NE(null, nullptr);
    while (null->BlocksMixed.load() < 2) {
        KVAL_Sleep(1);
    }
    uint64_t before = 0;
    {
        KVALScopedLock stall(Mixer->Lock());
        before = null->BlocksMixed.load();
        KVAL_Sleep(500);
    }
    // Owed blocks are mixed back to back, not one per period (that would take another 0.5 s).
    const int64_t released = KVAL_NowNanoseconds();
    while (null->BlocksMixed.load() - before < 15 && SecondsSince(released) < 1.0) {
        KVAL_Sleep(1);
    }
    EXPECT_LT(SecondsSince(released), 0.15);
    const uint64_t owed = null->BlocksMixed.load() - before;
    EXPECT_GE(owed, 15u);  // 0.5 s x 48000 / 1600
    EXPECT_LE(owed, 17u);
}

TEST_F(NullDeviceTest, StoppingEndsTheThreadPromptly)
{
    const int64_t start = KVAL_NowNanoseconds();
    Device->StopPlayback();
    EXPECT_LT(SecondsSince(start), 0.2);
}

TEST(DeviceChange, FlagsRecordTheChangeOnce)
{
    Kval_ResetForTest();
    EXPECT_TRUE(Audio_IsFirstDevice());
    EXPECT_FALSE(Audio_ConsumeDeviceChange());
    ALCdevice_struct before;
    EXPECT_FALSE(before.CatchUpPending);
    EXPECT_EQ(Audio_SignalDeviceChange(), 1u);
    EXPECT_EQ(Audio_SignalDeviceChange(), 0u);
    EXPECT_FALSE(Audio_IsFirstDevice());
    EXPECT_TRUE(Audio_ConsumeDeviceChange());
    EXPECT_FALSE(Audio_ConsumeDeviceChange());
    ALCdevice_struct after;
    EXPECT_TRUE(after.CatchUpPending);
    Kval_ResetForTest();
}

using CatchUpTest = KvalMixFixture;

TEST_F(CatchUpTest, ReopenedDeviceResumesWhereTheSoundWouldBe)
{
    const std::vector<float> samples(kRate * 4, 0.5f);
    ALsource* source = MakeSource(MakeBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), samples.size() * 4));
    MixFloat(1600);
    Mixer_AdvanceSources(Device, 1600);
    const int64_t lastBlock = KVAL_State().AudioClock;
    KVAL_Sleep(300);  // the output is away
    Device->CatchUpPending = true;
    Device_CatchUp(Device, 480);
    MixFloat(480);
    Mixer_AdvanceSources(Device, 480);
    const double expected = 1600 + double(KVAL_State().AudioClock - lastBlock) / kNanosecondsPerSecond * kRate;
    EXPECT_NEAR(double(source->Position), expected, 0.01 * kRate);
    EXPECT_FALSE(Device->CatchUpPending);
}

}  // namespace
