// CMessageEventKey: the owned message texts.
#include "Files/Sequence/CMessageEventKey.h"

#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CMessageEventKey::CMessageEventKey()
    : CTrackKeyBase(&g_Prototype, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype")
{
}

CMessageEventKey::~CMessageEventKey()
{
    FreeEvents();
}

bool CMessageEventKey::SetEvents(const char* const* texts, int32_t count)
{
    FreeEvents();
    if (count <= 0) {
        return true;
    }
    auto* copies = static_cast<char**>(MEMORY_ALLOC_CLEAR(sizeof(char*) * static_cast<uint64_t>(count)));
    if (copies == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        copies[i] = String_Duplicate(texts[i]);
    }
    AdoptEvents(copies, count);
    return true;
}

void CMessageEventKey::AdoptEvents(char** texts, int32_t count)
{
    FreeEvents();
    events = texts;
    eventCount = texts != nullptr ? count : 0;
}

void CMessageEventKey::FreeEvents()
{
    for (int32_t i = 0; i < eventCount; ++i) {
        MEMORY_FREE(events[i]);
    }
    MEMORY_FREE(events);
    events = nullptr;
    eventCount = 0;
}
