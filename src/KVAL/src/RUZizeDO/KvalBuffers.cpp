// Buffer records of the current context and the two makers from memory.
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/KVALScopedLock.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <cstring>

namespace {

// Keeps a context's buffers in a doubly linked list and fills them from caller memory, PCM or a
// WAVE image. Most calls take the context lock and then look the buffer up by name. The WAVE
// reader passes its samples to the PCM maker, which generates a buffer, attaches a copy and then
// marks it as owned, in that order. Data can be replaced or a buffer deleted by name only while no
// source holds it.
constexpr uint16_t kWavePcmTag = 1;
// Bytes of a chunk header (id and length) and of the fields read from "fmt ".
constexpr int64_t kChunkHeaderBytes = 8;
constexpr int64_t kFmtFieldBytes = 16;
constexpr int64_t kRiffHeaderBytes = 12;

// Lets only mono and stereo formats through, by two ranges of the OpenAL numbering. The wider
// layouts of the format table are refused as buffer data.
bool AcceptedFormat(uint32_t format)
{
    return (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
           (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
}

// A buffer without a predecessor is the list head, so the context's pointer moves instead. The
// buffer's own links stay as they were, so it should be freed right after.
void Unlink(ALCcontext* context, ALbuffer* buffer)
{
    if (buffer->ListPrevious) {
        buffer->ListPrevious->ListNext = buffer->ListNext;
    } else {
        context->Buffers = buffer->ListNext;
    }
    if (buffer->ListNext) {
        buffer->ListNext->ListPrevious = buffer->ListPrevious;
    }
}

void FreeBuffer(ALbuffer* buffer)
{
    // Samples that are not owned still belong to the caller and are left alone.
    if (buffer->OwnsData) {
        KVAL_Free(const_cast<void*>(buffer->Data));
    }
    delete buffer;
}

bool HeldBy(const std::vector<ALsource*>& sources, const ALbuffer* buffer)
{
    for (const ALsource* source : sources) {
        if (source->Buffer == buffer) {
            return true;
        }
    }
    return false;
}

// Played or queued by a source, listed or free.
bool Held(const ALCcontext* context, const ALbuffer* buffer)
{
    return buffer->QueueOwner || HeldBy(context->Sources, buffer) || HeldBy(context->FreeSources, buffer);
}

uint16_t ReadU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before shifting, so a top byte of 128 or more does not run into
// the sign bit of an int. Building from bytes also works at any alignment and on any host byte
// order.
uint32_t ReadU32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct WavFormat {
    bool Found = false;
    uint16_t Channels = 0;
    uint32_t Rate = 0;
    uint16_t Bits = 0;
};

}  // namespace

// Takes no lock itself; the callers here hold the context lock, and the returned pointer is good
// only while the buffer cannot be deleted.
ALbuffer* kvalFindBuffer(uint32_t name)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    for (ALbuffer* buffer = context ? context->Buffers : nullptr; buffer; buffer = buffer->ListNext) {
        if (buffer->Name == name) {
            return buffer;
        }
    }
    return nullptr;
}

void kvalGenBuffers(int32_t count, uint32_t* names)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        KVAL_RaiseError(AL_INVALID_OPERATION);
        return;
    }
    KVALScopedLock lock(context->Lock);
    for (int32_t i = 0; i < count; ++i) {
        auto* buffer = new ALbuffer();
        buffer->Name = context->NextBufferName++;
        // New buffers go in at the head, and names come from a rising counter, so a deleted name
        // is not handed out again soon.
        buffer->ListNext = context->Buffers;
        if (context->Buffers) {
            context->Buffers->ListPrevious = buffer;
        }
        context->Buffers = buffer;
        names[i] = buffer->Name;
    }
}

void kvalDeleteBuffers(int32_t count, const uint32_t* names)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    // Each name stands alone: a held buffer raises the error and the rest are still deleted. An
    // unknown name, or one listed twice, is skipped silently the second time round.
    for (int32_t i = 0; i < count; ++i) {
        ALbuffer* buffer = kvalFindBuffer(names[i]);
        if (!buffer) {
            continue;
        }
        if (Held(context, buffer)) {
            KVAL_RaiseError(AL_INVALID_OPERATION);
            continue;
        }
        Unlink(context, buffer);
        FreeBuffer(buffer);
    }
}

bool kvalIsBuffer(uint32_t name)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context || name == 0) {
        return false;
    }
    KVALScopedLock lock(context->Lock);
    return kvalFindBuffer(name) != nullptr;
}

// The samples must come from KVAL_Alloc, because FreeBuffer gives them to KVAL_Free. Call it after
// kvalBufferData, which clears the flag.
void kvalBufferFlagOwned(uint32_t name)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    if (ALbuffer* buffer = kvalFindBuffer(name)) {
        buffer->OwnsData = true;
    } else {
        KVAL_RaiseError(AL_INVALID_NAME);
    }
}

void kvalBufferSetName(uint32_t name, const char* label)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    if (ALbuffer* buffer = kvalFindBuffer(name)) {
        buffer->Label = label ? label : "";
    } else {
        KVAL_RaiseError(AL_INVALID_NAME);
    }
}

// Empties the list from the head without asking whether sources hold the buffers, and without
// taking the lock.
void kvalFreeContextBuffers(ALCcontext* context)
{
    while (ALbuffer* buffer = context->Buffers) {
        Unlink(context, buffer);
        FreeBuffer(buffer);
    }
}

// All checks come before the first change, so a refused call leaves the buffer as it was and the
// new samples with the caller.
void kvalBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, int32_t frequency)
{
    ALCcontext* context = KVAL_State().CurrentContext;
    if (!context) {
        return;
    }
    KVALScopedLock lock(context->Lock);
    ALbuffer* buffer = kvalFindBuffer(name);
    if (!buffer || size < 1 || !data) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    // Must precede the remainder below, where a format missing from the table would mean dividing
    // by 0.
    if (!AcceptedFormat(format)) {
        KVAL_RaiseError(AL_INVALID_ENUM);
        return;
    }
    const int32_t frameBytes = Format_Channels(format) * Format_BytesPerSample(format);
    // Only whole frames are taken: 16-bit stereo has 4 bytes a frame, so 1000 bytes make 250
    // frames and 1002 are refused.
    if (size % frameBytes != 0) {
        KVAL_RaiseError(AL_INVALID_VALUE);
        return;
    }
    // New samples under a source's feet would leave its position past their end.
    if (Held(context, buffer)) {
        KVAL_RaiseError(AL_INVALID_OPERATION);
        return;
    }
    if (buffer->OwnsData) {
        KVAL_Free(const_cast<void*>(buffer->Data));
    }
    buffer->Data = data;
    buffer->OwnsData = false;
    buffer->Size = size;
    buffer->Format = format;
    buffer->Frequency = uint32_t(frequency);
    buffer->Frames = uint32_t(size / frameBytes);
    // New data resets the loop to the whole buffer, as old points could lie past its end.
    buffer->LoopStart = 0;
    buffer->LoopEnd = buffer->Frames;
}

uint32_t kvalCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits, float frequency)
{
    // The negated comparison also turns away a NaN frequency.
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || !data || size < 1 || !(frequency >= 1.0f)) {
        return 0;
    }
    static constexpr uint32_t kFormats[2][2] = {{AL_FORMAT_MONO8, AL_FORMAT_MONO16},
                                                {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16}};
    // bits / 16 is 0 for 8 bits and 1 for 16, so 16-bit stereo picks row 1, column 1.
    const uint32_t format = kFormats[channels - 1][bits / 16];
    uint32_t name = 0;
    // Discards an error left by an earlier call, which would otherwise be taken for a failure of
    // the next step.
    kvalGetError();
    kvalGenBuffers(1, &name);
    if (kvalGetError() != AL_NO_ERROR) {
        return 0;
    }
    // The caller's memory is its own: the buffer plays a copy it owns.
    void* copy = KVAL_Alloc(size_t(size));
    if (!copy) {
        kvalDeleteBuffers(1, &name);
        return 0;
    }
    memcpy(copy, data, size_t(size));
    kvalBufferData(name, format, copy, size, int32_t(frequency));
    if (kvalGetError() != AL_NO_ERROR) {
        // The buffer did not take the copy over, so it has to be freed here by hand.
        KVAL_Free(copy);
        kvalDeleteBuffers(1, &name);
        return 0;
    }
    kvalBufferFlagOwned(name);
    return name;
}

// Walks the chunks after the 12-byte header until the first "data" chunk. With a 16-byte "fmt "
// chunk at 12, the next chunk starts at 12 + 8 + 16 = 36 and its samples at 44. Other chunks are
// stepped over.
uint32_t kvalCreateBufferFromWavImage(const void* data, int32_t size)
{
    const auto* image = static_cast<const unsigned char*>(data);
    if (!image || size < kRiffHeaderBytes || memcmp(image, "RIFF", 4) != 0 || memcmp(image + 8, "WAVE", 4) != 0) {
        return 0;
    }
    WavFormat format;
    // 64-bit, so a chunk length near the 32-bit limit cannot wrap the sums below.
    int64_t at = kRiffHeaderBytes;
    while (size - at >= kChunkHeaderBytes) {
        const unsigned char* chunk = image + at;
        const int64_t length = ReadU32(chunk + 4);
        const int64_t left = size - at - kChunkHeaderBytes;
        if (length > left) {
            return 0;  // a chunk that runs past the image
        }
        if (memcmp(chunk, "fmt ", 4) == 0) {
            // The length check keeps the field reads, up to byte 23 of the chunk, inside it.
            if (length < kFmtFieldBytes || ReadU16(chunk + 8) != kWavePcmTag) {
                return 0;
            }
            format = {true, ReadU16(chunk + 10), ReadU32(chunk + 12), ReadU16(chunk + 22)};
        } else if (memcmp(chunk, "data", 4) == 0) {
            // Without a format read first, the samples cannot be interpreted.
            if (!format.Found) {
                return 0;
            }
            return kvalCreateBufferFromPCM(chunk + kChunkHeaderBytes, int32_t(length), format.Channels, format.Bits,
                                           float(format.Rate));
        }
        // Chunks are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14.
        at += kChunkHeaderBytes + length + (length & 1);
    }
    return 0;
}
