// The wrappers of buffer sounds, play queues and streams: their argument checks, the script buffers' use counts and the found-stream set.
#include "Files/Sound/Audio_Interface.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/FoundStreams.h"
#include "KVAL/src/KVAL.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

// The buffer data types a sample format may name (buffer_u8, buffer_s16), and the bytes per sample
// the library takes for each.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// The rates the library's resampler handles.
constexpr int32_t kRateMin = 8000;
constexpr int32_t kRateMax = 48000;
// Channel codes: mono 0, stereo 1, 3d 2.
constexpr int32_t kChannelsMax = 2;
// Paths of streamed files are resolved into this many bytes, as every other file name is.
constexpr uint32_t kPathBytes = 1024;

bool FormatKnown(int32_t format)
{
    return format == kFormatU8 || format == kFormatS16;
}

int32_t BytesPerSample(int32_t format)
{
    return format == kFormatU8 ? 1 : 2;
}

bool RateKnown(int32_t rate)
{
    return rate >= kRateMin && rate <= kRateMax;
}

// Summed in 64 bits: a huge offset with a small length must not wrap below the used size.
bool RangeFits(const IBuffer& buffer, int32_t offset, int32_t length)
{
    return int64_t(offset) + int64_t(length) <= int64_t(buffer.usedSize);
}

// The checks a script buffer passes before audio reads it (no such buffer, grow kind, nothing
// written); the buffer, or null after the message that names the caller.
IBuffer* ReadableBuffer(const char* caller, int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        Audio_ReportError("%s: invalid buffer id: %d\n", caller, index);
        return nullptr;
    }
    if (buffer->kind == buffer_grow) {
        Audio_ReportError("%s: unsupported buffer type (buffer_grow)\n", caller);
        return nullptr;
    }
    if (buffer->usedSize == 0) {
        Audio_ReportError("%s: buffer with index %d is empty\n", caller, index);
        return nullptr;
    }
    return buffer;
}

void AddBufferUse(IBuffer* buffer)
{
    MutexGuard hold(Buffer_AllocMutex());
    ++buffer->refCount;
}

// The checks of a buffer sound after the buffer's own, in their order; false after the message.
bool BufferSoundArgumentsValid(const IBuffer& buffer, int32_t format, int32_t rate, int32_t offset,
                               int32_t length, int32_t channels)
{
    constexpr const char* kCaller = "audio_create_buffer_sound";
    if (!FormatKnown(format)) {
        Audio_ReportError("%s: unsupported format (use buffer_u8 or buffer_s16)\n", kCaller);
        return false;
    }
    if (!RateKnown(rate)) {
        Audio_ReportError("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", kCaller);
        return false;
    }
    if (offset < 0) {
        Audio_ReportError("%s: offset cannot be a negative value\n", kCaller);
        return false;
    }
    if (!RangeFits(buffer, offset, length)) {
        Audio_ReportError("%s: not enough data in buffer to create sound with offset %d length %d\n", kCaller,
                          offset, length);
        return false;
    }
    if (channels < 0 || channels > kChannelsMax) {
        Audio_ReportError("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", kCaller);
        return false;
    }
    if (length <= 0) {
        Audio_ReportError("%s: length must be greater than zero\n", kCaller);
        return false;
    }
    return true;
}

}  // namespace

void Audio_ReleaseBufferUse(int32_t bufferIndex)
{
    MutexGuard hold(Buffer_AllocMutex());
    Buffer_DecrementRefCount(Buffer_Get(bufferIndex), ErrorConsole);
}

int32_t Audio_BufferSoundCreate(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!Audio_Guard(AudioCall::BufferSoundCreate)) {
        return -1;
    }
    IBuffer* buffer = ReadableBuffer("audio_create_buffer_sound", bufferIndex);
    if (buffer == nullptr || !BufferSoundArgumentsValid(*buffer, format, rate, offset, length, channels)) {
        return -1;
    }
    int32_t sound = -1;
    Audio_CheckResult(KVAL_BufferSoundCreate(buffer->data, bufferIndex, BytesPerSample(format), rate, offset, length,
                                             channels, &sound));
    if (sound >= 0) {
        AddBufferUse(buffer);
    }
    return sound;
}

bool Audio_BufferSoundFree(int32_t sound)
{
    if (!Audio_Guard(AudioCall::BufferSoundFree)) {
        return false;
    }
    int32_t bufferIndex = -1;
    Audio_CheckResult(KVAL_BufferSoundFree(sound, &bufferIndex));
    if (bufferIndex < 0) {
        return false;
    }
    Audio_ReleaseBufferUse(bufferIndex);
    return true;
}

int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool reportEvents)
{
    if (!Audio_Guard(AudioCall::QueueCreate)) {
        return -1;
    }
    constexpr const char* kCaller = "audio_create_play_queue";
    if (channels > kChannelsMax) {
        Audio_ReportError("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", kCaller);
        return -1;
    }
    if (!RateKnown(rate)) {
        Audio_ReportError("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", kCaller);
        return -1;
    }
    if (!FormatKnown(format)) {
        Audio_ReportError("%s: unsupported format (use buffer_u8 or buffer_s16)\n", kCaller);
        return -1;
    }
    int32_t queue = -1;
    Audio_CheckResult(KVAL_QueueCreate(BytesPerSample(format), rate, channels, reportEvents, &queue));
    return queue;
}

int32_t Audio_QueueBuffer(int32_t queue, int32_t bufferIndex, int32_t offset, int32_t length)
{
    if (!Audio_Guard(AudioCall::QueueBuffer)) {
        return -1;
    }
    constexpr const char* kCaller = "audio_queue_sound";
    IBuffer* buffer = ReadableBuffer(kCaller, bufferIndex);
    if (buffer == nullptr) {
        return -1;
    }
    if (offset < 0) {
        Audio_ReportError("%s: offset cannot be a negative value\n", kCaller);
        return -1;
    }
    if (!RangeFits(*buffer, offset, length)) {
        Audio_ReportError("%s: not enough data in buffer to queue sound with offset %d and length %d\n", kCaller,
                          offset, length);
        return -1;
    }
    if (length <= 0) {
        Audio_ReportError("%s: length must be greater than zero\n", kCaller);
        return -1;
    }
    int32_t voice = -1;
    Audio_CheckResult(KVAL_QueueBuffer(queue, buffer->data, bufferIndex, offset, length, &voice));
    if (voice >= 0) {
        AddBufferUse(buffer);
    }
    return voice;
}

bool Audio_QueueFree(int32_t queue)
{
    if (!Audio_Guard(AudioCall::QueueFree)) {
        return false;
    }
    if (Audio_CheckResult(KVAL_QueueFree(queue)) != 0) {
        return false;
    }
    // The ranges the free released: their events and their buffers' uses now, not a frame later.
    Audio_GenerateQueueEvents();
    return true;
}

int32_t Audio_QueueGetNumBuffers(int32_t queue)
{
    int32_t count = 0;
    if (Audio_Guard(AudioCall::QueueGetNumBuffers)) {
        Audio_CheckResult(KVAL_QueueGetNumBuffers(queue, &count));
    }
    return count;
}

int32_t Audio_StreamCreate(const char* name)
{
    if (!Audio_Guard(AudioCall::StreamCreate)) {
        return -1;
    }
    char path[kPathBytes] = {};
    // The save area first: a saved file of the same name hides the bundle's.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_GetSaveFileName(path, sizeof path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_GetBundleFileName(path, sizeof path, name);
    } else {
        Audio_ReportError("audio_create_stream: could not find file '%s'\n", name);
        return -1;
    }
    int32_t stream = -1;
    if (Audio_CheckResult(KVAL_StreamCreate(path, true, &stream)) == 0 && stream >= 0) {
        Audio_FoundStreamAdd(stream);
    }
    return stream;
}

int32_t Audio_StreamFree(int32_t stream)
{
    if (!Audio_Guard(AudioCall::StreamFree)) {
        return -1;
    }
    if (Audio_CheckResult(KVAL_StreamFree(stream)) != 0) {
        return -1;
    }
    Audio_FoundStreamRemove(stream);
    return 1;
}
