// The recording built-ins and the per-frame delivery of recorded data: live-wallpaper refusals, the
// answers without a capture device, and, against the private PulseAudio server's tone source, a
// recording whose samples arrive in event 73.
#include "AudioTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/AudioRecordingBuiltins.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Run/RunLoop.h"
#include "Files/Sound/Audio_Interface.h"
#include "Harness/ScriptErrorCapture.h"
#include "KVAL/src/KVAL.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kEventRecording = 73;
// The frames of the recording tests: a frame's length, and how long the tone source may take to
// deliver what a test waits for on a loaded machine.
constexpr DWORD kFrameMilliseconds = 100;
constexpr ULONGLONG kDeliveryWaitMilliseconds = 20000;

// One posted event 73: its map's numbers and the bytes of its buffer.
struct Recorded {
    int32_t Buffer = -1;
    int32_t Channel = -1;
    int32_t Length = -1;
    std::vector<int16_t> Samples;
};

double MapNumber(CDS_Map* map, const char* key)
{
    const RValue* value = map ? map->FindText(key) : nullptr;
    return value ? value->real : -99.0;
}

// Takes every posted event off the list, running each one's clean-up; the recording events' buffers
// are read before they go.
std::vector<Recorded> TakeRecordingEvents(std::vector<int32_t>* otherEvents = nullptr)
{
    std::vector<Recorded> events;
    for (HTTP_REQ_CONTEXT* posted = AsyncList_Head(); posted != nullptr; posted = posted->next) {
        int32_t mapIndex = -1;
        const int32_t number = posted->process(posted, posted->userData, &mapIndex);
        CDS_Map* map = DS_GetMap(mapIndex);
        if (number != kEventRecording) {
            if (otherEvents) {
                otherEvents->push_back(number);
            }
        } else {
            Recorded event;
            event.Buffer = int32_t(MapNumber(map, "buffer_id"));
            event.Channel = int32_t(MapNumber(map, "channel_index"));
            event.Length = int32_t(MapNumber(map, "data_len"));
            if (IBuffer* buffer = Buffer_Get(event.Buffer)) {
                event.Samples.resize(buffer->usedSize / 2);
                std::memcpy(event.Samples.data(), buffer->data, event.Samples.size() * 2);
            }
            events.push_back(std::move(event));
        }
        if (mapIndex >= 0) {
            DS_DestroyMapIndex(mapIndex, false);
        }
    }
    // As the asynchronous pass does once an event has run: its buffer goes with it.
    std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
    while (HTTP_REQ_CONTEXT* posted = AsyncList_Head()) {
        posted->cleanup(posted);
        AsyncList_RemoveAndDelete(posted);
    }
    return events;
}

// Calls a recording built-in with number arguments.
RValue Call(BuiltinFunction builtin, std::vector<double> numbers)
{
    std::vector<RValue> args;
    for (const double number : numbers) {
        RValue value = RValue_MakeUndefined();
        RValue_SetReal(&value, number);
        args.push_back(value);
    }
    RValue result = RValue_MakeUndefined();
    builtin(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

int32_t Number(const RValue& value) { return int32_t(RValue_AsReal(&value)); }

// The index of a reference value.
int32_t RefIndex(const RValue& value) { return int32_t(uint32_t(uint64_t(value.i64))); }

// Audio started by the engine after the output layer's COM object, which the program makes at its
// start (it starts COM on the main thread, where the capture devices are listed).
class RecordingFixture : public AudioFixture {
protected:
    void SetUp() override
    {
        WasapiInitialiser_Start();
        AudioFixture::SetUp();
        Start();
        ASSERT_TRUE(Audio_IsRunning());
    }
    void TearDown() override
    {
        Run_GetLoopConfig().wallpaperMode = false;
        Audio_Quit();
        TakeRecordingEvents();
        AudioFixture::TearDown();
        WasapiInitialiser_End();
    }
};

class RecordingTest : public RecordingFixture {
protected:
    void SetUp() override
    {
        if (getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "the recording entry offers a capture device";
        }
        RecordingFixture::SetUp();
    }
};

TEST_F(RecordingTest, ALiveWallpaperRefusesEveryRecordingCallButTheCount)
{
    struct Row {
        const char* Name;
        BuiltinFunction Builtin;
    };
    const Row rows[] = {
        {"audio_get_recorder_info", F_AudioGetRecorderInfo},
        {"audio_start_recording", F_AudioStartRecording},
        {"audio_stop_recording", F_AudioStopRecording},
    };
    Run_GetLoopConfig().wallpaperMode = true;
    ScriptErrorCapture& errors = *Capture;
    EXPECT_EQ(Number(Call(F_AudioGetRecorderCount, {})), 0);
    EXPECT_TRUE(errors.Errors().empty());
    for (const Row& row : rows) {
        errors.Clear();
        const RValue result = Call(row.Builtin, {0});
        ASSERT_FALSE(errors.Errors().empty()) << row.Name;
        EXPECT_EQ(errors.Errors().front(), std::string("Error :: ") + row.Name + " invalid in a Live Wallpaper\n");
        // The error did not end the call: it went on to the library, which has no device.
        EXPECT_EQ(Number(result), -1) << row.Name;
    }
}

TEST_F(RecordingTest, WithoutACaptureDeviceNothingRecordsAndTheTickStaysQuiet)
{
    ScriptErrorCapture& errors = *Capture;
    EXPECT_EQ(Number(Call(F_AudioGetRecorderCount, {})), 0);
    const RValue info = Call(F_AudioGetRecorderInfo, {0});
    EXPECT_EQ(info.Kind(), uint32_t(KIND_REF));
    EXPECT_EQ(info.i64, RValue_RefPayload(DS_TAG_MAP, -1));
    ASSERT_EQ(errors.Warnings().size(), 1u);
    EXPECT_EQ(errors.Warnings().front(), "Error: Index did not map to an existing audio input device\n");
    EXPECT_EQ(Number(Call(F_AudioStartRecording, {0})), -1);
    EXPECT_EQ(Number(Call(F_AudioStopRecording, {0})), -1);
    EXPECT_EQ(Number(Call(F_AudioStopRecording, {3})), -1);
    EXPECT_FALSE(errors.Warnings().empty());
    // A frame with nothing recording neither posts nor reports (no idle handle is polled).
    errors.Clear();
    for (int frame = 0; frame < 3; ++frame) {
        Audio_Tick();
    }
    std::vector<int32_t> others;
    EXPECT_TRUE(TakeRecordingEvents(&others).empty());
    EXPECT_TRUE(errors.Warnings().empty());
    EXPECT_TRUE(errors.Errors().empty());
}

using RecordingBlockedTest = AudioFixture;

TEST_F(RecordingBlockedTest, BeforeTheStartTheDescriptionIsRefusedNamingItsWrapper)
{
    ScriptErrorCapture& errors = *Capture;
    EXPECT_EQ(Audio_InputGetInfo(0), -1);
    ASSERT_EQ(errors.Warnings().size(), 1u);
    EXPECT_EQ(errors.Warnings().front(), "Warning: Prevented call into an uninitialised kval from Audio_InputGetInfo\n");
    errors.Clear();
    Audio_TickInputs();
    ASSERT_EQ(errors.Warnings().size(), 1u);
    EXPECT_EQ(errors.Warnings().front(), "Warning: Prevented call into an uninitialised kval from Audio_TickInputs\n");
    Audio_SetDisabled(true);
    errors.Clear();
    EXPECT_EQ(Audio_InputGetInfo(0), -1);
    Audio_TickInputs();
    EXPECT_TRUE(errors.Warnings().empty());
}

// Against the private PulseAudio server of the recording entry (which alone sets PULSE_SERVER): its
// pipe source "KvalTone" plays a 400 Hz tone in real time.
class RecordingDeviceTest : public RecordingFixture {
protected:
    void SetUp() override
    {
        if (!getenv("PULSE_SERVER")) {
            GTEST_SKIP() << "run by the recording entry";
        }
        RecordingFixture::SetUp();
    }

    // The tone source's device index (a failure when it is not listed), its description checked.
    static int32_t ToneDevice()
    {
        const int32_t count = Number(Call(F_AudioGetRecorderCount, {}));
        for (int32_t device = 0; device < count; ++device) {
            const RValue info = Call(F_AudioGetRecorderInfo, {double(device)});
            CDS_Map* map = DS_GetMap(RefIndex(info));
            EXPECT_NE(map, nullptr);
            const RValue* name = map ? map->FindText("name") : nullptr;
            const bool tone = name && name->kind == KIND_STRING && strstr(name->str->text, "KvalTone");
            if (tone) {
                EXPECT_EQ(MapNumber(map, "index"), double(device));
                EXPECT_EQ(MapNumber(map, "data_format"), 4.0);
                EXPECT_EQ(MapNumber(map, "sample_rate"), 16000.0);
                EXPECT_EQ(MapNumber(map, "channels"), 0.0);
            }
            DS_DestroyMapIndex(RefIndex(info), false);
            if (tone) {
                return device;
            }
        }
        ADD_FAILURE() << "no tone source among " << count << " devices";
        return -1;
    }
};

int Crossings(const std::vector<int16_t>& samples)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    return crossings;
}

TEST_F(RecordingDeviceTest, AFedToneArrivesInTheRecordingEventUntilStopped)
{
    const int32_t device = ToneDevice();
    ASSERT_GE(device, 0);
    ScriptErrorCapture& errors = *Capture;
    errors.Clear();
    // With a device on offer but nothing recording, a frame polls no handle and reports nothing.
    Audio_Tick();
    EXPECT_TRUE(TakeRecordingEvents().empty());
    EXPECT_TRUE(errors.Warnings().empty());
    const int32_t handle = Number(Call(F_AudioStartRecording, {double(device)}));
    ASSERT_EQ(handle, 0);
    // The second start is refused by the library: the device records already.
    EXPECT_EQ(Number(Call(F_AudioStartRecording, {double(device)})), -1);
    EXPECT_EQ(errors.Warnings().size(), 1u);
    errors.Clear();

    // A frame's delivery takes all that was captured since the last one.
    Audio_Tick();
    TakeRecordingEvents();
    std::vector<int16_t> samples;
    // Frames until more than a second has arrived: a fixed number of them asks a loaded machine to
    // deliver in time.
    const ULONGLONG start = GetTickCount64();
    while (samples.size() <= 16000u && GetTickCount64() - start < kDeliveryWaitMilliseconds) {
        Sleep(kFrameMilliseconds);
        Audio_Tick();
        for (const Recorded& event : TakeRecordingEvents()) {
            EXPECT_EQ(Buffer_Get(event.Buffer), nullptr) << "deleted once its event has run";
            EXPECT_EQ(event.Channel, handle);
            EXPECT_GT(event.Length, 0);
            EXPECT_EQ(event.Length % 2, 0);
            EXPECT_EQ(size_t(event.Length), event.Samples.size() * 2);
            samples.insert(samples.end(), event.Samples.begin(), event.Samples.end());
        }
    }
    EXPECT_TRUE(errors.Warnings().empty());
    // More than a second at 16000 Hz; the last half second is 200 periods of the tone.
    ASSERT_GT(samples.size(), 16000u);
    EXPECT_NEAR(Crossings(std::vector<int16_t>(samples.end() - 8000, samples.end())), 400, 6);

    EXPECT_EQ(Number(Call(F_AudioStopRecording, {double(handle)})), 0);
    Sleep(kFrameMilliseconds);
    Audio_Tick();
    EXPECT_TRUE(TakeRecordingEvents().empty());
    EXPECT_TRUE(errors.Warnings().empty());
    EXPECT_EQ(Number(Call(F_AudioStopRecording, {double(handle)})), -1);
    EXPECT_EQ(errors.Warnings().size(), 1u);
}

TEST_F(RecordingDeviceTest, TwoRecordingsArriveApartAndStoppingOneKeepsTheOther)
{
    const int32_t tone = ToneDevice();
    ASSERT_GE(tone, 0);
    const int32_t count = Number(Call(F_AudioGetRecorderCount, {}));
    if (count < 2) {
        GTEST_SKIP() << "the server offers one capture device";
    }
    const int32_t other = tone == 0 ? 1 : 0;
    const int32_t first = Number(Call(F_AudioStartRecording, {double(other)}));
    const int32_t second = Number(Call(F_AudioStartRecording, {double(tone)}));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    // Frames until the tone's recording has delivered (the other device may be silent).
    const auto framesUntilToneArrives = [&](std::vector<Recorded>* arrived) {
        const ULONGLONG start = GetTickCount64();
        bool toneSeen = false;
        while (!toneSeen && GetTickCount64() - start < kDeliveryWaitMilliseconds) {
            Sleep(kFrameMilliseconds);
            Audio_Tick();
            for (const Recorded& event : TakeRecordingEvents()) {
                toneSeen = toneSeen || event.Channel == second;
                arrived->push_back(event);
            }
        }
        return toneSeen;
    };
    std::vector<Recorded> before;
    EXPECT_TRUE(framesUntilToneArrives(&before));
    for (const Recorded& event : before) {
        EXPECT_TRUE(event.Channel == first || event.Channel == second) << event.Channel;
    }
    EXPECT_EQ(Number(Call(F_AudioStopRecording, {double(first)})), 0);
    std::vector<Recorded> after;
    EXPECT_TRUE(framesUntilToneArrives(&after));
    for (const Recorded& event : after) {
        EXPECT_EQ(event.Channel, second) << "the stopped recording delivers nothing more";
        EXPECT_GT(event.Length, 0);
    }
}

}  // namespace
