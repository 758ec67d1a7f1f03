// Upper-half calls of the device layer: the buffer-queue ones and the end tracker's are real, the rest
// stand-ins for now.
#include "KVAL/src/SourceSeams.h"
#include "KVAL/src/BufferQueue.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/PlaybackEndTracker.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"

#include <algorithm>

namespace {

// The stand-in voice pool's free names.
std::vector<uint32_t>& FreeNames()
{
    static std::vector<uint32_t> names;
    return names;
}

}  // namespace

void Source_ReleaseQueue(ALsource* source)
{
    if (source->Queue) {
        source->Queue->Release(kQueueConsumerReleased);
        source->Queue = nullptr;
    }
}

uint32_t BufferQueue_ReleaseFlags(const BufferQueue* queue) { return queue ? queue->GetFlags() : 0; }

void SyncGroup_RemoveMember(ALsource* holder, ALsource* source) { holder->Members.erase(source); }

void VoiceManager_ReturnNames(std::vector<uint32_t>& names)
{
    if (PlaybackEndTracker* tracker = KVAL_State().EndTracker) {
        tracker->OnSourcesStopped(names);
        return;
    }
    FreeNames().insert(FreeNames().end(), names.begin(), names.end());
    names.clear();
}

const std::vector<uint32_t>& VoiceManager_FreeNames() { return FreeNames(); }

void VoiceManager_ClearFreeNames() { FreeNames().clear(); }
