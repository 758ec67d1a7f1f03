// SequenceInstanceObject: the collected struct of class "SequenceInstance" that stands for a playing sequence instance in scripts.
#pragma once

#include <cstdint>

#include "Files/Sequence/CSequenceBaseClass.h"

struct CSequenceInstance;

// Reaches its instance through the instance id; once the instance is removed (its slot emptied or
// taken by another instance) every property reads as the number -1 and writes change nothing.
class SequenceInstanceObject : public CSequenceBaseClass {
public:
    explicit SequenceInstanceObject(int32_t instanceId);

    // The instance this object stands for; null once it was removed.
    CSequenceInstance* Instance();

    const int32_t instanceId;
};

// The instance's object, made (and rooted while the instance lives) on first need.
KVObjectBase* SequenceInstanceObject_Of(CSequenceInstance* instance);
// The instance an object stands for; null for other objects and for a removed instance's object.
CSequenceInstance* SequenceInstanceObject_Instance(KVObjectBase* object);
// The id of the current room's sequence element that plays the instance (cached in the instance);
// -1 when none or there is no current room.
int32_t SequenceInstanceObject_ElementId(CSequenceInstance* instance);
// Installs both entries in the sequence instance hooks (start-up).
void SequenceInstanceObject_InstallHooks();
