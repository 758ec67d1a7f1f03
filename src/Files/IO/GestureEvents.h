// The gesture event queue: the event maps, the instances under a gesture and the dispatch of gesture events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Gesture event kinds: the instance subtype of event type 13; the global subtype adds 64.
enum GestureEventKind : int32_t {
    GESTURE_EVENT_TAP = 0,
    GESTURE_EVENT_DOUBLE_TAP = 1,
    GESTURE_EVENT_DRAG_START = 2,
    GESTURE_EVENT_DRAGGING = 3,
    GESTURE_EVENT_DRAG_END = 4,
    GESTURE_EVENT_FLICK = 5,
    GESTURE_EVENT_PINCH_START = 6,
    GESTURE_EVENT_PINCH_IN = 7,
    GESTURE_EVENT_PINCH_OUT = 8,
    GESTURE_EVENT_PINCH_END = 9,
    GESTURE_EVENT_ROTATE_START = 10,
    GESTURE_EVENT_ROTATING = 11,
    GESTURE_EVENT_ROTATE_END = 12,
};
constexpr int32_t GESTURE_EVENT_KINDS = 13;
constexpr int32_t GESTURE_GLOBAL_SUBTYPE_BASE = 64;

// The kind for instance events, 64 + kind for global ones; -1 for kinds outside 0-12.
int32_t Gesture_GetEventSubtype(int32_t kind, bool global);

// Whether any object defines a gesture event, instance or global (cached until the object lists change).
bool Gesture_AnyObjectHasEvents();

// The instances under a window position that define event (13, kind), by the space of their layer;
// the list is emptied first unless appending, and an appended id already listed is not added again.
void Gesture_CollectInstances(int32_t kind, int32_t x, int32_t y, std::vector<int32_t>* list, bool append);

// A window position in the room: through the gesture's view (with its camera) when it has one,
// else through the view whose port holds it.
void Gesture_WindowToRoom(int32_t view, float x, float y, float* roomX, float* roomY);

// One key of an event map and its number (positions come as integers or floats: all are stored as reals).
struct GestureMapEntry {
    template <class Number>
    GestureMapEntry(const char* name, Number number) : key(name), value(static_cast<double>(number))
    {
    }
    const char* key;
    double value;
};
// A new ds_map of the entries; returns its index.
int32_t Gesture_MakeMap(std::initializer_list<GestureMapEntry> entries);
// Adds one more number to a map made by Gesture_MakeMap.
void Gesture_AddToMap(int32_t map, const char* key, double value);

// Queues event kind with its map (the queue owns the map) for the listed instances.
void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances);
// Deletes every queued event with its map (only while the map's index still names the map queued).
void Gesture_ClearQueue();
// Performs the queued events in order: the instance event for the listed instances, then the global
// event for every instance of every object that defines it, with event_data naming the event's map.
void Gesture_DispatchEvents();

// Reads for tests: the queued events and their maps.
int32_t Gesture_GetQueuedCount();
int32_t Gesture_GetQueuedMap(int32_t index);
