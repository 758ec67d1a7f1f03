// A decoding task: made for a starting voice, stepped by its worker, commands before decoding.
#include "KVAL/src/DecodeTask.h"

#include "KVAL/src/Audio_Main.h"
#include "KVAL/src/Audio_Noise.h"
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/CompressedAudioStream.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/SoundAsset.h"
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/VorbisMemoryStream.h"
#include "KVAL/src/WavFileStream.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"


namespace {

// Turns a sound into filled queue blocks for one voice, one Step at a time. The constructor takes
// a pooled queue, picks the reader, links the source to the queue and stores the voice's settings
// as commands, because the reader is not open yet. Step opens the reader, applies waiting
// commands, then has Decode fill the free blocks. Finish releases the queue and puts the task in
// an end state, after which Step does nothing.
std::unique_ptr<CompressedAudioStream> MakeReader(const SoundAsset* sound)
{
    if (sound->Streamed && sound->Compressed) {
        return std::make_unique<VorbisFileStream>(sound->FilePath.c_str());
    }
    if (sound->Streamed) {
        return std::make_unique<WavFileStream>(sound->FilePath.c_str());
    }
    // Takes each sound that is not streamed, whatever its Compressed flag says, so such a sound
    // must carry Vorbis data in memory.
    return std::make_unique<VorbisMemoryStream>(sound->CompressedData, sound->CompressedSize);
}

bool IsOpen(StreamState state) { return state == StreamState::Ready || state == StreamState::Ended; }

}  // namespace

DecodeTask::DecodeTask(SoundAsset* sound, AudioNoise* voice)
    : m_VoiceId(voice->VoiceId), m_GroupId(sound->GroupId)
{
    AudioEngine* engine = KVAL_State().Engine;
    KVAL_ASSERT(engine);
    m_Queue = engine->GetQueuePool().Acquire();
    m_Queue->SetBufferNames(sound->Name.c_str());
    m_Stream = MakeReader(sound);
    kvalSourcePtr(voice->SourceName(), AL_SOURCE_BUFFER_QUEUE, m_Queue);
    KVAL_CHECK_AL_ERROR("Setting source buffer queue");
    m_Commands.push_back({kDecodeLoopState, voice->Loop ? 1.0 : 0.0});
    m_Commands.push_back({kDecodeLoopStart, voice->LoopStart});
    m_Commands.push_back({kDecodeLoopEnd, voice->LoopEnd});
    // A voice offset of -1 means none was given, so the sound's default applies: -1 with a default
    // of 2.5 seeks to 2.5 s, while an explicit 0 overrides the default and starts at the beginning
    // without a seek.
    const float offset = voice->StartOffset != -1.0f ? voice->StartOffset : sound->DefaultOffset;
    if (offset > 0.0f) {
        m_Commands.push_back({kDecodeSeek, double(offset)});
    }
}

DecodeTask::~DecodeTask()
{
    // A task discarded before it finished still holds the queue: let go so the pool gets it back.
    if (m_Queue && !m_QueueReleased) {
        m_Queue->Release(kQueueProducerReleased);
    }
}

std::string DecodeTask::GetError() const { return m_Stream ? m_Stream->GetErrorMessage() : std::string(); }

void DecodeTask::Apply(const DecodeMessage& message)
{
    switch (message.Kind) {
    case kDecodeLoopState: m_Stream->SetLooping(message.Value != 0.0); break;
    case kDecodeLoopStart: m_Stream->SetLoopStart(message.Value); break;
    case kDecodeLoopEnd: m_Stream->SetLoopEnd(message.Value); break;
    case kDecodeSeek: m_Stream->Seek(message.Value); break;
    case kDecodeStop: m_Stream->Close(); break;
    default: break;
    }
}

void DecodeTask::Finish(uint32_t flag, DecodeState state)
{
    // After the producer's release the queue may go back to the pool and on to another task.
    m_QueueReleased = m_QueueReleased || flag == kQueueProducerReleased;
    m_Queue->Release(flag);
    m_State = state;
}

void DecodeTask::Step()
{
    switch (m_State) {
    case DecodeState::New:
        m_State = DecodeState::Opening;
        m_Stream->Open();
        [[fallthrough]];
    case DecodeState::Opening:
        // An open that is done goes on to its commands and first chunks in this same pass: each
        // return costs the voice a worker wait before its first block.
        if (IsOpen(m_Stream->GetState())) {
            // Leaves the switch, not the method, so the commands below run in this pass.
            m_State = DecodeState::Decoding;
            break;
        }
        if (m_Stream->GetState() == StreamState::Error) {
            Finish(kQueueProducerReleased, DecodeState::Failed);
        }
        // A reader still opening is looked at again on the next Step; its commands stay queued
        // until then.
        return;
    case DecodeState::Decoding: break;
    default: return;
    }
    // The state is tested again before each command because one can close the reader: after a
    // stop, the commands behind it are never applied.
    while (IsOpen(m_Stream->GetState()) && !m_Commands.empty()) {
        Apply(m_Commands.front());
        m_Commands.pop_front();
    }
    if (IsOpen(m_Stream->GetState()) && (m_Queue->GetFlags() & kQueueConsumerReleased) != 0) {
        m_Stream->Close();  // the source let go: nothing will play what follows
    }
    // Read afresh, since the commands above may have changed it: turning looping on can make an
    // Ended reader Ready, and a stop leaves it Closed.
    switch (m_Stream->GetState()) {
    case StreamState::Closed: Finish(kQueueProducerReleased, DecodeState::Finished); return;
    // Reaching the end does not finish the task. It stays in Decoding, so a later loop command can
    // revive the reader, until a stop or the consumer's release closes it.
    case StreamState::Ended: m_Queue->Release(kQueueEnded); return;
    case StreamState::Error: Finish(kQueueProducerReleased, DecodeState::Failed); return;
    case StreamState::Ready: Decode(); return;
    default: return;
    }
}

void DecodeTask::Decode()
{
    m_Queue->ClearFlag1();
    QueueBuffer* buffer = m_Queue->PopFree();
    // Fills blocks until no free one is left, so a single pass tops the queue up as far as it can.
    // Each popped block goes back by one of the two pushes, or it would be lost to the queue.
    while (buffer) {
        m_Stream->Read(buffer);
        const StreamState state = m_Stream->GetState();
        if (state == StreamState::Ready) {
            m_Queue->PushFilled(buffer);
            m_Queue->ClearFlag1();
            buffer = m_Queue->PopFree();
            continue;
        }
        if (state == StreamState::Ended) {
            // The last read may stop partway through a block: whatever it holds must still be
            // played, while an empty block returns to the free ones.
            if (buffer->GetUsed() > 0) {
                m_Queue->PushFilled(buffer);
            } else {
                m_Queue->PushFree(buffer);
            }
            m_Queue->Release(kQueueEnded);
        } else {
            // The block is handed back before Finish, because after the producer's release the
            // queue may already serve another task.
            m_Queue->PushFree(buffer);
            if (state == StreamState::Error) {
                Finish(kQueueProducerReleased, DecodeState::Failed);
            }
        }
        return;
    }
}
