// CTrackKeyBase: the key data a keyframe holds per channel; each key class adds its own fields.
#pragma once

#include <cstdint>

#include "Files/Sequence/CSequenceBaseClass.h"

class CTrackKeyBase : public CSequenceBaseClass {
public:
    // Channel -1, of the script class and prototype the key class names (each class keeps its own
    // prototype cache), with the class's properties (channel first, then the class's own).
    CTrackKeyBase(KVObjectBase** prototypeCache, const char* className, const char* prototypeName,
                  const PropertyEntry* properties, int32_t propertyCount);

    int32_t channel = -1;
};
