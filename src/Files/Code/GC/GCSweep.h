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

// Whether a pass has to look for dispose methods: a caller is installed and some object may have one.
bool GCSweep_MayDispose();

// Lists every object in the registry slots first..last that a pass over generation g found
// unreachable: in use, not marked, of generation g or younger, not made during the pass.
// Returns the count.
int32_t GCSweep_FindGarbage(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last);
int32_t GCSweep_GarbageCount();

// Queues every listed object that has a dispose method and has not been disposed since it was
// last marked; true when any was queued (the pass then frees nothing: they may come back to life).
bool GCSweep_QueueDisposers();

// Runs the dispose method of each queued object (the object is flagged disposed first) and empties
// the queue, also when a dispose method raises an error.
void GC_RunDisposers();

// Frees the listed objects, last to first, empties the list and returns how many went. Each object
// leaves the generation sets and the registry and has its weak references cleared on the main
// thread. With threaded set, objects are queued for the collector thread (GCThread_Post hands them
// over); otherwise, or when the queue cannot grow, they are emptied here. Values that objects hold
// are released only after every object was emptied, and objects are deleted after that, so an
// object never releases into a record that died before it.
int32_t GCSweep_FreeGarbage(bool threaded);

// A sweep spread over slices: begun once, then continued slice by slice from a cursor over the
// slots until its last slot, then finished (what was emptied on the main thread is released). Between
// slices script code runs: the objects it makes carry this pass's creation stamp and stay live, and
// the unmarked objects left are unreachable (a weak reference reads its target as gone, GC_IsDoomed). The mark bits stay as marking left them until the sweep is finished.
void GCSweep_Begin();
// Frees the unreachable objects of slots *cursor..last (moving the cursor past them) until the
// clock passes the deadline; true when the last slot was reached. freed counts what went.
bool GCSweep_Continue(const GCMarkBits& markBits, int32_t generation, int32_t* cursor, int32_t last, bool threaded,
                      int64_t deadline, int32_t* freed);
void GCSweep_Finish();

// Finds and frees unreachable objects in one walk, touching each once (when no dispose methods
// need looking for). Returns how many went.
int32_t GCSweep_FreeUnreachable(const GCMarkBits& markBits, int32_t generation, int32_t first, int32_t last,
                                bool threaded);

// Registry slot of the first object the last free went through, or -1.
int32_t GCSweep_FirstGarbageSlot();

// Empties the garbage list.
void GCSweep_Clear();
