// The collector's write barrier and the notes that keep generation sets and marking right.
#pragma once

class KVObjectBase;
struct GCGeneration;

// Run whenever an object reference is stored into an object, an array holder or a container:
// keeps the running mark consistent and records older-to-younger references in the generation sets.
void GC_WriteBarrier(KVObjectBase* holder, KVObjectBase* stored);

// The generation-set part of the barrier: when the holder is older than the stored object, the
// stored object enters its generation's set and the holder the sets of the generations between.
void GC_RememberReference(KVObjectBase* holder, KVObjectBase* stored);

// The object lost a reference from an older slot: raises the highest generation written.
void GC_NoteGenerationWritten(KVObjectBase* object);

// Flags the object as a remembered holder and target and inserts it into the record's set.
void GC_RememberObject(GCGeneration* record, KVObjectBase* object);
