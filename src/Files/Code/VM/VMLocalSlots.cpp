// VMLocalSlots: the variable-map lookups behind a cache miss and the filling of the cache.
#include "Files/Code/VM/VMLocalSlots.h"

#include <cstring>

#include "Files/Code/Struct/KVObjectBase.h"

uint32_t g_VMLocalsEpoch = 0;

RValue* VMLocalSlots::FindMissed(KVObjectBase* locals, int32_t id)
{
    if (locals == nullptr) {
        return nullptr;
    }
    RValue* slot = locals->FindVar(id);
    // An absent variable is not remembered, so the next look-up asks the map again and finds it
    // once made.
    if (slot != nullptr) {
        Remember(locals, id, slot);
    }
    return slot;
}

RValue* VMLocalSlots::CreateMissed(KVObjectBase* locals, int32_t id)
{
    if (locals == nullptr) {
        return nullptr;
    }
    RValue* slot = locals->GetOrCreateVarById(id);
    if (slot != nullptr) {
        Remember(locals, id, slot);
    }
    return slot;
}

void VMLocalSlots::Remember(KVObjectBase* locals, int32_t id, RValue* slot)
{
    // Stale entries must be cleared before owner and epoch match again, or Cached would trust
    // them; Empty leaves them in place.
    if (locals != owner || epoch != g_VMLocalsEpoch) {
        std::memset(entries, 0, sizeof entries);
        owner = locals;
        epoch = g_VMLocalsEpoch;
    }
    // Ids 3 and 19 share entry 3, so the later replaces the earlier; the unsigned cast keeps
    // negative ids in range (-1 gives 15).
    entries[static_cast<uint32_t>(id) & (kEntries - 1)] = {id, slot};
}
