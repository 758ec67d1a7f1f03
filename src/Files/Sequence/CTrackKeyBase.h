// CTrackKeyBase: the key data a keyframe holds per channel; each key class adds its own fields.
#pragma once

#include <cstdint>

#include "Files/Sequence/CSequenceBaseClass.h"

class CTrackKeyBase : public CSequenceBaseClass {
public:
    // Channel -1, of the script class and prototype the key class names (each class keeps its own
    // prototype cache).
    CTrackKeyBase(KVObjectBase** prototypeCache, const char* className, const char* prototypeName);

    int32_t channel = -1;
};
