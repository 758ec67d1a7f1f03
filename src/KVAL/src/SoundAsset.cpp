// Sound records: the type-to-flags table, describing, preparing and freeing an asset's buffer, its
// duration, and the sound-level loop points.
#include "KVAL/src/SoundAsset.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/StreamInfo.h"
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/VorbisMemoryStream.h"
#include "KVAL/src/WavFileStream.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <cstring>

namespace {

// First and Last are both inclusive, and the rows do not overlap, so their order has no effect on
// the result.
struct TypeRow {
    int32_t First;
    int32_t Last;
    SoundTypeFlags Flags;
};

// Description types and the flags each range gives; any other type gives none.
constexpr TypeRow kTypeTable[] = {
    {0, 0, {false, false, false, false}},     {1, 99, {true, true, false, false}},
    {100, 100, {true, true, false, false}},   {101, 101, {false, false, false, false}},
    {102, 102, {false, true, false, false}},  {103, 103, {false, false, true, false}},
    {104, 104, {false, false, false, true}},
};

}  // namespace

// Type 50 falls in 1 to 99 and is streamed and compressed. Type 105 or -1 matches no row and ends
// with the same flags as type 0, which Prepare treats as a WAVE image.
SoundTypeFlags SoundAsset_FlagsForType(int32_t type)
{
    for (const TypeRow& row : kTypeTable) {
        if (type >= row.First && type <= row.Last) {
            return row.Flags;
        }
    }
    return {false, false, false, false};
}

SoundAsset::~SoundAsset() { FreeALBuffer(); }

bool SoundAsset::Describe(const SoundDescription& description)
{
    // A std::string must not be built from a null pointer, so a missing name or path becomes empty
    // text.
    Name = description.Name ? description.Name : "";
    FilePath = description.FileName ? description.FileName : "";
    Gain.Init(description.Gain);
    Pitch = 1.0f;
    IndexInGroup = description.IndexInGroup;
    GroupId = description.GroupId;
    Duration = description.Duration;
    Data = nullptr;
    BufferName = 0;
    DefaultOffset = 0.0f;
    const SoundTypeFlags flags = SoundAsset_FlagsForType(description.Type);
    Streamed = flags.Streamed;
    Compressed = flags.Compressed;
    DecodeOnLoad = flags.DecodeOnLoad;
    Placeholder = flags.Placeholder;
    // Both stay empty until Prepare fills them from Data, which is set after this call.
    CompressedData = nullptr;
    CompressedSize = 0;
    return true;
}

const uint8_t* SoundAsset::DataBytes() const { return Data ? Data + sizeof(uint32_t) : nullptr; }

uint32_t SoundAsset::DataLength() const
{
    uint32_t length = 0;
    if (Data) {
        // Copying the length out puts no alignment demand on the block, which a cast to a 32-bit
        // pointer would.
        memcpy(&length, Data, sizeof length);
    }
    return length;
}

// Needs Data to be set first. Streamed sounds leave at once because their bytes are read from
// FilePath, not from a block.
void SoundAsset::Prepare()
{
    if (!Data || Streamed) {
        return;
    }
    if (DecodeOnLoad || Compressed) {
        // This points into the Data block just past its length and copies nothing, so the block
        // must outlive each use of CompressedData.
        CompressedData = DataBytes();
        CompressedSize = DataLength();
    }
    // Tested before Compressed, so a sound with both flags would be decoded here in full. Type 103
    // takes this path; type 102 stops at the next test and keeps its bytes for a decode task.
    if (DecodeOnLoad) {
        BufferName = int32_t(DecodeMemoryStream(this));
        if (BufferName != 0) {
            kvalBufferFlagOwned(uint32_t(BufferName));
            KVAL_CHECK_AL_ERROR("Flagging buffer");
        }
        return;
    }
    if (Compressed) {
        return;
    }
    const uint32_t name = kvalCreateBufferFromWavImage(DataBytes(), int32_t(DataLength()));
    // A failed creation leaves BufferName as it was, so after Describe it is still 0, which the
    // rest of the code reads as no buffer.
    if (KVAL_CHECK_AL_ERROR("Creating buffer from image") == 0 && name != 0) {
        BufferName = int32_t(name);
    } else {
        KVAL_LogError("Error: Failed to create AL buffer from file image\n");
    }
}

uint32_t DecodeMemoryStream(SoundAsset* sound)
{
    KVAL_Log(KVAL_LOG_INFO, "Decoding %s...\n", sound->Name.c_str());
    uint32_t name = 0;
    kvalGenBuffers(1, &name);
    KVAL_CHECK_AL_ERROR("Generating buffer");
    QueueBuffer* decoded = VorbisMemoryStream::DecodeAll(sound->CompressedData, sound->CompressedSize);
    if (!decoded) {
        // The name was generated before decoding, so it has to be given back when there are no
        // samples to put in it.
        kvalDeleteBuffers(1, &name);
        return 0;
    }
    kvalBufferData(name, uint32_t(decoded->GetFormat()), decoded->GetData(), int32_t(decoded->GetUsed()),
                   int32_t(decoded->GetFrequency()));
    KVAL_CHECK_AL_ERROR("Buffering data");
    // The buffer now points at the samples: only the block record goes.
    delete decoded;
    return name;
}

void SoundAsset::FreeALBuffer()
{
    // Skips both empty values: -1 for never described or already freed, 0 for described without a
    // buffer. Setting -1 afterwards makes a second call, such as the destructor's, do nothing.
    if (BufferName > 0 && kvalIsBuffer(uint32_t(BufferName))) {
        const uint32_t name = uint32_t(BufferName);
        kvalDeleteBuffers(1, &name);
        KVAL_CHECK_AL_ERROR("Deleting buffer");
        BufferName = -1;
    }
}

void SoundAsset::ReadDuration()
{
    StreamInfo info;
    if (Streamed && Compressed) {
        VorbisFileStream::QueryInfo(FilePath.c_str(), &info);
    } else if (Streamed) {
        WavFileStream::QueryInfo(FilePath.c_str(), &info);
    } else if (CompressedData) {
        // Bytes in memory can be queried only after Prepare has set CompressedData. A plain WAVE
        // image matches no branch and keeps the duration it was described with.
        VorbisMemoryStream::QueryInfo(CompressedData, CompressedSize, &info);
    }
    // StreamInfo starts at -1, so a query that found nothing does not overwrite a duration already
    // known.
    if (info.Duration >= 0.0) {
        Duration = info.Duration;
    }
}

// Keeps the start between 0 and the effective loop end. With a duration of 10 and no loop end set,
// 12 becomes 10; while the duration is unknown the end counts as 0, so any positive start becomes
// 0.
void SoundAsset::SetLoopStart(double seconds)
{
    if (seconds < 0.0) {
        KVAL_Log(KVAL_LOG_WARNING, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0,
                 seconds);
        LoopStart = 0.0;
        return;
    }
    const double end = GetEffectiveLoopEnd();
    if (seconds > end) {
        KVAL_Log(KVAL_LOG_WARNING,
                 "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                 seconds, end, end);
        seconds = end;
    }
    LoopStart = seconds;
}

void SoundAsset::SetLoopEnd(double seconds)
{
    // An end of 0 means the whole sound, so it must pass even when the loop start is later. With
    // start 3 and duration 10, an end of 2 becomes 3, 12 becomes 10, 0 stays 0 and -2 becomes 0.
    const double bound = seconds > 0.0 ? LoopStart : 0.0;
    double duration = Duration;
    if (duration < 0.0) {
        KVAL_Log(KVAL_LOG_WARNING, "Warning: Asset duration is not currently known - using %f\n", 0.0);
        duration = 0.0;
    }
    if (seconds < bound) {
        KVAL_Log(KVAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n",
                 seconds, bound, LoopStart);
        seconds = bound;
    } else if (seconds > duration) {
        KVAL_Log(KVAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", seconds,
                 duration);
        seconds = duration;
    }
    LoopEnd = seconds;
}

double SoundAsset::GetEffectiveLoopEnd() const
{
    if (Duration < 0.0) {
        return 0.0;
    }
    return LoopEnd > 0.0 ? LoopEnd : Duration;
}
