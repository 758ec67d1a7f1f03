// The collector's write barrier and the notes that keep generation sets and marking right.
#pragma once

#include "Files/Support/MainThread.h"

class KVObjectBase;
struct GCGeneration;

// The barrier's work for a holder and a stored object both given (GC_WriteBarrier).
void GC_WriteBarrierHeld(KVObjectBase* holder, KVObjectBase* stored);

// Run whenever an object reference is stored into an object, an array holder or a container:
// keeps the running mark consistent and records older-to-younger references in the generation sets.
// Inline: every copy of a value holding an object runs it, most often with no holder.
inline void GC_WriteBarrier(KVObjectBase* holder, KVObjectBase* stored)
{
    Runner_CheckMainThread("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (holder != nullptr && stored != nullptr) {
        GC_WriteBarrierHeld(holder, stored);
    }
}

// The generation-set part of the barrier: when the holder is older than the stored object, the
// holder enters the sets of the generations from the stored object's up to its own (exclusive), the
// objects older generations hold references into them through. (Remembering the stored object
// itself, as a target, would keep it alive after the holder let it go, until a pass over the
// holder's generation: sets of overwritten targets grew without bound in a game that replaces
// objects in an older array every frame.)
void GC_RememberReference(KVObjectBase* holder, KVObjectBase* stored);

// The object lost a reference from an older slot: raises the highest generation written.
void GC_NoteGenerationWritten(KVObjectBase* object);

// Flags the object as a remembered holder and target and inserts it into the record's set.
void GC_RememberObject(GCGeneration* record, KVObjectBase* object);
