// With-blocks of natively compiled code: gathering the instances a target names and visiting them one by one.
#pragma once

#include <cstdint>

class CInstance;
class KVObjectBase;
struct RValue;

// The state of one with-block of compiled code.
struct KVCWithIterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    KVObjectBase** list;    // memory-manager array: a null entry, then the instances still to visit
    KVObjectBase** cursor;  // one past the next instance to visit
};

// Starts a with-block: saves self and other, gathers the target's instances and makes the first
// one to visit self with the old self as other. Returns the number of instances (0: none), or -1
// when the target names nothing to visit (undefined, noone, global and the like; self unchanged).
// An object value visits that object once; numbers, strings, int32, int64, bool and references
// name a target id (-1 self, -2 other, -3 all, an instance id, an object index with its
// descendants); other kinds raise "invalid with reference" and visit nothing.
int32_t KVC_WithBegin(KVCWithIterator* iterator, CInstance** self, CInstance** other, const RValue* target);

// Makes the next instance self, visiting them in the reverse of the order gathered; false when
// none is left.
bool KVC_WithNext(KVCWithIterator* iterator, CInstance** self, CInstance* other);

// Ends the block in every case: frees the list and restores the saved self and other.
void KVC_WithEnd(KVCWithIterator* iterator, CInstance** self, CInstance** other);
