// Walking the instances of the objects listed for one event, as every event pass does.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"

#include <cstdint>

// True when a pass with this stamp reaches the instance: not created after it, no skip flag set.
inline bool Run_PassReaches(const CInstance* instance, uint64_t stamp, uint32_t skipFlags)
{
    return instance->creationStep <= stamp && (instance->instanceFlags & skipFlags) == 0;
}

// Calls visit for each reached instance of each object listed for (type, subtype), taking each
// node's successor before the visit (the visit may destroy or move the instance).
template <class Visit>
void Run_ForEachListed(int32_t type, int32_t subtype, uint64_t stamp, uint32_t skipFlags, Visit visit)
{
    const int32_t count = ObjectLists_GetCount(type, subtype);
    const int32_t* entries = ObjectLists_GetEntries(type, subtype);
    for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Find(entries[i]);
        if (object == nullptr) {
            continue;
        }
        for (CObjectInstanceNode* node = object->ownInstances.first; node != nullptr;) {
            CObjectInstanceNode* next = node->next;
            CInstance* instance = node->instance;
            if (instance != nullptr && Run_PassReaches(instance, stamp, skipFlags)) {
                visit(instance);
            }
            node = next;
        }
    }
}
