// CMomentEventKey: the copied function name and the "event" variable; its one property is the channel.
#include "Files/Sequence/CMomentEventKey.h"

#include <iterator>

#include "Files/Sequence/TrackKeyProperties.h"
#include "Platform/MemoryManager.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

constexpr KVObjectBase::PropertyEntry kProperties[] = {TRACK_KEY_CHANNEL_ROW};

}  // namespace

CMomentEventKey::CMomentEventKey()
    : CTrackKeyBase(&g_Prototype, "SequenceKeyframeData", "SequenceKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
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
