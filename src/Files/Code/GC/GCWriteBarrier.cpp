// The write barrier: marking-phase queueing and older-to-younger generation sets.
#include "Files/Code/GC/GCWriteBarrier.h"

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Support/MainThread.h"

namespace {

bool MarkedThisPass(const KVObjectBase* object)
{
    return object->markStamp == GC_GetState().collectionCounter || object->creationStamp == GC_GetState().collectionCounter;
}

// While marking: an unmarked object stored into an already marked holder would be missed; queue it.
// A holder older than the generations being collected is not traced in this pass but stays alive,
// so it counts as marked: what is stored into it mid-pass would otherwise be found by nothing.
void QueueIfMissed(KVObjectBase* holder, KVObjectBase* stored)
{
    if (!GC_GetState().marking || MarkedThisPass(stored) || stored->generation > GC_GetState().collectedGeneration ||
        (!MarkedThisPass(holder) && holder->generation <= GC_GetState().collectedGeneration)) {
        return;
    }
    GC_QueueMark(stored);
}

}  // namespace

void GC_WriteBarrierHeld(KVObjectBase* holder, KVObjectBase* stored)
{
    QueueIfMissed(holder, stored);
    GC_RememberReference(holder, stored);
}

void GC_RememberReference(KVObjectBase* holder, KVObjectBase* stored)
{
    int32_t holderGeneration = holder->generation;
    if (holderGeneration <= GC_GetState().raisingUpTo) {
        // The walk raising survivors over slices may still raise the holder and not the stored
        // object (made after the walk passed its slot).
        ++holderGeneration;
    }
    if (holderGeneration <= stored->generation) {
        return;
    }
    // The holder is what a pass over the stored object's generation (and every one up to the
    // holder's own) must trace: through it the pass finds whatever the holder refers to then. The
    // stored object itself is not remembered: once the holder lets it go, it is garbage.
    holder->flags |= KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER;
    for (int32_t g = stored->generation; g < holderGeneration; ++g) {
        GenerationSet_AddObject(GCGeneration_Get(g), holder);
    }
}

void GC_NoteGenerationWritten(KVObjectBase* object)
{
    if (object != nullptr && object->generation > GC_GetState().highestGenerationWritten) {
        GC_GetState().highestGenerationWritten = object->generation;
    }
}

void GC_RememberObject(GCGeneration* record, KVObjectBase* object)
{
    object->flags |= KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER;
    GenerationSet_AddObject(record, object);
}
