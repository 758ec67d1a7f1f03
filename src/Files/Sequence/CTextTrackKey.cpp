// CTextTrackKey: construction under its script class, the owned texts.
#include "Files/Sequence/CTextTrackKey.h"

#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CTextTrackKey::CTextTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype")
{
}

CTextTrackKey::~CTextTrackKey()
{
    MEMORY_FREE(text);
}
