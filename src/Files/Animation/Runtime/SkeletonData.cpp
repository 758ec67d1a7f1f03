// SkeletonData: the skeleton data's lookups and disposal.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <cstring>

namespace {

// A linear search that returns the first match, so of two items with the same name the later one
// cannot be found. Items without a name are passed over, and a null name finds nothing.
template <typename T>
T* FindByName(T** items, int count, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (items[i] != nullptr && items[i]->name != nullptr && std::strcmp(items[i]->name, name) == 0)
            return items[i];
    return nullptr;
}

} // namespace

extern "C" {

// Frees the data with all it owns, including data only partly filled by a failed read, as the
// loops go by the counts reached so far. Skeletons or other objects that still point into the data
// must not be used afterwards.
void spSkeletonData_dispose(spSkeletonData* self)
{
    if (self == nullptr)
        return;
    for (int i = 0; i < self->bonesCount; ++i) {
        if (self->bones[i] != nullptr)
            Sp_Free(const_cast<char*>(self->bones[i]->name));
        Sp_Free(self->bones[i]);
    }
    for (int i = 0; i < self->slotsCount; ++i) {
        if (self->slots[i] == nullptr)
            continue;
        Sp_Free(const_cast<char*>(self->slots[i]->name));
        Sp_Free(const_cast<char*>(self->slots[i]->attachmentName));
        Sp_Free(self->slots[i]->darkColor);
        Sp_Free(self->slots[i]);
    }
    // The default skin is one of these entries as well, so it is not disposed of a second time.
    for (int i = 0; i < self->skinsCount; ++i)
        spSkin_dispose(self->skins[i]);
    for (int i = 0; i < self->animationsCount; ++i)
        Sp_DisposeAnimation(self->animations[i]);
    for (int i = 0; i < self->eventsCount; ++i) { // after the animations, whose events point at them
        if (self->events[i] == nullptr)
            continue;
        Sp_Free(const_cast<char*>(self->events[i]->name));
        Sp_Free(const_cast<char*>(self->events[i]->stringValue));
        Sp_Free(const_cast<char*>(self->events[i]->audioPath));
        Sp_Free(self->events[i]);
    }
    // The pointer arrays go last, once the loops above no longer need them.
    Sp_Free(self->bones);
    Sp_Free(self->slots);
    Sp_Free(self->skins);
    Sp_Free(self->animations);
    Sp_Free(self->events);
    Sp_Free(const_cast<char*>(self->version));
    Sp_Free(const_cast<char*>(self->hash));
    Sp_Free(self);
}

// The result belongs to the skeleton data and lives as long as it does. While the JSON reader is
// still adding bones, this sees only those already counted.
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name)
{
    return FindByName(self->bones, self->bonesCount, name);
}

spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name)
{
    return FindByName(self->slots, self->slotsCount, name);
}

spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name)
{
    return FindByName(self->skins, self->skinsCount, name);
}

spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name)
{
    return FindByName(self->events, self->eventsCount, name);
}

spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name)
{
    return FindByName(self->animations, self->animationsCount, name);
}

} // extern "C"
