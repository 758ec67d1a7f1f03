// VMMemberCache: the look-up behind a miss.
#include "Files/Code/VM/VMMemberCache.h"

RValue* VMMemberCache::Fill(KVObjectBase* object, int32_t id)
{
    RValue* found = object->FindVar(id);
    if (found != nullptr) {
        holder = object;
        stamp = object->layoutStamp;
        slot = found;
    }
    return found;
}
