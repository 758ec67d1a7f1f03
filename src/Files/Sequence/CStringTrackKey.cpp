// CStringTrackKey: construction under its script class, the owned texts.
#include "Files/Sequence/CStringTrackKey.h"

#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CStringTrackKey::CStringTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype")
{
}

CStringTrackKey::~CStringTrackKey()
{
    MEMORY_FREE(value);
}
