// Per-event object lists in fixed tables by type and subtype, and the collision-pair set.
#include "Files/Object/ObjectLists.h"

#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// A full list grows by this many entries: lists hold few definitions, so small steps waste little.
constexpr int32_t kListGrowth = 5;
// Bit of the header's function-class mask that asks for the collision-pair set.
constexpr uint64_t kPairModeFunctionBit = uint64_t{1} << 57;
// The log shows whole milliseconds as seconds.
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr double kMillisecondsPerSecond = 1000.0;

// The lists built, in order: event type and highest subtype.
struct ListRow {
    int32_t type;
    int32_t highestSubtype;
};
// The highest subtype is inclusive: {EVENT_ALARM, 12} builds the thirteen lists 0 to 12. An event
// type without a row here gets no list from ObjectLists_Init, and its counts stay 0.
constexpr ListRow kListRows[] = {
    {EVENT_ALARM, 12}, {EVENT_STEP, 16}, {EVENT_KEYBOARD, 128}, {EVENT_MOUSE, 128}, {EVENT_OTHER, 128},
    {EVENT_DRAW, 77}, {EVENT_KEY_PRESS, 128}, {EVENT_KEY_RELEASE, 128}, {EVENT_GESTURE, 128},
};

// The per-event lists and the pair set.
struct ObjectListsState {
    ObjectEventList lists[EVENT_TYPE_COUNT][OBJECT_LISTS_SUBTYPES];
    // Entries in use, kept apart from the capacity in the list itself, so a rebuild can set the
    // count to 0 and fill the same memory again.
    int32_t counts[EVENT_TYPE_COUNT][OBJECT_LISTS_SUBTYPES];
    CollisionPairSet pairs;
    bool pairMode;
    uint64_t generation;
};

ObjectListsState g_Lists{};

// Guards the table indexes for the build and the readers. Append has no check of its own and
// relies on its caller having passed this one.
bool InTables(int32_t type, int32_t subtype)
{
    return type >= 0 && type < EVENT_TYPE_COUNT && subtype >= 0 && subtype < OBJECT_LISTS_SUBTYPES;
}

void Append(int32_t type, int32_t subtype, int32_t objectIndex)
{
    ObjectEventList& list = g_Lists.lists[type][subtype];
    int32_t& count = g_Lists.counts[type][subtype];
    // An untouched list has capacity 0 and count 0, so its first entry allocates room for 5; the
    // sixth entry finds count 5 equal to capacity 5 and grows the list to 10.
    if (count >= list.capacity) {
        const int32_t capacity = count + kListGrowth;
        void* grown = MEMORY_REALLOC(list.entries, sizeof(int32_t) * static_cast<uint64_t>(capacity));
        // The list pointer and capacity change only after the allocation succeeded; on failure the
        // count stays as it was and this definition is left out of the list.
        if (grown == nullptr) {
            return;
        }
        list.entries = static_cast<int32_t*>(grown);
        list.capacity = capacity;
    }
    list.entries[count++] = objectIndex;
}

bool SomeDefinitionUsesPhysics()
{
    for (int32_t index = 0; index < Object_GetCount(); ++index) {
        const CObject* object = Object_Find(index);
        if (object != nullptr && object->UsesPhysics()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ObjectLists_Init()
{
    for (const ListRow& row : kListRows) {
        ObjectLists_Build(row.type, row.highestSubtype);
    }
    CreateColPairs();
}

void ObjectLists_Build(int32_t type, int32_t highestSubtype)
{
    if (!InTables(type, highestSubtype)) {
        return;
    }
    ++g_Lists.generation;
    // Clears the counts of all 256 subtypes, also those above highestSubtype, so nothing from an
    // earlier build stays visible. Entries and capacities are kept for reuse.
    for (int32_t& count : g_Lists.counts[type]) {
        count = 0;
    }
    for (int32_t subtype = 0; subtype <= highestSubtype; ++subtype) {
        // Walking the definitions by rising index is what gives the ascending order that the list
        // type promises.
        for (int32_t index = 0; index < Object_GetCount(); ++index) {
            const CObject* object = Object_Find(index);
            const CEvent* event = object != nullptr ? object->GetEvent(type, subtype) : nullptr;
            if (event != nullptr && (event->code != nullptr || type == EVENT_ALARM)) {
                Append(type, subtype, index);
            }
        }
    }
}

void CreateColPairs()
{
    const int64_t start = Time_GetMicroseconds();
    // Must be settled before the loop below, which reads it for each collision event. The physics
    // scan over the definitions runs only when no managed object exists.
    g_Lists.pairMode = Object_HasManagedObject() || SomeDefinitionUsesPhysics() ||
                       (GameHeader_Get().functionMask & kPairModeFunctionBit) != 0;
    int32_t withCollisionEvents = 0;
    for (int32_t index = 0; index < Object_GetCount(); ++index) {
        CObject* object = Object_Find(index);
        if (object == nullptr) {
            continue;
        }
        bool hasCollisionEvent = false;
        for (auto& entry : object->events) {
            if (EventKey_Type(entry.key) != EVENT_COLLISION) {
                continue;
            }
            hasCollisionEvent = true;
            object->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            // The subtype of a collision event is the object index of the other party. If no such
            // definition exists, the object still keeps its own flag but no pair is made.
            CObject* target = Object_Find(EventKey_Subtype(entry.key));
            if (target == nullptr) {
                continue;
            }
            target->flags |= OBJECT_FLAG_COLLISION_EVENTS;
            if (g_Lists.pairMode) {
                // The key ignores order and the set drops duplicates: if object 3 has an event
                // with 7 and 7 has one with 3, both insert (7 << 32) | 3 and one pair remains.
                g_Lists.pairs.insert(CollisionPair_Key(index, target->objectIndex));
            }
        }
        withCollisionEvents += g_Lists.pairMode && hasCollisionEvent ? 1 : 0;
    }
    const int64_t elapsed = Time_GetMicroseconds() - start;
    DebugConsole->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
        static_cast<double>(elapsed / kMicrosecondsPerMillisecond) / kMillisecondsPerSecond, static_cast<long long>(elapsed),
        Object_GetCount(), 0, withCollisionEvents, 0, static_cast<int>(g_Lists.pairs.size()));
}

void ObjectLists_Free()
{
    for (auto& row : g_Lists.lists) {
        for (ObjectEventList& list : row) {
            if (list.capacity >= 1) {
                MEMORY_FREE(list.entries);
            }
            // Capacity and pointer go back to zero together, so a second call frees nothing and a
            // later build allocates afresh.
            list = ObjectEventList{0, nullptr};
        }
    }
    for (auto& row : g_Lists.counts) {
        for (int32_t& count : row) {
            count = 0;
        }
    }
    g_Lists.pairs.clear();
    g_Lists.pairMode = false;
    // The generation moves on instead of returning to 0, so a figure cached before the free does
    // not match by accident.
    ++g_Lists.generation;
}

uint64_t ObjectLists_GetGeneration()
{
    return g_Lists.generation;
}

int32_t ObjectLists_GetCount(int32_t type, int32_t subtype)
{
    return InTables(type, subtype) ? g_Lists.counts[type][subtype] : 0;
}

const int32_t* ObjectLists_GetEntries(int32_t type, int32_t subtype)
{
    // Read this together with the count: after a rebuild the pointer can be set while the count is
    // 0. Appending may move the memory and ObjectLists_Free releases it, so do not hold the
    // pointer across either.
    return InTables(type, subtype) ? g_Lists.lists[type][subtype].entries : nullptr;
}

const CollisionPairSet& ObjectLists_GetCollisionPairs()
{
    return g_Lists.pairs;
}

bool ObjectLists_HasCollisionPair(int32_t a, int32_t b)
{
    return g_Lists.pairs.count(CollisionPair_Key(a, b)) != 0;
}

bool ObjectLists_IsPairMode()
{
    return g_Lists.pairMode;
}
