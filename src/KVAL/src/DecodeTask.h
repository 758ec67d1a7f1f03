// The decoding of one streamed or compressed voice: its reader, its buffer queue, its state and the
// commands (loop, loop points, seek, stop) that only its worker applies.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class AudioNoise;
class BufferQueue;
class CompressedAudioStream;
class SoundAsset;

// Message kinds: loop state (flag), loop start, loop end, seek (seconds), stop (flag).
constexpr int32_t kDecodeLoopState = 0;
constexpr int32_t kDecodeLoopStart = 1;
constexpr int32_t kDecodeLoopEnd = 2;
constexpr int32_t kDecodeSeek = 3;
constexpr int32_t kDecodeStop = 4;

struct DecodeMessage {
    int32_t Kind = kDecodeStop;
    double Value = 0.0;  // a flag is 0 or 1
};

// Task states: new, opening, decoding, finished, failed.
enum class DecodeState : int32_t { New = 0, Opening = 1, Decoding = 2, Finished = 3, Failed = 4 };

class DecodeTask {
public:
    // For a voice about to start: a queue from the engine's pool named after the sound, the reader of
    // the sound's kind, the source's link to the queue and the voice's loop, loop points and offset.
    DecodeTask(SoundAsset* sound, AudioNoise* voice);
    // Lets go of the queue (marking it finished) when the task still holds it.
    ~DecodeTask();
    DecodeTask(const DecodeTask&) = delete;
    DecodeTask& operator=(const DecodeTask&) = delete;

    void Step();
    bool IsDone() const { return m_State == DecodeState::Finished || m_State == DecodeState::Failed; }
    std::string GetError() const;
    int32_t GetVoiceId() const { return m_VoiceId; }
    int32_t GetGroupId() const { return m_GroupId; }
    DecodeState GetState() const { return m_State; }
    void Command(const DecodeMessage& message) { m_Commands.push_back(message); }
    BufferQueue* GetQueue() const { return m_Queue; }

private:
    void Apply(const DecodeMessage& message);
    void Decode();
    void Finish(uint32_t flag, DecodeState state);

    std::unique_ptr<CompressedAudioStream> m_Stream;
    BufferQueue* m_Queue = nullptr;
    DecodeState m_State = DecodeState::New;
    std::deque<DecodeMessage> m_Commands;
    int32_t m_VoiceId = 0;
    int32_t m_GroupId = 0;
    bool m_QueueReleased = false;
};
