// CTrackKeyBase: registration of key data under its class and properties.
#include "Files/Sequence/CTrackKeyBase.h"

CTrackKeyBase::CTrackKeyBase(KVObjectBase** prototypeCache, const char* className, const char* prototypeName,
                             const PropertyEntry* properties, int32_t propertyCount)
    : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_DATA)
{
    InitWithPrototype(prototypeCache, className, prototypeName, properties, propertyCount);
}
