// Vorbis from memory: the data-source callbacks over the stream's bytes, DecodeAll and QueryInfo.
#include "KVAL/src/VorbisMemoryStream.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/QueueBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Gives the Vorbis decoder a file-like view of a byte buffer, with m_ReadOffset as the position
// that the read, seek and tell callbacks share. Open registers those callbacks with the stream
// itself as the data source, and decoding then pulls compressed bytes through them. QueryInfo and
// DecodeAll each build a stream on the stack, open it and go on only if the state is Ready.
// DecodeAll has the inherited Read fill a separately allocated block, which outlives the stream
// and goes back through FreeDecoded.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

VorbisMemoryStream* AsStream(void* stream) { return static_cast<VorbisMemoryStream*>(stream); }

}  // namespace

VorbisMemoryStream::VorbisMemoryStream(const void* data, uint64_t size) : m_DataSize(size)
{
    m_Source = reinterpret_cast<uintptr_t>(data);
    m_SourceSize = size;
}

void VorbisMemoryStream::Open()
{
    m_State = StreamState::Opening;
    m_ReadOffset = 0;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    const int result = ov_open_callbacks(this, &m_Decoder, nullptr, 0, callbacks);
    if (result != 0) {
        // A failed open has cleared the decoder itself.
        Fail(Vorbis_ErrorText(result));
        return;
    }
    OpenedDecoder();
}

size_t VorbisMemoryStream::ReadCallback(void* buffer, size_t size, size_t count, void* stream)
{
    VorbisMemoryStream* self = AsStream(stream);
    // Cannot wrap below zero, because SeekCallback keeps the offset within the data. With 1000
    // bytes and the offset at 900, a request for 4096 copies 100 and moves to 1000; the next one
    // returns 0, which the decoder takes as the end.
    const uint64_t left = self->m_DataSize - uint64_t(self->m_ReadOffset);
    const uint64_t bytes = std::min<uint64_t>(uint64_t(size) * count, left);
    if (bytes > 0) {
        memcpy(buffer, reinterpret_cast<const uint8_t*>(self->m_Source) + self->m_ReadOffset, size_t(bytes));
    }
    self->m_ReadOffset += int64_t(bytes);
    return size_t(bytes);
}

int VorbisMemoryStream::SeekCallback(void* stream, ogg_int64_t offset, int origin)
{
    VorbisMemoryStream* self = AsStream(stream);
    const int64_t size = int64_t(self->m_DataSize);
    int64_t target = 0;
    if (origin == kSeekStart) {
        target = offset;
    } else if (origin == kSeekCurrent) {
        target = self->m_ReadOffset + offset;
    } else if (origin == kSeekEnd) {
        // Size 1000 with offset -100 gives 900; offset 0 lands on the end, from where the tell
        // callback gives the data's size.
        target = size + offset;
    } else {
        return -1;
    }
    self->m_ReadOffset = std::clamp<int64_t>(target, 0, size);
    return self->m_ReadOffset == target ? 0 : -1;
}

// Nothing to release, since the bytes belong to the caller. ov_clear can also get here from
// ~VorbisStream, when the derived part is already destroyed, so this must not touch the stream
// pointer.
int VorbisMemoryStream::CloseCallback(void*) { return 0; }

long VorbisMemoryStream::TellCallback(void* stream) { return long(AsStream(stream)->m_ReadOffset); }

void VorbisMemoryStream::QueryInfo(const void* data, uint64_t size, StreamInfo* out)
{
    VorbisMemoryStream stream(data, size);
    stream.Open();
    if (stream.GetState() == StreamState::Ready) {
        *out = stream.GetInfo();
        stream.Close();
    } else {
        KVAL_Log(KVAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
    }
}

QueueBuffer* VorbisMemoryStream::DecodeAll(const void* data, uint64_t size)
{
    VorbisMemoryStream stream(data, size);
    stream.Open();
    if (stream.GetState() != StreamState::Ready) {
        KVAL_Log(KVAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
        return nullptr;
    }
    const uint64_t frames = uint64_t(stream.GetLength());
    const uint64_t channels = uint64_t(stream.GetInfo().Channels);
    // The length comes from the file's own last granule: check before multiplying.
    const uint64_t limitFrames = kDecodeAllCeilingBytes / (channels * 2);
    // Stereo allows 2^30 / 4 = 268435456 frames. The divisor is not zero, as ReadInfo refuses
    // fewer than one channel.
    if (frames > limitFrames) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Decoded sound of %llu frames exceeds %llu bytes\n",
                 static_cast<unsigned long long>(frames), static_cast<unsigned long long>(kDecodeAllCeilingBytes));
        return nullptr;
    }
    const uint64_t bytes = channels * frames * 2;
    auto* memory = static_cast<uint8_t*>(KVAL_Alloc(size_t(bytes)));
    if (!memory) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to allocate %llu bytes for a decoded sound\n",
                 static_cast<unsigned long long>(bytes));
        return nullptr;
    }
    auto block = std::make_unique<QueueBuffer>(memory, bytes, kQueueBufferNoName);
    // One call is enough: Read loops by itself until less than a frame is free, the data ends or
    // decoding fails.
    stream.Read(block.get());
    if (stream.GetState() == StreamState::Error) {
        KVAL_Log(KVAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
        FreeDecoded(block.release());
        return nullptr;
    }
    // A mismatch is only logged and the block is still returned, for instance when a later link
    // changes the format and Read stops early.
    if (block->GetFree() != 0 || stream.GetPosition() != stream.GetLength()) {
        KVAL_Log(KVAL_LOG_WARNING, "Warning: Memory stream did not finish where expected\n");
    }
    stream.Close();
    return block.release();
}

void VorbisMemoryStream::FreeDecoded(QueueBuffer* block)
{
    if (block) {
        KVAL_Free(block->GetData());
        delete block;
    }
}
