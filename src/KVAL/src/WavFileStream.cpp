// The WAV stream: opening through the platform's completions, reads bounded by the data chunk, loops and seeks.
#include "KVAL/src/WavFileStream.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/QueueBuffer.h"

#include <algorithm>

namespace {

// Plays PCM straight out of a WAV file, with no decoding step. Open hands the stream to the
// platform, and one of two completions either parses the header and makes the stream Ready or
// fails it. From then on m_Header owns the open file, and m_DataBytes follows the file position
// within the sample data, from which m_Position is derived. Close, Fail and the destructor all
// give the file back through Release. QueryInfo takes the same route with completions that close
// the file at once.
constexpr int kSeekStart = 0;

int QueryOpened(void* file, void* user)
{
    WavHeader header;
    header.Parse(file);
    if (!header.errorMessage.empty()) {
        // Closed through the handle passed in, because a refused Parse has already set header.file
        // to null.
        KVAL_Files().Close(file);
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to open file stream: %s\n", header.errorMessage.c_str());
        return 0;
    }
    auto* out = static_cast<StreamInfo*>(user);
    out->SampleRate = int32_t(header.sampleRate);
    out->Channels = int32_t(header.channels);
    // 176400 data bytes at 4 bytes a frame and 44100 frames a second give 1.0 second. A header
    // that passed Parse has neither divisor at zero.
    out->Duration = double(header.dataSize) / (double(header.blockAlign) * double(header.sampleRate));
    KVAL_Files().Close(file);
    return 0;
}

int QueryFailed(void*)
{
    KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to open file stream\n");
    return 0;
}

}  // namespace

WavFileStream::WavFileStream(const char* path) : m_Path(path ? path : "") {}

WavFileStream::~WavFileStream() { Release(); }

void WavFileStream::Open()
{
    // Set before the call, so that a completion running inside it is not overwritten. The stream
    // is the completion's user pointer and must stay alive until one has run.
    m_State = StreamState::Opening;
    KVAL_Files().Open(m_Path.c_str(), this, Opened, OpenFailed);
}

int WavFileStream::Opened(void* file, void* user)
{
    auto* stream = static_cast<WavFileStream*>(user);
    WavHeader& header = stream->m_Header;
    header.Parse(file);
    if (!header.errorMessage.empty()) {
        // The copy is needed: Fail calls Release, which clears m_Header and with it the string the
        // message would point into.
        const std::string message = header.errorMessage;
        // Release would not close this file, since the failed parse has dropped it from the
        // header.
        KVAL_Files().Close(file);
        stream->Fail(message.c_str());
        return 0;
    }
    stream->m_Source = reinterpret_cast<uintptr_t>(file);
    // Parse stops right after the 'data' chunk's size field, so the file already stands on the
    // first sample.
    stream->m_DataBytes = 0;
    stream->m_State = StreamState::Ready;
    stream->m_Info.SampleRate = int32_t(header.sampleRate);
    stream->m_Info.Channels = int32_t(header.channels);
    // Whole frames only: 1001 bytes at 4 a frame make 250, and the odd byte is never counted as
    // sound.
    stream->m_Length = header.dataSize / header.blockAlign;
    stream->m_LoopEnd = stream->m_Length;
    stream->m_Info.Duration = double(header.dataSize) / (double(header.blockAlign) * double(header.sampleRate));
    return 0;
}

int WavFileStream::OpenFailed(void* user)
{
    static_cast<WavFileStream*>(user)->Fail("Failed to open file stream\n");
    return 0;
}

void WavFileStream::Release()
{
    if (m_Header.file) {
        KVAL_Files().Close(m_Header.file);
    }
    // Clearing also nulls the file pointer, so a second Release, such as the destructor's after
    // Close, closes nothing twice.
    m_Header.Clear();
    m_Source = 0;
}

void WavFileStream::Close()
{
    Release();
    m_State = StreamState::Closed;
}

void WavFileStream::Fail(const char* message)
{
    Release();
    m_State = StreamState::Error;
    m_ErrorMessage = message;
}

int64_t WavFileStream::FrameAtFilePosition()
{
    // Also resets the byte count that Read carries on from. With the data at 44 and the file at
    // 4044, that is 4000 bytes, or frame 1000 at 4 bytes a frame.
    m_DataBytes = int64_t(KVAL_Files().Tell(m_Header.file)) - int64_t(m_Header.dataOffset);
    return m_DataBytes / m_Header.blockAlign;
}

void WavFileStream::Read(QueueBuffer* block)
{
    if (!IsOpen() || !m_Header.file) {
        return;
    }
    const int64_t frameBytes = m_Header.blockAlign;
    block->SetFormat(m_Header.sampleRate, m_Header.channels, m_Header.bitsPerSample / 8);
    block->AddMarker(block->GetUsed() / uint64_t(frameBytes), uint64_t(m_Position));
    while (block->GetFree() >= 1) {
        int64_t request = int64_t(block->GetFree());
        if (m_Looping && IsInLoopRegion()) {
            request = std::min(request / frameBytes, m_LoopEnd - m_Position) * frameBytes;
        }
        // Keeps chunks that follow the samples from being played: at frame 990 of 1000, at most 40
        // bytes of 4-byte frames are asked for.
        request = std::min(request, (m_Length - m_Position) * frameBytes);
        if (request < frameBytes) {
            m_State = StreamState::Ended;
            return;
        }
        const size_t got = KVAL_Files().Read(block->GetWritePointer(), 1, size_t(request), m_Header.file);
        if (got == 0) {
            m_State = StreamState::Ended;
            return;
        }
        block->Advance(got);
        const int64_t before = m_Position;
        // The file position moved by what was read: no need to ask the platform for it.
        m_DataBytes += int64_t(got);
        // Counting in bytes keeps the remainder of a read that stops inside a frame: 4002 bytes at
        // 4 a frame is frame 1000 with 2 bytes over.
        m_Position = m_DataBytes / frameBytes;
        if (m_Looping && before < m_LoopEnd && m_Position >= m_LoopEnd) {
            KVAL_Files().Seek(m_Header.file, int32_t(int64_t(m_Header.dataOffset) + m_LoopStart * frameBytes),
                              kSeekStart);
            // Asked from the platform after the jump, so position and byte count follow where the
            // file really stands, and the marker below records that frame.
            m_Position = FrameAtFilePosition();
            block->AddMarker(block->GetUsed() / uint64_t(frameBytes), uint64_t(m_Position));
        }
    }
}

void WavFileStream::Seek(double seconds)
{
    const std::optional<int64_t> frame = FrameAt(seconds);
    if (!frame || !IsOpen() || !m_Header.file) {
        return;
    }
    // A negative frame would land in the header and play it as samples.
    const int64_t f = std::clamp<int64_t>(*frame, 0, m_Length);
    if (f == m_Position) {
        return;
    }
    // Frame 44100 at 4 bytes a frame with the data at 44 is file offset 176444.
    KVAL_Files().Seek(m_Header.file, int32_t(int64_t(m_Header.blockAlign) * f + m_Header.dataOffset), kSeekStart);
    m_Position = FrameAtFilePosition();
    RefreshEndState();
}

void WavFileStream::QueryInfo(const char* path, StreamInfo* out)
{
    // out travels as the user pointer and must stay valid until a completion has run.
    KVAL_Files().Open(path, out, QueryOpened, QueryFailed);
}
