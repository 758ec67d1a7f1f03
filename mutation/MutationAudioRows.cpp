// Rows of the audio readers: WAV images as sounds keep them, and Ogg Vorbis decoded whole and as a stream.
#include "MutationReaders.h"

#include "Harness/DataFileWriter.h"
#include "Harness/OggEncoder.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/StreamInfo.h"
#include "KVAL/src/VorbisMemoryStream.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

#include <vector>

namespace {

// A stream block: a few thousand samples, so a damaged stream is read in several steps.
constexpr uint64_t kBlockBytes = 16384;
// A damaged stream can claim to go on for hours: the reads stop after this many blocks.
constexpr int kMaxBlocks = 256;

std::vector<int16_t> Tone(size_t frames, int channels)
{
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 733) % 20000 - 10000);
    return samples;
}

ALCdevice_struct* g_device = nullptr;
ALCcontext* g_context = nullptr;

int Quiet(int32_t, const char*)
{
    return 0;
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_Wav()
{
    return {DataFile_WaveFile(Tone(64, 1), 1, 48000), DataFile_WaveFile(Tone(40, 2), 2, 22050)};
}

void MutationBegin_Audio()
{
    // The library's own reports of refused streams are their clean answers.
    static const KVALLoggingFunctions quiet = {&Quiet};
    KVAL_SetLoggingFunction(&quiet);
}

void MutationBegin_Wav()
{
    MutationBegin_Audio();
    // Buffers live in the current context, as under a sound's voice.
    g_device = new ALCdevice_struct();
    g_context = kvalcCreateContext(g_device);
    kvalcMakeContextCurrent(g_context);
}

bool MutationFeed_Wav(const uint8_t* data, size_t size)
{
    const uint32_t name = kvalCreateBufferFromWavImage(data, static_cast<int32_t>(size));
    if (name != 0) kvalDeleteBuffers(1, &name);
    return name != 0;
}

void MutationEnd_Wav()
{
    kvalcMakeContextCurrent(nullptr);
    kvalcDestroyContext(g_context);
    delete g_device;
    g_context = nullptr;
    g_device = nullptr;
}

std::vector<MutationBytes> MutationCorpus_Ogg()
{
    std::vector<MutationBytes> corpus;
    for (int channels : {1, 2}) {
        MutationBytes file = OggEncoder_Encode(Tone(4000, channels), channels, 22050);
        if (!file.empty()) corpus.push_back(std::move(file));
    }
    return corpus;
}

bool MutationFeed_Ogg(const uint8_t* data, size_t size)
{
    StreamInfo info{};
    VorbisMemoryStream::QueryInfo(data, size, &info);
    QueueBuffer* whole = VorbisMemoryStream::DecodeAll(data, size);
    const bool decoded = whole != nullptr;
    VorbisMemoryStream::FreeDecoded(whole);
    VorbisMemoryStream stream(data, size);
    stream.Open();
    std::vector<uint8_t> memory(kBlockBytes);
    for (int i = 0; i < kMaxBlocks && stream.GetState() == StreamState::Ready; ++i) {
        QueueBuffer block(memory.data(), kBlockBytes, 1);
        stream.Read(&block);
    }
    return decoded;
}
