// VMLocalSlots: a frame's small cache of the value slots of its locals, so local access skips the variable map.
//
// Locals are addressed by variable id and live in the "Locals" object's variable map. The map stays
// authoritative: every path (the general variable access, the debugger, argument objects, closures
// over locals) reads and writes the same value slots through it. This cache only remembers where
// those slots are. That is sound because a variable's slot never moves while its object lives:
// variable maps hold pointers to pooled slots and never remove single entries, so a slot is given up
// only when the whole object is released.
//
// The cache belongs to one frame and is trusted only while it was filled from the frame's current
// locals object and no locals object has been made or freed since (a freed object's address may come
// back as a new locals object). Anything else empties it on the next lookup. A zero-filled cache is
// an empty one.
#pragma once

#include <cstdint>

class KVObjectBase;
struct RValue;

// Raised whenever the interpreter makes or frees a locals object; older cache contents are dropped.
extern uint32_t g_VMLocalsEpoch;

struct VMLocalSlots {
    // Direct-mapped by the low bits of the id. A loop rarely touches more than a handful of locals;
    // 16 entries keep collisions rare and the cache within a few cache lines.
    static constexpr uint32_t kEntries = 16;

    struct CacheEntry {
        int32_t id;
        RValue* slot;  // null: the entry is empty
    };

    KVObjectBase* owner;  // the locals object the entries were filled from
    uint32_t epoch;       // g_VMLocalsEpoch when they were
    CacheEntry entries[kEntries];

    // The existing variable id of locals (nothing is made); null when locals is null or has no such
    // variable.
    RValue* Find(KVObjectBase* locals, int32_t id)
    {
        RValue* slot = Cached(locals, id);
        return slot != nullptr ? slot : FindMissed(locals, id);
    }

    // Variable id of locals, made when missing (KVObjectBase::GetOrCreateVarById); null when locals
    // is null or no variable could be made.
    RValue* FindOrCreate(KVObjectBase* locals, int32_t id)
    {
        RValue* slot = Cached(locals, id);
        return slot != nullptr ? slot : CreateMissed(locals, id);
    }

    // Empties the cache without writing its entries: the owner becomes an address no object has, so
    // nothing is trusted until a lookup fills the cache (which clears the entries first).
    void Empty()
    {
        owner = NoOwner();
        epoch = 0;
    }

    // Whether the entries may be trusted for locals (filled from it, nothing made or freed since):
    // fast paths check this once and then look entries up with Entry.
    bool TrustedFor(const KVObjectBase* locals) const { return locals == owner && epoch == g_VMLocalsEpoch; }
    // The entry's slot for id (null when the entry holds another id); only after TrustedFor.
    RValue* Entry(int32_t id) const
    {
        const auto& entry = entries[static_cast<uint32_t>(id) & (kEntries - 1)];
        return entry.id == id ? entry.slot : nullptr;
    }

    // The slot when the cache knows it, else null (nothing is looked up): for fast paths that leave
    // misses to a general path, which fills the cache.
    RValue* Cached(const KVObjectBase* locals, int32_t id) const
    {
        if (locals != owner || epoch != g_VMLocalsEpoch) {
            return nullptr;
        }
        return Entry(id);
    }

private:
    // The owner of an emptied cache: the address of a private static byte, no locals object's.
    static KVObjectBase* NoOwner() { return reinterpret_cast<KVObjectBase*>(&s_noOwner); }
    static inline unsigned char s_noOwner = 0;
    RValue* FindMissed(KVObjectBase* locals, int32_t id);
    RValue* CreateMissed(KVObjectBase* locals, int32_t id);
    void Remember(KVObjectBase* locals, int32_t id, RValue* slot);
};
