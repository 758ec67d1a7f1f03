// The WASAPI output under Wine with an ALSA default PCM that writes raw samples to a file: each
// offered format opens as tabled, a sound lands in the file, and a reopened device catches up.
// Run by the KVAL_Wasapi_* ctest entries, which name the case and the file; skipped elsewhere.
#include "KvalTestSupport.h"

#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCdevice_wasapi.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kSoundFrames = kRate / 4;
// How long the sound may take to land in the file: far beyond its 250 ms, for machines under load.
constexpr int kLandMilliseconds = 20000;
constexpr int kPollMilliseconds = 100;
constexpr float kFloatTolerance = 1e-6f;
constexpr float kS16Step = 1.0f / 32768.0f;
constexpr float kCentreSpread = 0.707f;

struct OutputCase {
    const char* Name;
    uint32_t Format;
    uint32_t Channels;
    // The speaker of each channel of a file frame: Wine hands 5.1 to ALSA in ALSA's own order.
    uint32_t FileOrder[6];
};

constexpr OutputCase kCases[] = {
    {"float2", AL_FORMAT_STEREO_FLOAT32, 2, {FRONT_LEFT, FRONT_RIGHT}},
    {"s16x2", AL_FORMAT_STEREO16, 2, {FRONT_LEFT, FRONT_RIGHT}},
    {"quad", AL_FORMAT_QUAD32, 4, {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT}},
    {"surround51", AL_FORMAT_51CHN32, 6, {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT, FRONT_CENTER, LFE}},
};

const OutputCase* CaseFromEnvironment()
{
    const char* name = getenv("TANDREL_AUDIO_CASE");
    for (const OutputCase& c : kCases) {
        if (name && strcmp(name, c.Name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// The stereo test sound: a left ramp and a right half its size, inverted.
float Left(uint32_t i) { return float(i % 100 + 1) / 200.0f; }
float Right(uint32_t i) { return -Left(i) / 2.0f; }

// What output position p carries of frame i, as the mixer spreads a stereo source.
float Expected(uint32_t position, uint32_t i)
{
    switch (position) {
    case FRONT_LEFT:
    case BACK_LEFT:
        return Left(i);
    case FRONT_RIGHT:
    case BACK_RIGHT:
        return Right(i);
    case FRONT_CENTER:
        return kCentreSpread * Left(i) + kCentreSpread * Right(i);
    default:
        return 0.0f;
    }
}

std::vector<float> ReadSamples(const std::string& unixPath, uint32_t format)
{
    std::vector<float> samples;
    FILE* file = fopen(("Z:" + unixPath).c_str(), "rb");
    if (!file) {
        return samples;
    }
    if (Format_BytesPerSample(format) == 2) {
        int16_t value;
        while (fread(&value, 2, 1, file) == 1) {
            samples.push_back(float(value) * kS16Step);
        }
    } else {
        float value;
        while (fread(&value, 4, 1, file) == 1) {
            samples.push_back(value);
        }
    }
    fclose(file);
    return samples;
}

// The file's frames without the silent ones (every channel 0). The endpoint writes silence wherever the
// mixer was late, which a busy machine makes happen anywhere, also inside the sound; no frame of the
// test sound is silent (each channel carries a non-zero ramp or spread of one, LFE aside).
std::vector<float> SoundFrames(const std::vector<float>& samples, uint32_t channels)
{
    std::vector<float> sound;
    for (size_t at = 0; at + channels <= samples.size(); at += channels) {
        bool silent = true;
        for (uint32_t c = 0; c < channels; ++c) {
            silent = silent && samples[at + c] == 0.0f;
        }
        if (!silent) {
            sound.insert(sound.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                         samples.begin() + static_cast<std::ptrdiff_t>(at + channels));
        }
    }
    return sound;
}

class WasapiOutput : public testing::Test {
protected:
    void SetUp() override
    {
        Case = CaseFromEnvironment();
        if (!Case) {
            GTEST_SKIP() << "run by the KVAL_Wasapi_* entries";
        }
        Kval_ResetForTest();
        KVAL_State().Mixer = &Mixer;
        WasapiInitialiser_Start();
        Device = kvalcOpenDevice();
        Mixer.OnDeviceFormatChanged(DeviceFormat{Device->Frequency, Device->NumChan});
        Context = kvalcCreateContext(Device);
        kvalcMakeContextCurrent(Context);
    }

    void TearDown() override
    {
        if (!Case) {
            return;
        }
        if (Device) {
            kvalcCloseDevice(Device);
        }
        kvalcDestroyContext(Context);
        WasapiInitialiser_End();
        KVAL_State().Mixer = nullptr;
        Kval_ResetForTest();
    }

    void Play(uint32_t frames, bool looping)
    {
        Samples.clear();
        for (uint32_t i = 0; i < frames; ++i) {
            Samples.push_back(Left(i));
            Samples.push_back(Right(i));
        }
        Buffer.Data = Samples.data();
        Buffer.Size = int32_t(Samples.size() * sizeof(float));
        Buffer.Format = AL_FORMAT_STEREO_FLOAT32;
        Buffer.Frequency = kRate;
        Buffer.Frames = frames;
        Buffer.LoopEnd = frames;
        KVALScopedLock lock(Context->Lock);
        Source.Name = 1;
        Source.Buffer = &Buffer;
        Source.Type = AL_STATIC;
        Source.State = AL_PLAYING;
        Source.Looping = looping;
        Source.Direct = true;  // not placed in space: the whole gain on every channel
        ALCcontext_ListSource(Context, &Source);
        Context->ActiveSources.insert(&Source);
    }

    const OutputCase* Case = nullptr;
    BusGraph Mixer;
    ALCdevice_struct* Device = nullptr;
    ALCcontext* Context = nullptr;
    std::vector<float> Samples;
    ALbuffer Buffer;
    ALsource Source;
};

TEST_F(WasapiOutput, OpensAsTabledAndTheSoundLandsInTheFile)
{
    ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(Device), nullptr) << "no render endpoint: check the ALSA configuration";
    EXPECT_EQ(Device->Format, Case->Format);
    EXPECT_EQ(Device->NumChan, Case->Channels);
    EXPECT_EQ(Device->Frequency, kRate);
    Play(kSoundFrames, false);
    // A loaded machine may mix and write late: the file is read until the whole sound is in it, its
    // frames in order with the silence the late mixes left taken out.
    std::vector<float> written;
    for (int waited = 0; waited < kLandMilliseconds; waited += kPollMilliseconds) {
        KVAL_Sleep(kPollMilliseconds);
        written = SoundFrames(ReadSamples(getenv("TANDREL_AUDIO_FILE"), Case->Format), Case->Channels);
        if (written.size() >= size_t(kSoundFrames - 1) * Case->Channels) {
            break;
        }
    }
    kvalcCloseDevice(Device);
    Device = nullptr;
    ASSERT_GE(written.size(), size_t(kSoundFrames - 1) * Case->Channels) << "the sound did not reach the file";
    const float tolerance = Format_BytesPerSample(Case->Format) == 2 ? kS16Step * 1.01f : kFloatTolerance;
    int mismatches = 0;
    // The sound's last frame is never mixed: the resampler has nothing to step towards.
    for (uint32_t i = 0; i + 1 < kSoundFrames; ++i) {
        for (uint32_t o = 0; o < Case->Channels; ++o) {
            const float expected = Expected(Case->FileOrder[o], i);
            const float got = written[size_t(i) * Case->Channels + o];
            if (std::fabs(got - expected) > tolerance && mismatches++ < 5) {
                ADD_FAILURE() << "frame " << i << " channel " << o << ": " << got << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(WasapiOutput, ReopenedDeviceResumesWhereTheSoundWouldBe)
{
    if (strcmp(Case->Name, "float2") != 0) {
        GTEST_SKIP() << "once is enough";
    }
    ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(Device), nullptr);
    Play(kRate * 20, false);
    KVAL_Sleep(300);
    auto sample = [&](uint32_t* position) {
        KVALScopedLock lock(Context->Lock);
        *position = Source.Position;
        return KVAL_NowNanoseconds();
    };
    uint32_t before = 0, after = 0;
    const int64_t closed = sample(&before);
    // What the upper half's tick does after the notification client raised the change.
    Audio_SignalDeviceChange();
    ASSERT_TRUE(Audio_ConsumeDeviceChange());
    kvalcCloseDevice(Device);
    KVAL_Sleep(300);  // no output meanwhile
    ASSERT_FALSE(Audio_IsFirstDevice());
    const int64_t reopened = KVAL_NowNanoseconds();
    Device = kvalcOpenDevice();
    kvalcSetContextsDevice(Context, Device);
    Mixer.OnDeviceFormatChanged(DeviceFormat{Device->Frequency, Device->NumChan});
    // The new device owes the closed time; its thread pays it with its first block. Read as soon as
    // that is done: a busy machine only makes the reading later, so the position only further on.
    for (int waited = 0; Device->CatchUpPending && waited < kLandMilliseconds; ++waited) {
        KVAL_Sleep(1);
    }
    ASSERT_FALSE(Device->CatchUpPending) << "the device's thread never mixed";
    sample(&after);
    // Without the catch-up the sound would be about one block on; with it, the closed time on (less
    // what the old endpoint had taken ahead).
    const double gap = double(reopened - closed) / 1e9 * kRate;
    EXPECT_GT(double(after - before), gap / 2);
}

}  // namespace
