// The library's recording rows through its face: refusals where the system offers no capture device,
// and, against the private PulseAudio server's tone source, starting, reading, stopping, handle reuse
// and the library's end stopping its inputs.
#include "KvalTestSupport.h"

#include "KVAL/src/AudioInput.h"
#include "KVAL/src/KVAL.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// How long the tone source may take to deliver what a test waits for on a loaded machine, and how
// often the input is looked at meanwhile.
constexpr DWORD kToneWaitMilliseconds = 20000;
constexpr DWORD kTonePollMilliseconds = 10;
// Samples of the tone a second (it is recorded at 16 kHz, mono).
constexpr size_t kToneSamplesPerSecond = 16000;

// Zero crossings of the samples (a tone of f Hz crosses 2 f times a second).
int Crossings(const std::vector<int16_t>& samples)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    return crossings;
}

// The library started on a thread with COM.
class KvalInputFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Kval_ResetForTest();
        Com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        KVAL_Init();
    }
    void TearDown() override
    {
        KVAL_Quit();
        Kval_ResetForTest();
        if (SUCCEEDED(Com)) {
            CoUninitialize();
        }
    }

    HRESULT Com = E_FAIL;
};

class KvalInputRows : public KvalInputFixture {
protected:
    void SetUp() override
    {
        if (getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "the capture entry offers a device";
        }
        KvalInputFixture::SetUp();
    }
};

TEST_F(KvalInputRows, WithoutACaptureDeviceEveryRowRefuses)
{
    int32_t count = -1;
    ASSERT_EQ(KVAL_InputGetCount(&count), 0);
    EXPECT_EQ(count, 0);
    struct Row {
        const char* Call;
        std::function<int()> Run;
        int Code;
        const char* Text;  // null for a code without a text of its own
    };
    const char* name = nullptr;
    int32_t out = 0;
    int16_t samples[4] = {};
    const char* const noActive = "Handle did not map to an active audio input\n";
    const Row rows[] = {
        {"count, null", [&] { return KVAL_InputGetCount(nullptr); }, 3, nullptr},
        {"info, null", [&] { return KVAL_InputGetInfo(0, nullptr); }, 3, nullptr},
        {"info 0", [&] { return KVAL_InputGetInfo(0, &name); }, 5, "Index did not map to an existing audio input device\n"},
        {"start, null", [&] { return KVAL_InputStart(0, nullptr); }, 3, nullptr},
        {"start 0", [&] { return KVAL_InputStart(0, &out); }, 5, "Index does not map to an existing audio input device\n"},
        {"start -1", [&] { return KVAL_InputStart(-1, &out); }, 5, "Index does not map to an existing audio input device\n"},
        {"stop 0", [&] { return KVAL_InputStop(0); }, 5, noActive},
        {"active, null", [&] { return KVAL_InputGetActiveCount(nullptr); }, 3, nullptr},
        {"handles, null", [&] { return KVAL_InputGetActiveHandles(nullptr); }, 3, nullptr},
        {"available, null", [&] { return KVAL_InputGetAvailable(0, nullptr); }, 3, nullptr},
        {"available 0", [&] { return KVAL_InputGetAvailable(0, &out); }, 5, noActive},
        {"read, null", [&] { return KVAL_InputRead(0, nullptr, 4); }, 3, nullptr},
        {"read 0", [&] { return KVAL_InputRead(0, samples, 4); }, 5, noActive},
        {"read 3 bytes", [&] { return KVAL_InputRead(0, samples, 3); }, 7,
         "Requested audio input data size must be a multiple of 2\n"},
        {"read -2 bytes", [&] { return KVAL_InputRead(0, samples, -2); }, 7,
         "Requested audio input data size cannot be less than 0\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.Run(), row.Code) << row.Call;
        if (row.Text) {
            EXPECT_STREQ(KVAL_GetLastError(), row.Text) << row.Call;
        }
    }
    ASSERT_EQ(KVAL_InputGetActiveCount(&out), 0);
    EXPECT_EQ(out, 0);
}

TEST_F(KvalInputRows, AnInputOnANameThatIsGoneStaysClosed)
{
    KvalLogCapture log;
    const AudioInput input("Gone Microphone");
    EXPECT_FALSE(input.IsOpen());
    EXPECT_FALSE(input.Capturing);
    EXPECT_EQ(input.GetName(), "Gone Microphone");
    EXPECT_EQ(log.Count("Error: Unable to open audio input device 'Gone Microphone'\n"), 1);
}

// Against the private PulseAudio server of the capture entry (which alone sets PULSE_SERVER): its
// pipe source "KvalTone" plays a 400 Hz tone in real time.
class KvalInputDeviceTest : public KvalInputFixture {
protected:
    void SetUp() override
    {
        if (!getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "run by the KVAL_Capture entry";
        }
        KvalInputFixture::SetUp();
    }

    // The tone source's device index, -1 (with a failure) when it is not listed.
    static int32_t ToneDevice()
    {
        int32_t count = 0;
        EXPECT_EQ(KVAL_InputGetCount(&count), 0);
        for (int32_t device = 0; device < count; ++device) {
            const char* name = nullptr;
            EXPECT_EQ(KVAL_InputGetInfo(device, &name), 0);
            if (name && strstr(name, "KvalTone")) {
                return device;
            }
        }
        ADD_FAILURE() << "no tone source among " << count << " devices";
        return -1;
    }

    // Everything the input holds, read through the face.
    static std::vector<int16_t> ReadAll(int32_t handle)
    {
        int32_t bytes = -1;
        EXPECT_EQ(KVAL_InputGetAvailable(handle, &bytes), 0);
        EXPECT_EQ(bytes % 2, 0);
        std::vector<int16_t> samples(size_t(bytes > 0 ? bytes / 2 : 0));
        if (samples.empty()) {
            return samples;  // nothing to read into
        }
        EXPECT_EQ(KVAL_InputRead(handle, samples.data(), int32_t(samples.size() * 2)), 0);
        return samples;
    }

    // What the input holds once it holds at least count samples (or when the wait is over): a fixed
    // sleep would ask a loaded machine to deliver in time.
    static std::vector<int16_t> ReadAtLeast(int32_t handle, size_t count)
    {
        std::vector<int16_t> samples;
        const ULONGLONG start = GetTickCount64();
        while (samples.size() < count && GetTickCount64() - start < kToneWaitMilliseconds) {
            const std::vector<int16_t> more = ReadAll(handle);
            samples.insert(samples.end(), more.begin(), more.end());
            if (samples.size() < count) {
                Sleep(kTonePollMilliseconds);
            }
        }
        return samples;
    }
};

TEST_F(KvalInputDeviceTest, TheToneIsRecordedUntilStoppedAndTheHandleComesBack)
{
    const int32_t device = ToneDevice();
    ASSERT_GE(device, 0);
    int32_t handle = -1;
    ASSERT_EQ(KVAL_InputStart(device, &handle), 0);
    EXPECT_EQ(handle, 0);
    int32_t again = -1;
    EXPECT_EQ(KVAL_InputStart(device, &again), 4);
    EXPECT_STREQ(KVAL_GetLastError(), "Audio input device is already active\n");
    EXPECT_EQ(again, -1);
    int32_t active = 0;
    EXPECT_EQ(KVAL_InputGetActiveCount(&active), 0);
    EXPECT_EQ(active, 1);
    int32_t handles[2] = {-1, -1};
    EXPECT_EQ(KVAL_InputGetActiveHandles(handles), 0);
    EXPECT_EQ(handles[0], handle);
    EXPECT_EQ(handles[1], -1);

    const std::vector<int16_t> samples = ReadAtLeast(handle, kToneSamplesPerSecond);
    ASSERT_GE(samples.size(), kToneSamplesPerSecond);
    // Half a second of 400 Hz, leaving out the start where the stream may still be filling.
    EXPECT_NEAR(Crossings(std::vector<int16_t>(samples.end() - 8000, samples.end())), 400, 6);

    EXPECT_EQ(KVAL_InputStop(handle), 0);
    EXPECT_EQ(KVAL_InputStop(handle), 5);
    int32_t bytes = 0;
    EXPECT_EQ(KVAL_InputGetAvailable(handle, &bytes), 5);
    EXPECT_EQ(KVAL_InputGetActiveCount(&active), 0);
    EXPECT_EQ(active, 0);
    // A new start takes the handle given back.
    ASSERT_EQ(KVAL_InputStart(device, &again), 0);
    EXPECT_EQ(again, handle);
}

TEST_F(KvalInputDeviceTest, NamesHandedOutStayWhileTheListDoesNotChange)
{
    const int32_t device = ToneDevice();
    ASSERT_GE(device, 0);
    const char* first = nullptr;
    ASSERT_EQ(KVAL_InputGetInfo(device, &first), 0);
    const std::string copy = first;
    int32_t count = 0;
    ASSERT_EQ(KVAL_InputGetCount(&count), 0);
    const char* second = nullptr;
    ASSERT_EQ(KVAL_InputGetInfo(device, &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(copy, first);
    EXPECT_EQ(KVAL_InputGetInfo(count, &second), 5);
}

TEST_F(KvalInputDeviceTest, TheLibrarysEndStopsEveryInput)
{
    const int32_t device = ToneDevice();
    ASSERT_GE(device, 0);
    int32_t handle = -1;
    ASSERT_EQ(KVAL_InputStart(device, &handle), 0);
    KVAL_Quit();
    int32_t active = -1;
    EXPECT_EQ(KVAL_InputGetActiveCount(&active), 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(KVAL_InputStop(handle), 5);
    // After a new start the device opens again and records from the start.
    KVAL_Init();
    int32_t again = -1;
    ASSERT_EQ(KVAL_InputStart(device, &again), 0);
    EXPECT_EQ(again, handle);
    EXPECT_GT(ReadAtLeast(again, kToneSamplesPerSecond / 4 + 1).size(), kToneSamplesPerSecond / 4);
}

}  // namespace
