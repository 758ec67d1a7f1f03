// The decoder interface of a streamed sound: position, length and loop region in frames, and its state.
#pragma once

#include "KVAL/src/StreamInfo.h"

#include <cstdint>
#include <optional>
#include <string>

class QueueBuffer;

class CompressedAudioStream {
public:
    CompressedAudioStream() = default;
    virtual ~CompressedAudioStream() = default;
    CompressedAudioStream(const CompressedAudioStream&) = delete;
    CompressedAudioStream& operator=(const CompressedAudioStream&) = delete;

    // Opening, then Ready or, through Fail, Error; a file stream may finish later.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Releases what the stream holds, enters Error and keeps a copy of message. Streams never log.
    virtual void Fail(const char* message) = 0;
    // Decodes into the free bytes of block, honouring the loop region.
    virtual void Read(QueueBuffer* block) = 0;
    virtual void Seek(double seconds) = 0;

    StreamState GetState() const { return m_State; }
    bool IsOpen() const { return m_State == StreamState::Ready || m_State == StreamState::Ended; }
    const std::string& GetErrorMessage() const { return m_ErrorMessage; }
    bool IsInLoopRegion() const { return m_LoopStart <= m_Position && m_Position < m_LoopEnd; }
    // Each loop change ends with RefreshEndState; NaN times change nothing.
    void SetLooping(bool looping);
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    // An Ended stream with data or an active loop ahead of its position is Ready again.
    void RefreshEndState();

    int64_t GetLength() const { return m_Length; }
    int64_t GetPosition() const { return m_Position; }
    int64_t GetLoopStart() const { return m_LoopStart; }
    int64_t GetLoopEnd() const { return m_LoopEnd; }
    bool IsLooping() const { return m_Looping; }
    const StreamInfo& GetInfo() const { return m_Info; }

protected:
    // trunc(sample rate x seconds), clamped to 64 bits; none for NaN.
    std::optional<int64_t> FrameAt(double seconds) const;

    uint64_t m_Source = 0;
    uint64_t m_SourceSize = 0;
    int64_t m_Length = 0;
    int64_t m_ReadOffset = 0;
    int64_t m_Position = 0;
    int64_t m_LoopStart = 0;
    int64_t m_LoopEnd = 0;
    bool m_Looping = false;
    StreamInfo m_Info;
    StreamState m_State = StreamState::Closed;
    std::string m_ErrorMessage;
};
