// SequenceEvents: the event half of CSequenceManager (queueing, broadcasts, moments, event methods, the preparation) and the sprite message queue's broadcast.
#include "Files/Sequence/Play/SequenceEvents.h"

#include <algorithm>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/EventLists.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceEventQueues.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Files/Sprite/SpriteSequence.h"

namespace {

// Event indexes of the game file's function map that name a variable (the broadcast method, 7, has none).
constexpr int32_t kEventIndexCreate = 0;
constexpr int32_t kEventIndexDestroy = 1;
constexpr int32_t kEventIndexCleanUp = 2;
constexpr int32_t kEventIndexStep = 3;
constexpr int32_t kEventIndexStepBegin = 4;
constexpr int32_t kEventIndexStepEnd = 5;
constexpr int32_t kEventIndexAsyncSystem = 6;
constexpr int32_t kEventIndexBroadcast = 7;
// Instances a broadcast never reaches: destroyed, deactivated, excluded.
constexpr uint32_t kBroadcastSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// The sprite queue needs sprites with something to animate.
constexpr int32_t kSpriteEventsMinFrames = 2;

const char* const kSequenceEventType = "sequence event";
const char* const kSpriteEventType = "sprite event";

// The variable an event (type, subtype) runs; null for a pair that names none.
const char* EventVariable(int32_t type, int32_t subtype)
{
    int32_t index = -1;
    if (type == EVENT_CREATE) {
        index = kEventIndexCreate;
    } else if (type == EVENT_DESTROY) {
        index = kEventIndexDestroy;
    } else if (type == EVENT_CLEAN_UP) {
        index = kEventIndexCleanUp;
    } else if (type == EVENT_STEP) {
        index = subtype == EVENT_STEP_NORMAL  ? kEventIndexStep
                : subtype == EVENT_STEP_BEGIN ? kEventIndexStepBegin
                : subtype == EVENT_STEP_END   ? kEventIndexStepEnd
                                              : -1;
    } else if (type == EVENT_OTHER) {
        index = subtype == EVENT_OTHER_SYSTEM_EVENT        ? kEventIndexAsyncSystem
                : subtype == EVENT_OTHER_BROADCAST_MESSAGE ? kEventIndexBroadcast
                                                           : -1;
    }
    return CSequence::EventVariableName(index);
}

// Runs the method the variable holds with the instance's script object as self and other. The self
// is given outright: the method's own bound self is neither used nor changed, so a method shared
// with other owners (or made for another self) stays as it was. Without script objects for sequence
// instances the global struct stands in.
void RunHeldMethod(KVObjectBase* holder, const char* variable, CSequenceInstance* instance)
{
    const RValue* held = holder->FindVarByName(variable);
    if (held == nullptr || held->Kind() != KIND_OBJECT || held->obj == nullptr || held->obj->kind != OBJECT_KIND_METHOD) {
        return;
    }
    KVObjectBase* self = SequenceInstance_ScriptObject(instance);
    if (self == nullptr) {
        self = g_pGlobalObject;
    }
    ScopedRValue result;
    CScriptRef_Invoke(self, self, &result.value, static_cast<CScriptRef*>(held->obj), 0, nullptr);
}

// The instance the element plays; null when the element is gone or no sequence element.
CSequenceInstance* ElementInstance(CRoom* room, uint32_t elementId)
{
    CLayerElement* element = Layer_FindElement(room, static_cast<int32_t>(elementId), nullptr);
    if (element == nullptr || element->type != LAYER_ELEMENT_SEQUENCE) {
        return nullptr;
    }
    return SequenceInstance_Get(static_cast<CLayerSequenceElement*>(element)->instanceId);
}

// event_data names the message's map while the message is delivered. On the way out (also by a
// thrown script error) the map goes, but only when its slot still holds the map made here: a handler
// may have destroyed it and a new map taken the index.
class BroadcastMap {
public:
    BroadcastMap(const char* eventType, int32_t id, const char* message)
    {
        m_index = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", static_cast<double>(id), nullptr, "message",
                              0.0, message != nullptr ? message : "");
        const CDS_Map* made = DS_GetMap(m_index);
        m_serial = made != nullptr ? made->Serial() : 0;
        *Run_EventDataSlot() = m_index;
    }
    ~BroadcastMap()
    {
        const CDS_Map* map = DS_GetMap(m_index);
        if (map != nullptr && map->Serial() == m_serial) {
            DS_DestroyMapIndex(m_index, false);
        }
        *Run_EventDataSlot() = -1;
    }
    BroadcastMap(const BroadcastMap&) = delete;
    BroadcastMap& operator=(const BroadcastMap&) = delete;

private:
    int32_t m_index = -1;
    uint64_t m_serial = 0;
};

// One message to the room's sequence instances, then to every instance whose object has the
// broadcast-message event and that existed before the instances' turn.
void BroadcastOne(const char* eventType, int32_t id, const char* message)
{
    const BroadcastMap map(eventType, id, message);
    g_SequenceManager.PerformEventForRoom(Run_CurrentRoom, EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE);
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE, stamp, kBroadcastSkipFlags, [](CInstance* instance) {
        PerformEventGuarded(instance, instance, EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE);
    });
}

// Every text of every queued keyframe in order. The entry is copied before its texts go out: a
// handler may queue more (the array may move).
void BroadcastQueue(const SequenceEventQueue<SequenceMessageEntry>& queue, const char* eventType)
{
    for (int32_t i = 0; i < queue.count; ++i) {
        const SequenceMessageEntry entry = queue.entries[i];
        const CMessageEventKey* key = entry.keyframe != nullptr ? entry.keyframe->GetFirstChannel() : nullptr;
        for (int32_t text = 0; key != nullptr && text < key->eventCount; ++text) {
            BroadcastOne(eventType, entry.id, key->events[text]);
        }
    }
}

// The head's position within a graphic keyframe in the sprite's own frames: the speed of the
// sprite's sequence relative to the playing one, as the drawing places the frame.
double SpriteFrameRatio(const CSequence& own, const CSequence& playing)
{
    if (playing.playbackSpeed == 0.0f) {
        return own.playbackSpeed;
    }
    const double speed = own.playbackSpeed;
    if (own.playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) {
        return speed / playing.playbackSpeed;
    }
    return speed * GameSpeed_GetFPS(&g_GameSpeed) / playing.playbackSpeed;
}

// The store a graphic track reads: the last of its link chain when of its own kind, else its own.
IKeyframeStore* GraphicStore(CSequenceBaseTrack* track)
{
    CSequenceBaseTrack* last = track->ResolveTrack();
    IKeyframeStore* resolved = last != nullptr && last->type == track->type ? last->GetKeyframeStore() : nullptr;
    return resolved != nullptr ? resolved : track->GetKeyframeStore();
}

void QueueEventsHook(CSequenceInstance* instance, int32_t elementId, float, float, float, double gameSpeed)
{
    CSequence* sequence = SequenceTable_Get(instance != nullptr ? instance->sequence : -1);
    g_SequenceManager.QueueMessageEvents(instance, sequence, elementId, gameSpeed);
    g_SequenceManager.QueueMomentEvents(instance, sequence, elementId, gameSpeed);
}

void ClearEventQueuesHook()
{
    g_SequenceMessageEventQueue.Empty();
    g_SequenceMomentQueue.Empty();
}

// The room's stage after its elements updated: every message broadcast before the first moment runs.
void DeliverEventsHook()
{
    g_SequenceManager.BroadcastMessageEvents();
    g_SequenceManager.RunMoments();
}

void QueueGraphicSpriteEventsHook(CSequenceInstance* instance, TrackEvalNode* node, CSequenceBaseTrack* track,
                                  int32_t keyframe, int32_t spriteIndex, float head, float lastHead, float direction)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->sequence == nullptr) {
        return;
    }
    g_SequenceManager.QueueGraphicSpriteEvents(node, track, GraphicStore(track), keyframe, instance,
                                               static_cast<float>(Run_GetClock().fps), head, lastHead, direction,
                                               sprite, sprite->sequence);
}

// Calls onKey with the index of every keyframe of the store that the instance's latest update passed.
template <class Store, class OnKey>
void ForEachPassedKey(CSequenceInstance* instance, const CSequence* sequence, Store* store, double gameSpeed,
                      OnKey onKey)
{
    if (instance == nullptr || sequence == nullptr) {
        return;
    }
    float direction = instance->headDirection;
    const float step = SequenceEvents_Step(sequence->playbackSpeed, sequence->playbackSpeedType, gameSpeed,
                                           instance->speedScale, &direction);
    SequenceEvents_ForEachPassed(store, sequence->loopmode, step, sequence->length, instance->lastHeadPosition,
                                 instance->headPosition, direction, instance->wrapped != 0, onKey);
}

void RunInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    g_SequenceManager.PerformInstanceEvent(instance, type, subtype);
}

}  // namespace

void CSequenceManager::QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                          double gameSpeed)
{
    CKeyFrameStore<CMessageEventKey>* store = sequence != nullptr ? sequence->messageEventKeyframes : nullptr;
    ForEachPassedKey(instance, sequence, store, gameSpeed, [store, elementId](int32_t index) {
        g_SequenceMessageEventQueue.Append(SequenceMessageEntry{store->At(index), elementId});
    });
}

void CSequenceManager::QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t, double gameSpeed)
{
    CKeyFrameStore<CMomentEventKey>* store = sequence != nullptr ? sequence->momentKeyframes : nullptr;
    ForEachPassedKey(instance, sequence, store, gameSpeed, [store, instance](int32_t index) {
        g_SequenceMomentQueue.Append(SequenceMomentEntry{store->At(index), instance, instance->id});
    });
}

void CSequenceManager::QueueGraphicSpriteEvents(TrackEvalNode* node, CSequenceBaseTrack*, IKeyframeStore* store,
                                                int32_t keyframe, CSequenceInstance* instance, float fps, float head,
                                                float lastHead, float direction, const CSprite* sprite, CSequence* own)
{
    if (own == nullptr || node == nullptr || store == nullptr || instance == nullptr || sprite == nullptr ||
        (node->overrideFlags & TRACK_EVAL_IMAGE_INDEX) != 0 || sprite->frameCount < kSpriteEventsMinFrames ||
        Sprite_FramesTrack(*sprite) == nullptr) {
        return;
    }
    const KeyframeBase* graphic = store->KeyframeAt(keyframe);
    CSequence* playing = SequencePath_TopSequence();
    if (playing == nullptr) {
        playing = SequenceTable_Get(instance->sequence);
    }
    if (graphic == nullptr || playing == nullptr) {
        return;
    }
    const float start = graphic->frame;
    const float end = start + store->GetKeyLength(keyframe, playing->length);
    const double ratio = SpriteFrameRatio(*own, *playing);
    float to = static_cast<float>((std::clamp(head, start, end) - start) * ratio);
    // The previous update's position: consecutive updates search adjoining ranges of the sprite's frames.
    float from = static_cast<float>((std::clamp(lastHead, start, end) - start) * ratio);
    if ((node->overrideFlags & TRACK_EVAL_IMAGE_SPEED) != 0 && node->imagePosition >= 0.0f) {
        const float plain = to;
        to = static_cast<float>(node->imagePosition * ratio);
        from += to - plain;
    }
    float fromDirection = direction < 0.0f ? -1.0f : 1.0f;
    float toDirection = fromDirection;
    from = CSequence::WrapLocalHead(own, from, &fromDirection);
    to = CSequence::WrapLocalHead(own, to, &toDirection);
    CSequence::QueueSpriteMessageEvents(own, instance->id, fps, own->playbackSpeed, toDirection, from, to);
}

void CSequenceManager::BroadcastMessageEvents()
{
    BroadcastQueue(g_SequenceMessageEventQueue, kSequenceEventType);
}

void CSequenceManager::RunMoments()
{
    for (int32_t i = 0; i < g_SequenceMomentQueue.count; ++i) {
        const SequenceMomentEntry entry = g_SequenceMomentQueue.entries[i];
        // An instance removed since it was queued (by a handler of this frame) runs nothing.
        if (entry.keyframe == nullptr || entry.instance == nullptr || SequenceInstance_Get(entry.instanceId) != entry.instance) {
            continue;
        }
        CMomentEventKey* key = entry.keyframe->GetFirstChannel();
        if (key != nullptr) {
            RunHeldMethod(key, "event", entry.instance);
        }
    }
}

void CSequenceManager::PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    const char* variable = EventVariable(type, subtype);
    if (instance == nullptr || variable == nullptr) {
        return;
    }
    CSequence* sequence = SequenceTable_Get(instance->sequence);
    if (sequence != nullptr) {
        RunHeldMethod(sequence, variable, instance);
    }
}

void CSequenceManager::PerformEventForRoom(CRoom* room, int32_t type, int32_t subtype)
{
    if (room == nullptr || EventVariable(type, subtype) == nullptr) {
        return;
    }
    // The count is read on every pass: a method may add or remove elements.
    for (int32_t i = 0; i < room->sequenceElementCount; ++i) {
        CSequenceInstance* instance = ElementInstance(room, room->sequenceElements[i]);
        if (instance != nullptr && instance->paused == 0 && instance->finished == 0) {
            PerformInstanceEvent(instance, type, subtype);
        }
    }
}

bool CSequenceManager::Prepare()
{
    const int32_t used = std::min(SequenceTable_Count(), SequenceTable_Capacity());
    for (int32_t slot = 0; slot < used; ++slot) {
        CSequence* sequence = SequenceTable_Get(slot);
        if (sequence == nullptr) {
            continue;
        }
        for (const auto& entry : *sequence->functions) {
            const char* variable = entry.key >= kEventIndexCreate && entry.key <= kEventIndexAsyncSystem
                                       ? CSequence::EventVariableName(entry.key)
                                       : nullptr;
            ScopedRValue method;
            if (variable != nullptr && Method_CreateForFunctionIndex(&method.value, entry.value)) {
                sequence->AddValue(variable, &method.value);
            }
        }
        CKeyFrameStore<CMomentEventKey>* moments = sequence->momentKeyframes;
        for (int32_t k = 0; moments != nullptr && k < moments->GetCount(); ++k) {
            CMomentEventKey* key = moments->At(k)->GetFirstChannel();
            if (key == nullptr || key->functionName == nullptr) {
                continue;
            }
            int32_t function = -1;
            ScopedRValue method;
            if (Function_Find(key->functionName, &function)) {
                key->AddReal("event", -1.0);
                if (Method_CreateForFunctionIndex(&method.value, function)) {
                    key->AddValue("event", &method.value);
                    GC_WriteBarrier(key, method.value.obj);
                }
            }
            key->SetFunctionName(nullptr);
        }
    }
    return true;
}

void Sprite_BroadcastMessageEvents()
{
    BroadcastQueue(g_SpriteMessageEventQueue, kSpriteEventType);
}

void Sprite_ClearMessageEventQueue()
{
    g_SpriteMessageEventQueue.Empty();
}

void Sprite_QueueInstanceMessageEvents(CInstance* instance, float gameSpeed, float, float step, float previousHead,
                                       float head)
{
    const CSprite* sprite = instance != nullptr ? Sprite_Get(instance->spriteIndex) : nullptr;
    if (sprite == nullptr || sprite->sequence == nullptr) {
        return;
    }
    CRoom* room = Run_CurrentRoom;
    CLayerInstanceElement** element = room != nullptr ? room->instanceElementMap.Find(instance->id) : nullptr;
    const int32_t elementId = element != nullptr && *element != nullptr ? (*element)->id : -1;
    CSequence::QueueSpriteMessageEvents(sprite->sequence, elementId, gameSpeed, step, 1.0f, previousHead, head);
}

void SequenceEvents_InstallHooks()
{
    SequenceInstanceHooks hooks = SequenceInstance_GetHooks();
    hooks.queueEvents = QueueEventsHook;
    hooks.clearEventQueues = ClearEventQueuesHook;
    hooks.deliverEvents = DeliverEventsHook;
    hooks.queueGraphicSpriteEvents = QueueGraphicSpriteEventsHook;
    SequenceInstance_SetHooks(hooks);
    SequenceInstance_SetEventRunner(RunInstanceEvent);
}

void SequenceManager_BeginStepForRoom()
{
    SequenceManager_EventForCurrentRoom(EVENT_STEP, EVENT_STEP_BEGIN);
}

void SequenceManager_StepForRoom()
{
    SequenceManager_EventForCurrentRoom(EVENT_STEP, EVENT_STEP_NORMAL);
}

void SequenceManager_EndStepForRoom()
{
    SequenceManager_EventForCurrentRoom(EVENT_STEP, EVENT_STEP_END);
}

void SequenceManager_EventForCurrentRoom(int32_t type, int32_t subtype)
{
    g_SequenceManager.PerformEventForRoom(Run_CurrentRoom, type, subtype);
}

void Sprite_DeliverMessageEvents()
{
    Sprite_BroadcastMessageEvents();
    Sprite_ClearMessageEventQueue();
}
