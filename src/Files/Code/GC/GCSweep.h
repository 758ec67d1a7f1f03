// The sweep of a pass: the garbage list, dispose methods and the release of unreachable objects.
#pragma once

#include <cstdint>

class GCMarkBits;
class KVObjectBase;
struct RValue;

// Runs an object's dispose method (a method value) with the object as self and other. Installed
// by the call layer; without one, objects are freed without running dispose methods.
using GCDisposeCaller = void (*)(RValue* method, KVObjectBase* object);
void GC_SetDisposeCaller(GCDisposeCaller caller);

// Lists every object in the registry slots first..last that a pass over generation g found
// unreachable: in use, not marked, of generation g or younger, not made during the pass.
// Returns the count.
int32_t GCSweep_FindGarbage(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last);

int32_t GCSweep_GarbageCount();
KVObjectBase* GCSweep_GarbageAt(int32_t index);
// Registry slot of the first garbage object, or -1 when there is none.
int32_t GCSweep_FirstGarbageSlot();

// Queues every garbage object that has a dispose method and has not been disposed since it was
// last marked; true when any was queued (the pass then frees nothing: they may come back to life).
bool GCSweep_QueueDisposers();

// Runs the dispose method of each queued object (the object is flagged disposed first) and empties
// the queue, also when a dispose method raises an error.
void GC_RunDisposers();

// Frees the garbage list, last to first, and returns how many objects went. Each object leaves the
// generation sets and the registry and has its weak references cleared on the main thread. With
// threaded set, objects are queued for the collector thread (GCThread_Post hands them over);
// otherwise, or when the queue cannot grow, they are emptied here. Values that objects hold are
// released only after every object of the list was emptied, and objects are deleted after that,
// so an object never releases into a record that died before it.
int32_t GCSweep_FreeGarbage(bool threaded);

// Empties the garbage list.
void GCSweep_Clear();
