// The first object a with-target names, for code that needs one object rather than the whole set.
#pragma once

#include <cstdint>

class KVObjectBase;

// -1 self, -2 other, -5 the global scope: that object. -3, an instance id or an object index: the
// first of its instances that is neither destroyed nor excluded from lookups. Null when none.
KVObjectBase* Scope_GetFirstInstance(int32_t target, KVObjectBase* self, KVObjectBase* other);
