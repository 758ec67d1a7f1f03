// Shared fixtures of the audio library tests.
#include "KvalTestSupport.h"

#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/KVAL_Input.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/DevicePanning.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/Mixer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Provides the log capture and the mixing fixture shared by the audio tests. Log lines may come
// from any thread, so CaptureLog and the readers all take this lock. The captured lines are global
// and a new capture empties them, so only one capture should live at a time. The fixture builds a
// device, a context and a bus graph, then lets tests add buffers and sources and mix blocks by
// hand.
std::mutex g_LogLock;
std::vector<std::string> g_Log;

int CaptureLog(int32_t, const char* text)
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log.emplace_back(text);
    return 0;
}

}  // namespace

KvalLogCapture::KvalLogCapture()
{
    static const KVALLoggingFunctions capture = {CaptureLog};
    // Held until the logger is installed, so a line from another thread waits and is added after
    // the clear.
    std::lock_guard<std::mutex> lock(g_LogLock);
    g_Log.clear();
    KVAL_SetLoggingFunction(&capture);
}

KvalLogCapture::~KvalLogCapture() { KVAL_SetLoggingFunction(nullptr); }

std::vector<std::string> KvalLogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    return g_Log;
}

// Counts lines equal to the whole text, including its newline; part of a line does not match.
int KvalLogCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(g_LogLock);
    return int(std::count(g_Log.begin(), g_Log.end(), text));
}

void Kval_ResetForTest()
{
    KVAL_DebugSignalFree();
    KVAL_InputStopAll();
    VoiceManager_ClearFreeNames();
    kvalGetError();
    // Comes last, after the calls above have released what they find. Voice ids do not start over.
    KVAL_ResetStateForTest();
}

void KvalMixFixture::SetUp()
{
    Kval_ResetForTest();
    Device = new ALCdevice_struct();
    Context = kvalcCreateContext(Device);
    kvalcMakeContextCurrent(Context);
    Mixer = std::make_unique<BusGraph>();
    KVAL_State().Mixer = Mixer.get();
    UseFormat(AL_FORMAT_STEREO_FLOAT32);
}

void KvalMixFixture::TearDown()
{
    // The sources and buffers are members of the fixture, so they are still alive while the
    // context is destroyed.
    kvalcDestroyContext(Context);
    delete Device;
    // Cleared before the graph is freed, so the library state does not keep a pointer to it.
    KVAL_State().Mixer = nullptr;
    Mixer.reset();
    Kval_ResetForTest();
}

void KvalMixFixture::UseFormat(uint32_t format, uint32_t frequency)
{
    Device->Format = format;
    Device->Frequency = frequency;
    // Has to run before the graph is told, because the next line reads the channel count of the
    // new layout.
    Device_InitPanning(Device);
    Mixer->OnDeviceFormatChanged(DeviceFormat{frequency, Device->NumChan});
}

TestBuffer* KvalMixFixture::MakeBuffer(uint32_t format, const void* samples, size_t bytes, uint32_t frequency)
{
    auto buffer = std::make_unique<TestBuffer>();
    buffer->Bytes.assign(static_cast<const unsigned char*>(samples), static_cast<const unsigned char*>(samples) + bytes);
    ALbuffer& record = buffer->Record;
    // Points into Bytes, which must not be resized from here on. The record itself stays put when
    // Buffers grows, as each one is allocated separately.
    record.Data = buffer->Bytes.data();
    record.Size = int32_t(bytes);
    record.Format = format;
    record.Frequency = frequency;
    record.Frames = uint32_t(bytes / (Format_Channels(format) * Format_BytesPerSample(format)));
    record.LoopEnd = record.Frames;
    Buffers.push_back(std::move(buffer));
    return Buffers.back().get();
}

ALsource* KvalMixFixture::MakeSource(TestBuffer* buffer, bool active)
{
    auto source = std::make_unique<ALsource>();
    source->Name = Context->NextSourceName++;
    source->Buffer = buffer ? &buffer->Record : nullptr;
    source->Type = AL_STATIC;
    source->State = AL_PLAYING;
    // Not placed in space: its gain reaches every output channel whole.
    source->Direct = true;
    ALCcontext_ListSource(Context, source.get());
    if (active) {
        Context->ActiveSources.insert(source.get());
    }
    Sources.push_back(std::move(source));
    return Sources.back().get();
}

std::vector<float> KvalMixFixture::MixFloat(uint32_t frames)
{
    // Filled with -99 so that samples the mixer fails to write stand out.
    std::vector<float> out(size_t(frames) * Device->NumChan, -99.0f);
    Mixer_MixBlock(Device, out.data(), frames, true);
    return out;
}
