// The animation-state listener: a skeleton's key events become event other 59 of the instance it is posed for.
#include "Files/Animation/SkeletonDraw.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunEvents.h"

namespace {

// The five keys of the event's map.
constexpr int32_t kEventMapKeys = 5;

}  // namespace

void Skeleton_AnimationStateListener(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event)
{
    if (type != SP_ANIMATION_EVENT || event == nullptr || event->data == nullptr)
        return;
    CInstance* instance = g_CurrentSkeletonInstance;
    if (instance == nullptr || g_SkeletonFrameUnchanged)
        return;
    const spEventData* data = event->data;
    const char* text = event->stringValue != nullptr ? event->stringValue
                                                     : (data->stringValue != nullptr ? data->stringValue : "");
    const int32_t index = CreateDsMap(kEventMapKeys, "name", 0.0, data->name != nullptr ? data->name : "", "track",
                                      static_cast<double>(entry != nullptr ? entry->trackIndex : 0), nullptr,
                                      "integer", static_cast<double>(event->intValue), nullptr, "float",
                                      static_cast<double>(event->floatValue), nullptr, "string", 0.0, text);
    const CDS_Map* made = DS_GetMap(index);
    const uint64_t serial = made != nullptr ? made->Serial() : 0;
    int32_t* slot = Run_EventDataSlot();
    *slot = index;
    PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT);
    // Only the map made here: a handler may have destroyed it and a new map taken its index.
    if (*slot >= 0) {
        const CDS_Map* shown = DS_GetMap(*slot);
        if (shown != nullptr && shown->Serial() == serial)
            DS_DestroyMapIndex(*slot, false);
    }
    *slot = -1;
}
