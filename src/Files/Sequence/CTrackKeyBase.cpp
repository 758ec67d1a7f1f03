// CTrackKeyBase: registration of key data under its class.
#include "Files/Sequence/CTrackKeyBase.h"

// The key properties come with the script side of sequences; the class is named from the start.
CTrackKeyBase::CTrackKeyBase(KVObjectBase** prototypeCache, const char* className, const char* prototypeName)
    : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_DATA)
{
    InitWithPrototype(prototypeCache, className, prototypeName, nullptr, 0);
}
