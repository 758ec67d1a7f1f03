// CMomentEventKey: the copied function name and the "event" variable.
#include "Files/Sequence/CMomentEventKey.h"

#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CMomentEventKey::CMomentEventKey()
    : CTrackKeyBase(&g_Prototype, "SequenceKeyframeData", "SequenceKeyframeDataPrototype")
{
    AddReal("event", -1.0);
}

CMomentEventKey::~CMomentEventKey()
{
    MEMORY_FREE(functionName);
}

void CMomentEventKey::SetFunctionName(const char* name)
{
    MEMORY_FREE(functionName);
    functionName = String_Duplicate(name);
}
