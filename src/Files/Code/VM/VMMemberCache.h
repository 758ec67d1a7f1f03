// VMMemberCache: a struct member instruction's cache of the variable slot it last found.
#pragma once

#include "Files/Code/Struct/KVObjectBase.h"

#include <cstdint>

// The struct a push or pop of an own member last found its variable in, the struct's layout stamp
// then and the variable's slot. The slot is the variable's as long as the struct has that stamp
// (KVObjectBase::layoutStamp), so a hit skips the look-up in the struct's variable map; any other
// struct, or the same one after a variable was added or given back, looks the variable up again.
struct VMMemberCache {
    KVObjectBase* holder = nullptr;
    uint64_t stamp = 0;
    RValue* slot = nullptr;

    // The own variable id of object, as KVObjectBase::FindVar finds it (null when it has none).
    // The cache is for one instruction, so id is always the same.
    [[gnu::always_inline]] RValue* Find(KVObjectBase* object, int32_t id)
    {
        if (object == holder && object->layoutStamp == stamp) {
            return slot;
        }
        return Fill(object, id);
    }

private:
    // Looks the variable up and remembers where it is (a variable not found is not remembered).
    RValue* Fill(KVObjectBase* object, int32_t id);
};
