// Buffer sounds, play queues and file streams of the library's face.
#include "KVAL/src/KVAL_BufferSound.h"

#include "KVAL/src/AudioPlayRequest.h"
#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The engine's sample-format value of 8-bit unsigned data, and its channel value of stereo.
constexpr int32_t kEightBitFormat = 1;
// This is an engine code, not a count of channels: a value of 2 would be taken as mono.
constexpr int32_t kStereoChannels = 1;
// A queue's voice outranks ordinary sounds so that it is not stolen between buffers.
constexpr float kQueuePriority = 10.0f;
// The log level of the queue creation line: below the info lines.
constexpr int32_t kLogVerbose = KVAL_LOG_INFO + 1;
// Longest buffer-sound name: the prefix and a handle of up to 10 digits.
constexpr size_t kNameBytes = 32;

// No value is refused: a sampleFormat other than 1 falls through to 16-bit and a channels value
// other than 1 to mono. For example, sampleFormat 0 with channels 1 gives AL_FORMAT_STEREO16.
uint32_t DeviceFormat(int32_t sampleFormat, int32_t channels)
{
    const bool eightBit = sampleFormat == kEightBitFormat;
    if (channels == kStereoChannels) {
        return eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    }
    return eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

// Scans from the front so that freed slots, and with them their handles, are used again before the
// table grows. A table of {A, null, B} gives 1; {A, B} grows to three entries and gives 2. The
// slot is still null on return, so the caller must fill it before the next call or the same slot
// is given out twice.
size_t LowestEmptySlot(std::vector<SoundAsset*>& table)
{
    for (size_t slot = 0; slot < table.size(); ++slot) {
        if (!table[slot]) {
            return slot;
        }
    }
    table.push_back(nullptr);
    return table.size() - 1;
}

// The queue in the slot of handle, or none.
SoundAsset* FindQueue(int32_t handle)
{
    const std::vector<SoundAsset*>& queues = KVAL_State().SoundTables[2];
    const int32_t slot = handle - KVAL_QUEUE_BASE;
    // The tests run left to right: the sign is checked before the cast to size_t, and the span
    // keeps out handles that lie past the queue range. A freed queue's slot holds null, so its old
    // handle also gives none.
    return slot >= 0 && slot < KVAL_HANDLE_SPAN && size_t(slot) < queues.size() ? queues[size_t(slot)] : nullptr;
}

// Empties the slot and frees the asset after a failed step, returning the step's code.
int Abandon(std::vector<SoundAsset*>& table, size_t slot, KVALMessage message)
{
    // The slot is emptied, not erased, because erasing would shift the later entries and change
    // what their handles mean.
    delete table[slot];
    table[slot] = nullptr;
    return KVAL_Fail(message);
}

// The range copied into a block the device buffer owns: the caller's memory may move or go.
bool UploadCopy(uint32_t name, uint32_t format, const uint8_t* range, int32_t length, int32_t rate)
{
    // A length of 0 or less allocates nothing, so the device buffer is given a null block.
    void* copy = length > 0 ? KVAL_Alloc(size_t(length)) : nullptr;
    if (copy) {
        memcpy(copy, range, size_t(length));
    }
    kvalBufferData(name, format, copy, length, rate);
    // Until the upload succeeds the block belongs to this function, so the failure path frees it.
    // The ownership flag is set after this check; setting it earlier would leave two owners for
    // one block.
    if (KVAL_CHECK_AL_ERROR("Buffering data") != 0) {
        KVAL_Free(copy);
        return false;
    }
    kvalBufferFlagOwned(name);
    return true;
}

}  // namespace

// The asset goes into the table before the device calls, so both failure paths can undo it through
// Abandon. The handle is written to out as the last step, on success alone, and KVAL_QueueBuffer
// depends on that to notice a failure.
int KVAL_BufferSoundCreate(const void* data, int32_t bufferId, int32_t sampleFormat, int32_t sampleRate,
                           int32_t offset, int32_t length, int32_t channels, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    std::vector<SoundAsset*>& table = KVAL_State().SoundTables[1];
    const size_t slot = LowestEmptySlot(table);
    auto* sound = new SoundAsset();
    table[slot] = sound;
    const int32_t handle = KVAL_BUFFER_SOUND_BASE + int32_t(slot);
    uint32_t name = 0;
    kvalGenBuffers(1, &name);
    if (KVAL_CHECK_AL_ERROR("Generating buffer") != 0) {
        return Abandon(table, slot, KVALMessage::BufferSoundBufferFailed);
    }
    sound->BufferName = int32_t(name);
    const uint32_t format = DeviceFormat(sampleFormat, channels);
    // The offset counts bytes, not samples or frames, because the pointer is stepped as uint8_t.
    const uint8_t* range = data ? static_cast<const uint8_t*>(data) + offset : nullptr;
    if (!UploadCopy(name, format, range, length, sampleRate)) {
        return Abandon(table, slot, KVALMessage::BufferDataFailed);
    }
    // From here on the engine's codes are turned into real counts, which the frame arithmetic
    // needs.
    const int32_t channelCount = channels == kStereoChannels ? 2 : 1;
    const int32_t bytesPerSample = sampleFormat == kEightBitFormat ? 1 : 2;
    // One frame holds a sample for each channel, and a trailing partial frame is dropped by the
    // integer division. For 16-bit stereo, 176400 bytes / (2 * 2) is 44100 frames, which at 44100
    // Hz lasts 1.0 second.
    const int32_t frames = length / (bytesPerSample * channelCount);
    sound->Channels = channelCount;
    sound->SampleRate = sampleRate;
    sound->Duration = double(float(frames) / float(sampleRate));
    sound->EngineBufferId = bufferId;
    // The prefix takes 14 characters, so with 10 digits and the terminator the label needs 25 of
    // the 32 bytes.
    char label[kNameBytes];
    snprintf(label, sizeof label, "buffer sound: %d", handle);
    sound->Name = label;
    *out = handle;
    return KVAL_RESULT_OK;
}

int KVAL_BufferSoundFree(int32_t h, int32_t* outBufferId)
{
    if (!outBufferId) {
        return KVAL_ErrorNullParameter();
    }
    // The handle's kind is tested before the lookup because Audio_FindSoundAsset also finds other
    // kinds of asset, such as queues.
    const SoundAsset* sound = KVAL_ClassifyHandle(h).Kind == KVALHandleKind::BufferSound ? Audio_FindSoundAsset(h)
                                                                                          : nullptr;
    // The order matters: QueueOwned is read once the asset is known to exist, and the freeing call
    // runs last, after both refusals. All three cases report the same error. The asset must not be
    // used after this line.
    if (!sound || sound->QueueOwned || !Audio_FreeBufferSound(h, outBufferId)) {
        return KVAL_Fail(KVALMessage::NoBufferSound);
    }
    return KVAL_RESULT_OK;
}

// Sets up the table entry alone. No voice is reserved and no device call is made until
// KVAL_QueueBuffer brings the first data.
int KVAL_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channels, bool reportEvents, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    std::vector<SoundAsset*>& table = KVAL_State().SoundTables[2];
    const size_t slot = LowestEmptySlot(table);
    auto* queue = new SoundAsset();
    // The queue has no device buffer of its own; each KVAL_QueueBuffer call makes a separate
    // buffer sound.
    queue->BufferName = -1;
    queue->Channels = 1;
    queue->SampleRate = sampleRate;
    queue->QueueFormat = sampleFormat;
    // Format and channels are kept as the engine's raw codes, since KVAL_QueueBuffer passes them
    // to KVAL_BufferSoundCreate, which decodes them. Storing counts here would turn stereo into
    // mono.
    queue->QueueChannels = channels;
    queue->IsQueue = true;
    queue->QueueEvents = reportEvents;
    table[slot] = queue;
    const int32_t handle = KVAL_QUEUE_BASE + int32_t(slot);
    KVAL_Log(kLogVerbose, "create queue %d\n", handle);
    *out = handle;
    return KVAL_RESULT_OK;
}

// Makes a buffer sound from the range, marks it as the queue's, finds or reserves the queue's
// voice and appends the buffer to that voice's source. The buffer comes first, so a failed copy
// does not reserve a voice.
int KVAL_QueueBuffer(int32_t queue, const void* data, int32_t bufferId, int32_t offset, int32_t length,
                     int32_t* outVoice)
{
    if (!outVoice) {
        return KVAL_ErrorNullParameter();
    }
    SoundAsset* owner = FindQueue(queue);
    if (!owner) {
        return KVAL_Fail(KVALMessage::NoQueue);
    }
    // The return code of the create call is not read: handle stays at -1 unless the call succeeds,
    // and that is what the next test looks for.
    int32_t handle = -1;
    KVAL_BufferSoundCreate(data, bufferId, owner->QueueFormat, owner->SampleRate, offset, length,
                           owner->QueueChannels, &handle);
    SoundAsset* buffer = handle >= 0 ? Audio_FindSoundAsset(handle) : nullptr;
    if (!buffer) {
        return KVAL_Fail(KVALMessage::BufferSoundCreateFailed);
    }
    // From now on KVAL_BufferSoundFree refuses this handle, so a caller cannot free a buffer that
    // the source still has queued.
    buffer->QueueOwned = true;
    AudioNoise* voice = owner->CurrentVoice;
    // The remembered voice is reused only while it still plays this queue. One that is stopping,
    // or that now carries another sound's id, would take the buffer to the wrong place, so a new
    // voice is requested instead.
    if (!voice || voice->Stopping || voice->SoundId != queue) {
        const AudioPlayRequest request = AudioPlayRequest::ForSound(queue, kQueuePriority, false);
        voice = Audio_GetSoundSourceToPlay(queue, kQueuePriority);
        if (!voice) {
            int32_t ignored = 0;
            // The buffer sound just made would otherwise stay in its table with no voice to play
            // it. It is freed directly because KVAL_BufferSoundFree refuses queue-owned sounds;
            // the engine's buffer id is not needed.
            Audio_FreeBufferSound(handle, &ignored);
            return KVAL_Fail(KVALMessage::QueueVoiceFailed);
        }
        voice->Init(request);
        owner->CurrentVoice = voice;
    }
    const uint32_t name = uint32_t(buffer->BufferName);
    kvalSourceQueueBuffers(voice->SourceName(), 1, &name);
    KVAL_CHECK_AL_ERROR("Queueing source buffer");
    // Looping has to be off: a looping OpenAL source repeats its whole queue and does not mark
    // played buffers as processed.
    kvalSourcei(voice->SourceName(), AL_LOOPING, 0);
    KVAL_CHECK_AL_ERROR("Setting source loop state");
    *outVoice = voice->VoiceId;
    return KVAL_RESULT_OK;
}

int KVAL_QueueFree(int32_t queue)
{
    SoundAsset* owner = FindQueue(queue);
    if (!owner) {
        return KVAL_Fail(KVALMessage::NoQueue);
    }
    // A queue that was never given a buffer has no voice, so it goes straight to the delete.
    if (AudioNoise* voice = owner->CurrentVoice) {
        // Stopping a source that has not started has no effect in OpenAL. Playing it first makes
        // the stop a real one, after which every queued buffer counts as processed.
        kvalSourcePlay(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Playing source");
        kvalSourceStop(voice->SourceName());
        KVAL_CHECK_AL_ERROR("Stopping source");
        // The buffers are reported before the voice is stopped and while the queue is still in its
        // table.
        Audio_ReportQueueBuffers(voice, queue, true);
        Audio_StopSoundNoise(voice, true);
    }
    delete owner;
    // The emptied slot is open to LowestEmptySlot again, so a later queue can receive this same
    // handle.
    KVAL_State().SoundTables[2][size_t(queue - KVAL_QUEUE_BASE)] = nullptr;
    return KVAL_RESULT_OK;
}

int KVAL_QueueGetNumBuffers(int32_t queue, int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    if (!Audio_FindSoundAsset(queue)) {
        return KVAL_Fail(KVALMessage::NoQueue);
    }
    *out = 0;
    // The result stays 0 when no live voice plays the queue, as before its first buffer.
    // AL_BUFFERS_QUEUED counts all buffers attached to the source, including played ones that have
    // not been unqueued yet. One match ends the search because a queue has one voice.
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (!voice->Stopping && voice->SoundId == queue) {
            kvalGetSourcei(voice->SourceName(), AL_BUFFERS_QUEUED, out);
            KVAL_CHECK_AL_ERROR("Getting source buffers queued");
            break;
        }
    }
    return KVAL_RESULT_OK;
}

int KVAL_QueueGetNumEvents(int32_t* out)
{
    if (!out) {
        return KVAL_ErrorNullParameter();
    }
    *out = int32_t(KVAL_State().QueueEvents.size());
    return KVAL_RESULT_OK;
}

int KVAL_QueueGetEvents(KVALQueueEvent* out)
{
    std::vector<AudioQueueEvent>& events = KVAL_State().QueueEvents;
    // The loop takes no limit and writes one entry for each event, so no event may be added
    // between KVAL_QueueGetNumEvents and this call.
    for (const AudioQueueEvent& event : events) {
        *out++ = {event.QueueId, event.BufferId, uint8_t(event.Freed ? 1 : 0)};
    }
    // Clearing after the copy means that each event is handed over once.
    events.clear();
    return KVAL_RESULT_OK;
}

int KVAL_StreamCreate(const char* path, bool compressed, int32_t* out)
{
    if (!out || !path) {
        return KVAL_ErrorNullParameter();
    }
    std::vector<SoundAsset*>& table = KVAL_State().SoundTables[3];
    const size_t slot = LowestEmptySlot(table);
    auto* stream = new SoundAsset();
    stream->BufferName = 0;
    stream->Channels = 1;
    stream->Streamed = true;
    stream->Compressed = compressed;
    stream->Name = path;
    stream->FilePath = path;
    // ReadDuration takes no arguments, so the path and the compressed flag must be set before it
    // runs. Its outcome is not looked at here, and the caller gets a handle either way.
    stream->ReadDuration();
    table[slot] = stream;
    *out = KVAL_STREAM_BASE + int32_t(slot);
    return KVAL_RESULT_OK;
}

int KVAL_StreamFree(int32_t h)
{
    std::vector<SoundAsset*>& table = KVAL_State().SoundTables[3];
    const int32_t slot = h - KVAL_STREAM_BASE;
    if (slot < 0 || slot >= KVAL_HANDLE_SPAN || size_t(slot) >= table.size() || !table[size_t(slot)]) {
        return KVAL_Fail(KVALMessage::NoStream);
    }
    // Voices refer to the stream by its handle, so they are stopped before the asset goes. There
    // is no break, because several voices may be playing the same stream.
    for (AudioNoise* voice : KVAL_State().Voices) {
        if (voice->SoundId == h) {
            Audio_StopSoundNoise(voice, true);
        }
    }
    delete table[size_t(slot)];
    table[size_t(slot)] = nullptr;
    return KVAL_RESULT_OK;
}
