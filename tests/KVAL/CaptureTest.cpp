// Tests of the capture device without an endpoint: the converter on packets the tests build (rates,
// layouts, clamping, slices of large packets, silence), the ring's bounds, recording only while
// capturing, and the endpoint list and open when the system offers no capture endpoint.
#include "KvalTestSupport.h"

#include "KVAL/src/RUZizeDO/ALCdevice_capture_wasapi.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/CaptureConverter.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/WasapiCapture_RingBuffer.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A ring of 2 s of 16-bit samples at 16000 Hz.
constexpr uint32_t kRingBytes = 64000;

// Frame i of every channel holds the value of frame i.
std::vector<uint8_t> FloatPacket(uint32_t frames, uint32_t channels, float (*value)(uint32_t))
{
    std::vector<uint8_t> bytes(size_t(frames) * channels * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            const float v = value(i);
            std::memcpy(&bytes[(size_t(i) * channels + c) * 4], &v, 4);
        }
    }
    return bytes;
}

std::vector<uint8_t> ShortPacket(uint32_t frames, uint32_t channels, int16_t (*value)(uint32_t, uint32_t))
{
    std::vector<uint8_t> bytes(size_t(frames) * channels * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            const int16_t v = value(i, c);
            std::memcpy(&bytes[(size_t(i) * channels + c) * 2], &v, 2);
        }
    }
    return bytes;
}

float Thousandth(uint32_t i) { return float(i % 1000) / 1000.0f; }
int16_t Index(uint32_t i, uint32_t) { return int16_t(i); }
int16_t LeftRight(uint32_t i, uint32_t c) { return int16_t(c == 0 ? i : i + 100); }

class CaptureTest : public testing::Test {
protected:
    void SetUp() override { Kval_ResetForTest(); }
    void TearDown() override
    {
        Device.reset();
        Kval_ResetForTest();
    }

    // A device in the given input format with its ring, capturing.
    ALCdevice_capture_wasapi& Prepare(uint32_t rate, uint32_t channels, uint32_t bits)
    {
        Device = std::make_unique<ALCdevice_capture_wasapi>();
        Device->Rate = rate;
        Device->Channels = channels;
        Device->Bits = bits;
        WasapiCapture_PrepareForPackets(Device.get(), kRingBytes);
        Device->StartCapture();
        return *Device;
    }
    std::vector<int16_t> Recorded()
    {
        std::vector<int16_t> samples(Device->AvailableSamples());
        kvalcCaptureSamples(Device.get(), samples.data(), uint32_t(samples.size()));
        return samples;
    }

    std::unique_ptr<ALCdevice_capture_wasapi> Device;
};

TEST_F(CaptureTest, PacketsBecomeSixteenKilohertzSamplesOfTheFramesTheyStepThrough)
{
    struct Row {
        const char* Name;
        uint32_t Rate;
        uint32_t Channels;
        uint32_t Bits;
        uint32_t Frames;
        uint32_t Step;  // input frames per output sample, when whole
    };
    const Row rows[] = {
        {"48 kHz stereo float", 48000, 2, 32, 480, 3},
        {"16 kHz mono float", 16000, 1, 32, 160, 1},
        {"32 kHz mono float", 32000, 1, 32, 320, 2},
        {"48 kHz mono 16-bit", 48000, 1, 16, 480, 3},
        {"16 kHz stereo 16-bit", 16000, 2, 16, 160, 1},
        {"48 kHz stereo float, past Staging", 48000, 2, 32, 4096, 3},
        {"16 kHz mono 16-bit, past Output", 16000, 1, 16, 5000, 1},
    };
    for (const Row& row : rows) {
        ALCdevice_capture_wasapi& device = Prepare(row.Rate, row.Channels, row.Bits);
        const std::vector<uint8_t> packet = row.Bits == 32 ? FloatPacket(row.Frames, row.Channels, Thousandth)
                                                           : ShortPacket(row.Frames, row.Channels, Index);
        device.HandlePacket(packet.data(), row.Frames, false);
        const std::vector<int16_t> samples = Recorded();
        // Every frame the position lands on counts, the last one included.
        ASSERT_EQ(samples.size(), (row.Frames + row.Step - 1) / row.Step) << row.Name;
        for (size_t k = 0; k < samples.size(); ++k) {
            const uint32_t frame = uint32_t(k) * row.Step;
            const int16_t expected = row.Bits == 32 ? int16_t(Thousandth(frame) * 32767.0f) : int16_t(frame);
            ASSERT_EQ(samples[k], expected) << row.Name << " sample " << k;
        }
    }
}

TEST_F(CaptureTest, FortyFourKilohertzStepsByItsTruncatedRatio)
{
    CaptureConverter converter(44100, 1, 32);
    EXPECT_EQ(converter.Step(), 45158u);
    const std::vector<uint8_t> packet = FloatPacket(441, 1, Thousandth);
    std::vector<int16_t> out(2048);
    converter.StartPacket();
    const uint32_t count = converter.Convert(packet.data(), 441, out.data(), 2048);
    EXPECT_TRUE(converter.SliceDone());
    uint64_t position = 0;
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT_EQ(out[k], int16_t(Thousandth(uint32_t(position >> 14)) * 32767.0f)) << k;
        position += 45158;
    }
    EXPECT_GE(position >> 14, 441u);
    EXPECT_LT((position - 45158) >> 14, 441u);
    EXPECT_EQ(count, 161u);  // 160 x 45158 / 16384 = 440.99: frame 440 still counts
}

TEST_F(CaptureTest, StereoSixteenBitAveragesAndFloatsAreClamped)
{
    ALCdevice_capture_wasapi& stereo = Prepare(16000, 2, 16);
    const std::vector<uint8_t> pairs = ShortPacket(4, 2, LeftRight);
    stereo.HandlePacket(pairs.data(), 4, false);
    EXPECT_EQ(Recorded(), (std::vector<int16_t>{50, 51, 52, 53}));

    ALCdevice_capture_wasapi& mono = Prepare(16000, 1, 32);
    const float values[] = {2.0f, -3.0f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 0.5f};
    std::vector<uint8_t> packet(sizeof values);
    std::memcpy(packet.data(), values, sizeof values);
    mono.HandlePacket(packet.data(), 7, false);
    EXPECT_EQ(Recorded(), (std::vector<int16_t>{32767, -32767, 32767, -32767, 0, 32767, 16383}));
}

TEST_F(CaptureTest, SilentPacketsAreZeroedWholeAndNothingIsRecordedUntilCapturing)
{
    ALCdevice_capture_wasapi& device = Prepare(48000, 2, 32);
    const std::vector<uint8_t> loud = FloatPacket(480, 2, [](uint32_t) { return 0.5f; });
    device.HandlePacket(loud.data(), 480, true);
    const std::vector<int16_t> silence = Recorded();
    EXPECT_EQ(silence, std::vector<int16_t>(160, 0));
    device.HandlePacket(nullptr, 480, false);  // a packet without data is silence too
    EXPECT_EQ(Recorded(), std::vector<int16_t>(160, 0));

    device.StopCapture();
    device.HandlePacket(loud.data(), 480, false);
    EXPECT_EQ(device.AvailableSamples(), 0u);
    device.StartCapture();
    device.HandlePacket(loud.data(), 480, false);
    EXPECT_EQ(Recorded(), std::vector<int16_t>(160, 16383));
}

// The ring fills to its last whole sample: the one byte that stays free never takes half a sample,
// which would shift every later sample by a byte.
TEST_F(CaptureTest, TwoSecondsUnreadFillTheRingToItsLastWholeSampleAndTheRestIsDropped)
{
    ALCdevice_capture_wasapi& device = Prepare(16000, 1, 16);
    // 2.5 s in 10 ms packets.
    for (int packet = 0; packet < 250; ++packet) {
        const std::vector<uint8_t> samples = ShortPacket(160, 1, [](uint32_t i, uint32_t) { return int16_t(i); });
        device.HandlePacket(samples.data(), 160, false);
    }
    EXPECT_EQ(device.Ring->Available(), 63998u);
    EXPECT_EQ(device.AvailableSamples(), 31999u);
    // The oldest data is kept: the first packet reads back first, and every sample after it in step
    // (a packet written after the ring filled does not land shifted).
    std::vector<int16_t> all(31999);
    kvalcCaptureSamples(&device, all.data(), uint32_t(all.size()));
    for (uint32_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], int16_t(i % 160)) << i;
    }
    const std::vector<uint8_t> later = ShortPacket(160, 1, [](uint32_t i, uint32_t) { return int16_t(i); });
    device.HandlePacket(later.data(), 160, false);
    std::vector<int16_t> next(160);
    kvalcCaptureSamples(&device, next.data(), 160);
    for (uint32_t i = 0; i < 160; ++i) {
        ASSERT_EQ(next[i], int16_t(i)) << i;
    }
}

TEST(CaptureRingTest, ReadsAndWritesWrapAndNeverOverrun)
{
    Kval_ResetForTest();
    WasapiCapture_RingBuffer ring(8);
    const char text[] = "abcdefghij";
    char out[16] = {};
    // Seven bytes are free: three whole samples go in, never half of a fourth.
    EXPECT_EQ(ring.Write(text, 10), 6u);
    EXPECT_EQ(ring.Available(), 6u);
    EXPECT_EQ(ring.Write(text, 2), 0u);  // the one free byte holds no sample
    EXPECT_EQ(ring.Read(out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(ring.Write(text + 6, 4), 4u);  // wraps
    EXPECT_EQ(ring.Available(), 6u);
    EXPECT_EQ(ring.Read(out, 16), 6u);
    EXPECT_EQ(std::string(out, 6), "efghij");
    EXPECT_EQ(ring.Read(out, 16), 0u);
}

TEST(CaptureConverterTest, OnlyMonoAndStereoOfSixteenOrThirtyTwoBitsConvert)
{
    struct Row {
        uint32_t Channels;
        uint32_t Bits;
        bool Handled;
    };
    const Row rows[] = {{1, 16, true}, {2, 16, true}, {1, 32, true}, {2, 32, true},
                        {1, 8, false}, {2, 24, false}, {4, 32, false}, {6, 16, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(CaptureConverter::Handles(row.Channels, row.Bits), row.Handled) << row.Channels << "x" << row.Bits;
    }
}

TEST(CaptureEndpointTest, WithoutACaptureEndpointTheListIsEmptyAndNoNameOpens)
{
    Kval_ResetForTest();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    KvalLogCapture log;
    const char* list = kvalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], '\0');
    EXPECT_EQ(kvalcCaptureOpenDevice("Microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(log.Count("could not find device Microphone\n"), 1);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

// Against the private PulseAudio server of the KVAL_Capture entry (which alone sets PULSE_SERVER):
// its pipe source "KvalTone" plays a 400 Hz tone in real time.
class CaptureDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "run by the KVAL_Capture entry";
        }
        Kval_ResetForTest();
        Com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override
    {
        Kval_ResetForTest();
        if (SUCCEEDED(Com)) {
            CoUninitialize();
        }
    }
    // The listed name of the tone's source, or an empty text.
    static std::string ToneName()
    {
        std::string all;
        for (const char* entry = kvalcListCaptureDevices(); *entry; entry += strlen(entry) + 1) {
            all += std::string("[") + entry + "]";
            if (strstr(entry, "KvalTone")) {
                return entry;
            }
        }
        ADD_FAILURE() << "no tone source among " << all;
        return std::string();
    }
    static void Pause(DWORD milliseconds) { Sleep(milliseconds); }

    HRESULT Com = E_FAIL;
};

TEST_F(CaptureDeviceTest, TheToneSourceIsListedAndOpensAtSixteenKilohertzFloat)
{
    KvalLogCapture log;
    const std::string name = ToneName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(kvalcCaptureOpenDevice((name + "x").c_str(), 16000, AL_FORMAT_MONO16, 32000), nullptr);
    ALCdevice_struct* device = kvalcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(log.Count("Using audio input with stream format: 16000 Hz - 1 channel(s) - 32 bits/sample\n"), 1);
    Pause(300);
    EXPECT_EQ(device->AvailableSamples(), 0u);  // not capturing
    kvalcCaptureCloseDevice(device);
    delete device;
    // Once closed, it opens again.
    device = kvalcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    kvalcCaptureCloseDevice(device);
    delete device;
}

TEST_F(CaptureDeviceTest, AFedToneArrivesAsSixteenKilohertzSamplesOfIt)
{
    const std::string name = ToneName();
    ASSERT_FALSE(name.empty());
    ALCdevice_struct* device = kvalcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    kvalcCaptureStart(device);
    Pause(1500);
    std::vector<int16_t> samples(device->AvailableSamples());
    kvalcCaptureSamples(device, samples.data(), uint32_t(samples.size()));
    kvalcCaptureCloseDevice(device);
    delete device;
    // Leave out the start, where the stream may still be filling.
    ASSERT_GT(samples.size(), 16000u);
    const std::vector<int16_t> steady(samples.end() - 16000, samples.end());
    int crossings = 0;
    for (size_t i = 1; i < steady.size(); ++i) {
        crossings += (steady[i - 1] < 0) != (steady[i] < 0) ? 1 : 0;
    }
    // One second of 400 Hz crosses zero 800 times.
    EXPECT_NEAR(crossings, 800, 8);
}

TEST_F(CaptureDeviceTest, TwoSecondsUnreadFillTheRingToItsLastWholeSample)
{
    const std::string name = ToneName();
    ASSERT_FALSE(name.empty());
    auto* device = static_cast<ALCdevice_capture_wasapi*>(
        kvalcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000));
    ASSERT_NE(device, nullptr);
    kvalcCaptureStart(device);
    Pause(2600);
    EXPECT_EQ(device->Ring->Available(), 63998u);
    kvalcCaptureCloseDevice(device);
    delete device;
}

}  // namespace
