// Reading, looping and seeking a Vorbis decoder, the info checks and the texts of the result codes.
#include "KVAL/src/VorbisStream.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/QueueBuffer.h"

#include <algorithm>
#include <climits>

namespace {

// Decodes Vorbis into 16-bit PCM blocks for whichever data source a derived class has opened.
// After the open, OpenedDecoder has ReadInfo check the format and set the lengths; Read and Seek
// then move the decoder and copy its position into m_Position. Markers added to each block tie a
// frame in the block to a frame of the sound, so jumps made by looping stay traceable. Decoder
// errors go through Fail, which clears the decoder, sets the Error state and keeps the text.
struct ErrorRow {
    int Code;
    const char* Text;
};

constexpr ErrorRow kErrorTexts[] = {
    {OV_FALSE, "The call returned a 'false' status.\n"},
    {OV_EOF, "Reached end of file.\n"},
    {OV_HOLE, "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
              "recapture, or a corrupt page)\n"},
    {OV_EREAD, "A read from media returned an error.\n"},
    {OV_EFAULT, "Internal logic fault; indicates a bug or heap/stack corruption.\n"},
    {OV_EIMPL, "The bitstream makes use of a feature not implemented in this library version.\n"},
    {OV_EINVAL, "Invalid argument value.\n"},
    {OV_ENOTVORBIS, "Bitstream/page/packet is not Vorbis data.\n"},
    {OV_EBADHEADER, "Invalid Vorbis bitstream header.\n"},
    {OV_EVERSION, "Vorbis version mismatch.\n"},
    {OV_ENOTAUDIO, "Packet data submitted to vorbis_synthesis is not audio data.\n"},
    {OV_EBADPACKET, "Invalid packet submitted to vorbis_synthesis.\n"},
    {OV_EBADLINK, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n"},
    {OV_ENOSEEK, "Bitstream is not seekable.\n"},
};

// Bytes of one 16-bit sample of the decoder's output.
constexpr int32_t kSampleBytes = 2;
// The link ov_info reads: the current one.
constexpr int kCurrentLink = -1;
// The lengths over every link.
constexpr int kAllLinks = -1;

}  // namespace

const char* Vorbis_ErrorText(int code)
{
    // The rows hold string literals, so the returned pointer stays valid for the whole run, and an
    // unlisted code gets the fallback text instead of null.
    for (const ErrorRow& row : kErrorTexts) {
        if (row.Code == code) {
            return row.Text;
        }
    }
    return "Unknown error code.\n";
}

VorbisStream::~VorbisStream()
{
    if (IsOpen()) {
        ov_clear(&m_Decoder);
    }
}

void VorbisStream::Close()
{
    if (IsOpen()) {
        ov_clear(&m_Decoder);
    }
    m_State = StreamState::Closed;
}

void VorbisStream::Fail(const char* message)
{
    if (IsOpen()) {
        ov_clear(&m_Decoder);
    }
    m_State = StreamState::Error;
    m_ErrorMessage = message;
}

void VorbisStream::ReportError(VorbisStream* stream, const char* text)
{
    // Without a stream there is no state to set, so the log is the only trace of the problem; this
    // serves callers that open a decoder of their own.
    if (stream) {
        stream->Fail(text);
    } else {
        KVAL_Log(KVAL_LOG_ERROR, "%s", text);
    }
}

bool VorbisStream::ReadInfo(OggVorbis_File* decoder, StreamInfo* info, VorbisStream* stream)
{
    const vorbis_info* format = ov_info(decoder, kCurrentLink);
    if (!format) {
        ReportError(stream, "Failed to retrieve vorbis info\n");
        return false;
    }
    // Fields of info are written as they are read, so a later failure leaves the rate or channels
    // already changed. A caller that must keep its old values on failure has to pass a temporary.
    info->SampleRate = int32_t(format->rate);
    if (info->SampleRate < 1) {
        ReportError(stream, "Sample rate was invalid\n");
        return false;
    }
    info->Channels = format->channels;
    if (info->Channels < 1) {
        ReportError(stream, "Number of channels was invalid\n");
        return false;
    }
    const ogg_int64_t raw = ov_raw_total(decoder, kAllLinks);
    // An empty stream is refused like a failed query, so a stream that passes has a length of at
    // least one frame.
    if (raw == OV_EINVAL || raw <= 0) {
        ReportError(stream, raw == OV_EINVAL ? "Failed to read the length of the encoded stream\n"
                                             : "Encoded stream contained no data\n");
        return false;
    }
    const ogg_int64_t pcm = ov_pcm_total(decoder, kAllLinks);
    if (pcm == OV_EINVAL || pcm <= 0) {
        ReportError(stream, pcm == OV_EINVAL ? "Failed to read the length of the decoded stream\n"
                                             : "Decoded stream contained no data\n");
        return false;
    }
    info->Duration = double(pcm) / double(info->SampleRate);
    // The lengths reach the stream only after every check has passed. The loop end starts as the
    // whole sound, and the size the source was given is replaced by the decoder's raw total.
    if (stream) {
        stream->m_SourceSize = uint64_t(raw);
        stream->m_Length = pcm;
        stream->m_LoopEnd = pcm;
    }
    return true;
}

void VorbisStream::OpenedDecoder()
{
    // Ready is set before the checks so that a failing one has the last word: Fail then leaves
    // Error. In the other order a refused stream would end up Ready.
    m_State = StreamState::Ready;
    ReadInfo(&m_Decoder, &m_Info, this);
}

void VorbisStream::Read(QueueBuffer* block)
{
    if (!IsOpen()) {
        return;
    }
    const int64_t frameBytes = int64_t(m_Info.Channels) * kSampleBytes;
    block->SetFormat(uint32_t(m_Info.SampleRate), m_Info.Channels, kSampleBytes);
    // Ties the first frame this call adds to its place in the sound. The block may already hold
    // data, so its used bytes are turned into frames: 400 bytes of stereo are 100 frames.
    block->AddMarker(block->GetUsed() / uint64_t(frameBytes), uint64_t(m_Position));
    for (;;) {
        const int64_t freeFrames = int64_t(block->GetFree()) / frameBytes;
        int64_t request = freeFrames;
        if (m_Looping && IsInLoopRegion()) {
            // Stops the read exactly at the loop end. At frame 900 with the end at 1000 and 4096
            // frames free, 100 frames are asked for, which is 400 bytes in stereo.
            request = std::min(freeFrames, m_LoopEnd - m_Position);
        }
        // Under one frame free the decoder answers 0, which would read as the end of the data.
        request = std::min<int64_t>(request * frameBytes, INT_MAX / frameBytes * frameBytes);
        if (request < frameBytes) {
            return;
        }
        // ov_read may deliver far less than was asked, so the loop goes on until the block is full
        // or the data ends.
        const long got = ov_read(&m_Decoder, reinterpret_cast<char*>(block->GetWritePointer()), int(request), nullptr);
        if (got < 0) {
            Fail(Vorbis_ErrorText(int(got)));
            return;
        }
        const vorbis_info* link = ov_info(&m_Decoder, kCurrentLink);
        // Checked before Advance: bytes just decoded from a link in another format lie past the
        // used part of the block and do not count as sound.
        if (got == 0 || !link || link->rate != m_Info.SampleRate || link->channels != m_Info.Channels) {
            // A later link in another format would play at the first link's rate and layout.
            m_State = StreamState::Ended;
            return;
        }
        const int64_t before = m_Position;
        block->Advance(uint64_t(got));
        m_Position = ov_pcm_tell(&m_Decoder);
        // Only a read that crosses the loop end wraps. A position already at or past it, for
        // instance after a seek, plays on to the end of the data.
        if (m_Looping && before < m_LoopEnd && m_Position >= m_LoopEnd) {
            const int result = ov_pcm_seek(&m_Decoder, m_LoopStart);
            if (result != 0) {
                Fail(Vorbis_ErrorText(result));
                return;
            }
            m_Position = ov_pcm_tell(&m_Decoder);
            // A second marker records the jump. In the example of frames 900 to 1000 with loop
            // start 0, an empty block gets markers for block frame 0 at 900 and block frame 100 at
            // 0.
            block->AddMarker(block->GetUsed() / uint64_t(frameBytes), uint64_t(m_Position));
        }
    }
}

void VorbisStream::Seek(double seconds)
{
    const std::optional<int64_t> frame = FrameAt(seconds);
    // Seeking to the current frame returns before RefreshEndState too, so the state stays as it
    // is.
    if (!frame || !IsOpen() || *frame == m_Position) {
        return;
    }
    const int result = ov_pcm_seek(&m_Decoder, *frame);
    if (result != 0) {
        Fail(Vorbis_ErrorText(result));
        return;
    }
    // The position is taken from the decoder rather than from the request, so it matches what the
    // next read will deliver.
    m_Position = ov_pcm_tell(&m_Decoder);
    RefreshEndState();
}
