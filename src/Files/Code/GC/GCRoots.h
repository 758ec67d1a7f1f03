// The collector's roots: the engine's own root objects and the root sources that subsystems register.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// A root source queues the objects that a subsystem keeps outside collected objects (rooms and
// instances, interpreter stacks, global values, data structures ...) by calling GC_MarkRoot and
// GC_MarkRootValue. It runs on the main thread at every pass start and again when marking has
// drained, so references that moved while script code ran between slices are found.
using GCRootSource = void (*)(void* context);

// Registers a source (the same source and context pair once). False when memory ran out.
bool GC_AddRootSource(GCRootSource source, void* context);
// Removes a source; unknown pairs are ignored.
void GC_RemoveRootSource(GCRootSource source, void* context);
// Number of registered sources.
int32_t GC_GetRootSourceCount();

// For root sources: queue an object, or what a value leads to.
void GC_MarkRoot(KVObjectBase* object);
void GC_MarkRootValue(const RValue* value);

// Queues every root: the global object and the permanent-root container (marked past the generation
// limit, as they are old and hold young objects), then every source.
void GCRoots_QueueAll();
