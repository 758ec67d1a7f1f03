// CollectorTestSupport: a full collection on demand and the question whether an object still lives, for tests of what keeps collected objects alive.
#pragma once

class KVObjectBase;

// The collector enabled and collecting on the main thread (its own thread stopped).
void GCTest_CollectOnMainThread();
// A full collection, with the freed objects' memory given back at once.
void GCTest_CollectNow();
// Whether the object still holds its registry slot (it has not been collected).
bool GCTest_IsAlive(const KVObjectBase* object);
