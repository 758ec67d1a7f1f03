// The source steps the mixer takes each pass: new data, unqueueing, parking, resuming and sync starts.
#include "KVAL/src/RUZizeDO/ALsource.h"
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/QueueBuffer.h"
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"

namespace {

// The release flags of a stream's buffer queue that mean no more data will come.
constexpr uint32_t kQueueEndFlags = 3;

}  // namespace

// Takes buffers from the head, oldest first, and stops when either the processed count or the list
// runs out.
void ALsource::UnqueueProcessed()
{
    ALCcontext* context = KVAL_State().CurrentContext;
    while (BuffersProcessed > 0 && QueueHead) {
        ALbuffer* done = QueueHead;
        QueueHead = done->QueueNext;
        if (QueueHead) {
            QueueHead->QueuePrevious = nullptr;
        } else {
            QueueTail = nullptr;
        }
        done->QueueNext = done->QueuePrevious = nullptr;
        done->QueueOwner = nullptr;
        // Without this the source would go on pointing at a buffer that has left its queue, and
        // the tests for waiting data would take it as present.
        if (Buffer == done) {
            Buffer = nullptr;
        }
        --BuffersQueued;
        --BuffersProcessed;
        if (Queue) {
            // Hands the chunk back to the stream's queue by name, so that it can be filled again.
            Queue->ReturnByName(done->Name);
        }
        if (KeepFinishedBuffers && context) {
            context->FinishedBuffers[Name].push_back(done->Name);
        }
    }
}

void ALsource::ParkForData()
{
    // A source that is already pending is left alone; otherwise TargetState would be overwritten
    // with AL_PENDING and the state to return to would be lost.
    if (State != AL_PLAYING && State != AL_PAUSED) {
        return;
    }
    if (ALCcontext* context = KVAL_State().CurrentContext) {
        // Changes the active set, so a caller walking it must not rely on its iterator to this
        // source afterwards.
        context->ActiveSources.erase(this);
    }
    TargetState = State;
    State = AL_PENDING;
}

void ALsource::ResumeFromPending()
{
    if (State != AL_PENDING) {
        return;
    }
    // A source parked while paused returns to paused and stays out of the active set.
    State = TargetState;
    ALCcontext* context = KVAL_State().CurrentContext;
    if (State == AL_PLAYING && context) {
        context->ActiveSources.insert(this);
    }
}

void ALsource::ResolveSyncStart()
{
    // One member without a buffer is enough to hold back the group: with a leader and two
    // followers, a single empty follower parks all three.
    bool ready = Buffer != nullptr;
    for (const ALsource* follower : Members) {
        ready = ready && follower->Buffer != nullptr;
    }
    if (ready) {
        ResumeFromPending();
        for (ALsource* follower : Members) {
            follower->ResumeFromPending();
        }
        return;
    }
    ParkForData();
    for (ALsource* follower : Members) {
        follower->ParkForData();
    }
}

void ALsource::TakeStreamedChunks()
{
    // Drains each filled block in turn. A block that uploads keeps its buffer until
    // UnqueueProcessed returns it; a failed one goes straight back to the free list, and the loop
    // carries on.
    while (QueueBuffer* block = Queue->PopFilled()) {
        const uint32_t name = block->GetBufferName();
        kvalBufferData(name, uint32_t(block->GetFormat()), block->GetData(), int32_t(block->GetUsed()),
                       int32_t(block->GetFrequency()));
        ALbuffer* buffer = kvalFindBuffer(name);
        if (KVAL_CHECK_AL_ERROR("Buffering data") != 0 || !buffer) {
            block->Reset();
            Queue->PushFree(block);
            continue;
        }
        // Buffers are used again for later chunks, so the positions of the previous chunk have to
        // go first.
        buffer->StreamPositions.clear();
        for (const QueueBuffer::Marker& marker : block->GetMarkers()) {
            buffer->StreamPositions.push_back({int64_t(marker.first), int64_t(marker.second)});
        }
        kvalSourceQueueBuffers(Name, 1, &name);
        KVAL_CHECK_AL_ERROR("Queueing buffer");
    }
}

// Newly streamed chunks join the source's queue first; then the start and stop decisions run.
void ALsource::BufferNewData()
{
    if (Queue) {
        TakeStreamedChunks();
    }
    // A follower never decides alone. The group may be resolved several times in a pass, which is
    // harmless because parking and resuming do nothing when the state already fits.
    if (Holder) {
        Holder->ResolveSyncStart();
        return;
    }
    if (!Members.empty()) {
        ResolveSyncStart();
        return;
    }
    if (State != AL_PENDING) {
        return;
    }
    // Data is tested before the end flags, so a stream that has ended still plays what is queued.
    if (Buffer) {
        ResumeFromPending();
    } else if (Queue && (BufferQueue_ReleaseFlags(Queue) & kQueueEndFlags) != 0) {
        // Nothing is queued and no more will come, so the source would wait forever; it is
        // released instead.
        if (ALCcontext* context = KVAL_State().CurrentContext) {
            ALCcontext_ReleaseSource(context, this);
        }
    }
}
