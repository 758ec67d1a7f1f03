// The gesture event queue: maps with their serials, the instances under a gesture by layer space, and the dispatch with event_data.
#include "Files/IO/GestureEvents.h"

#include "Files/Code/Script.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/InputPasses.h"
#include "Files/IO/PointHelpers.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/EventLists.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunEvents.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>

namespace {

// Instances the gesture events never reach.
constexpr uint32_t kSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED;
// The cached object count before it is worked out.
constexpr int32_t kCountUnknown = -1;

// One gesture event waiting for dispatch. The instances are kept as ids, not pointers, so one that
// is gone by dispatch time is found missing instead of being followed.
struct QueuedEvent {
    int32_t kind;
    int32_t map;
    uint64_t mapSerial;  // the map made, told apart from a later map given the same index
    std::vector<int32_t> instances;
};

// The queue, and a cached object count that holds only while listsGeneration matches the object
// lists' current generation.
struct GestureEventState {
    std::vector<QueuedEvent> queue;
    int32_t objectCount = kCountUnknown;
    uint64_t listsGeneration = 0;
};

GestureEventState g_Events;

// Objects defining any of the 26 gesture events, each counted once.
int32_t CountGestureObjects()
{
    // Gathers the entries of both subtypes of each kind, so an object with several gesture events
    // appears several times until the duplicates are collapsed below.
    std::vector<int32_t> objects;
    for (int32_t kind = 0; kind < GESTURE_EVENT_KINDS; ++kind) {
        for (const bool global : {false, true}) {
            const int32_t subtype = Gesture_GetEventSubtype(kind, global);
            const int32_t* entries = ObjectLists_GetEntries(EVENT_GESTURE, subtype);
            objects.insert(objects.end(), entries, entries + ObjectLists_GetCount(EVENT_GESTURE, subtype));
        }
    }
    // std::unique only drops equal neighbours, so the sort has to come first: 5, 3, 5 becomes 3,
    // 5, 5 and counts as 2.
    std::sort(objects.begin(), objects.end());
    return static_cast<int32_t>(std::unique(objects.begin(), objects.end()) - objects.begin());
}

// event_data names the map being dispatched and goes back to -1 however the dispatch ends.
class EventDataScope {
public:
    EventDataScope() = default;
    // A copy's destructor would put the slot back to -1 while the original is still in use.
    EventDataScope(const EventDataScope&) = delete;
    EventDataScope& operator=(const EventDataScope&) = delete;
    ~EventDataScope() { *Run_EventDataSlot() = -1; }
    void Show(int32_t map) { *Run_EventDataSlot() = map; }
};

// The point an instance is tested at, by the space of its layer.
void PointForInstance(const CInstance* instance, float roomX, float roomY, float* x, float* y)
{
    *x = roomX;
    *y = roomY;
    // This flag is tested first, so an instance carrying both flags gets the GUI position. With
    // neither flag, the room position set above stands.
    if (instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER_KIND4)) {
        GUI_WindowToGUI(static_cast<float>(IO_GetRawMouseX(0)), static_cast<float>(IO_GetRawMouseY(0)), x, y);
    } else if (instance->HasFlag(INSTANCE_FLAG_ON_UI_LAYER)) {
        IO_GetViewRelativeMouse(x, y);
    }
}

void PerformListedInstances(const QueuedEvent& event, uint64_t stamp)
{
    // Earlier handlers may have changed things since the ids were collected, so the instance, its
    // flags and its object's event are looked up afresh for each id.
    for (const int32_t id : event.instances) {
        if (id < 0) {
            continue;
        }
        CInstance* instance = Script_FindInstance(id);
        if (instance == nullptr || !Run_PassReaches(instance, stamp, kSkipFlags)) {
            continue;
        }
        const CObject* object = Object_Find(instance->objectIndex);
        if (object != nullptr && object->GetEvent(EVENT_GESTURE, event.kind) != nullptr) {
            PerformEventGuarded(instance, instance, EVENT_GESTURE, event.kind);
        }
    }
}

}  // namespace

// Dragging (3), for example, gives 3 for the instance event and 67 for the global one.
int32_t Gesture_GetEventSubtype(int32_t kind, bool global)
{
    if (kind < 0 || kind >= GESTURE_EVENT_KINDS) {
        return -1;
    }
    return global ? GESTURE_GLOBAL_SUBTYPE_BASE + kind : kind;
}

bool Gesture_AnyObjectHasEvents()
{
    const uint64_t generation = ObjectLists_GetGeneration();
    if (generation != g_Events.listsGeneration) {
        g_Events.listsGeneration = generation;
        g_Events.objectCount = kCountUnknown;
    }
    // The count starts unknown, so the first call works it out even if the lists' generation is
    // still 0.
    if (g_Events.objectCount == kCountUnknown) {
        g_Events.objectCount = CountGestureObjects();
    }
    return g_Events.objectCount > 0;
}

void Gesture_CollectInstances(int32_t kind, int32_t x, int32_t y, std::vector<int32_t>* list, bool append)
{
    SUPPORT_ASSERT(list != nullptr);
    if (!append) {
        list->clear();
    }
    // Marks where this call's own additions begin; only ids before this point are searched for
    // duplicates.
    const size_t listedBefore = list->size();
    float roomX = 0.0f;
    float roomY = 0.0f;
    Window_ToRoomCoords(x, y, &roomX, &roomY, true);
    const uint64_t stamp = Run_TakePassStamp();
    Run_ForEachListed(EVENT_GESTURE, kind, stamp, kSkipFlags, [&](CInstance* instance) {
        float px = 0.0f;
        float py = 0.0f;
        PointForInstance(instance, roomX, roomY, &px, &py);
        if (!instance->CollisionPoint(px, py, true)) {
            return;
        }
        // Rebuilt for each instance, because push_back may reallocate the list and invalidate
        // older iterators.
        const auto listed = list->begin() + static_cast<std::ptrdiff_t>(listedBefore);
        if (append && std::find(list->begin(), listed, instance->id) != listed) {
            return;
        }
        // Appending to 7, 9 when instances 9 and 12 are hit gives 7, 9, 12.
        list->push_back(instance->id);
    });
}

void Gesture_WindowToRoom(int32_t view, float x, float y, float* roomX, float* roomY)
{
    // The casts drop the fraction toward zero, so 12.9 becomes 12; the position must fit an int.
    const int wx = static_cast<int>(x);
    const int wy = static_cast<int>(y);
    Window_ToRoomCoords(wx, wy, roomX, roomY, true);
    if (view >= 0) {
        // Leaves the outputs as they are for a view that cannot convert.
        Window_ViewToRoom(view, wx, wy, roomX, roomY, true);
    }
}

// The caller gets only the index. Passing it to Gesture_QueueEvent hands the map over to the
// queue, which destroys it in Gesture_ClearQueue.
int32_t Gesture_MakeMap(std::initializer_list<GestureMapEntry> entries)
{
    auto* map = new CDS_Map();
    for (const GestureMapEntry& entry : entries) {
        map->AddNamedValue(entry.key, entry.value, nullptr);
    }
    return DS_NewMapIndex(map);
}

void Gesture_AddToMap(int32_t map, const char* key, double value)
{
    // The index must still name a live map, so keys are added before handlers get a chance to
    // destroy it.
    CDS_Map* made = DS_GetMap(map);
    SUPPORT_ASSERT(made != nullptr);
    made->AddNamedValue(key, value, nullptr);
}

void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances)
{
    SUPPORT_ASSERT(kind >= 0 && kind < GESTURE_EVENT_KINDS);
    const CDS_Map* made = DS_GetMap(map);
    // The id list is copied, so the caller may reuse its own. The serial is recorded now, while
    // the index still names the map just made.
    g_Events.queue.push_back(QueuedEvent{kind, map, made != nullptr ? made->Serial() : 0, instances});
}

void Gesture_ClearQueue()
{
    for (const QueuedEvent& event : g_Events.queue) {
        const CDS_Map* map = DS_GetMap(event.map);
        // If map 4 was queued with serial 17 and a handler destroyed it, a new map at index 4 with
        // serial 20 belongs to someone else and is left alone.
        if (map != nullptr && map->Serial() == event.mapSerial) {
            DS_DestroyMapIndex(event.map, false);
        }
    }
    g_Events.queue.clear();
}

// Leaves the queue filled: the maps stay alive after the handlers return, until Gesture_ClearQueue
// runs, which Gesture_Update calls before it updates the gestures.
void Gesture_DispatchEvents()
{
    // Declared outside the loop, so event_data moves straight from one map to the next and is
    // reset once, on leaving the function.
    EventDataScope eventData;
    const uint64_t stamp = Run_TakePassStamp();
    // A copy of each event: nothing a handler does may reach the entry being dispatched.
    for (size_t i = 0; i < g_Events.queue.size(); ++i) {
        // Indexing with the size read on each pass stays valid if the queue grows or is cleared
        // meanwhile; an event appended during the loop is dispatched in this same run.
        const QueuedEvent event = g_Events.queue[i];
        eventData.Show(event.map);
        PerformListedInstances(event, stamp);
        const int32_t global = Gesture_GetEventSubtype(event.kind, true);
        Run_ForEachListed(EVENT_GESTURE, global, stamp, kSkipFlags, [global](CInstance* instance) {
            PerformEventGuarded(instance, instance, EVENT_GESTURE, global);
        });
    }
}

int32_t Gesture_GetQueuedCount()
{
    return static_cast<int32_t>(g_Events.queue.size());
}

int32_t Gesture_GetQueuedMap(int32_t index)
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // throws as well.
    return g_Events.queue.at(static_cast<size_t>(index)).map;
}
