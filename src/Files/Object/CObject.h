// CObject: an object definition (name, parent, sprite, mask, depth, flags, physics body, instance lists) and the object table.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Object/CEvent.h"
#include "Platform/CHash.h"
#include "Platform/CHashMap.h"

class CInstance;
class DataReader;

// Definition flags.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENTS = 0x8;  // takes part in collision events
constexpr uint32_t OBJECT_FLAG_INDEXABLE = 0x10;        // instances may enter the spatial index
constexpr uint32_t OBJECT_FLAG_COLLISION_TRACKED = 0x20;  // a collision query named it or an ancestor
constexpr uint32_t OBJECT_FLAG_EVENTS_LINKED = 0x40;
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;

// Flags of a new definition: visible, and its instances may enter the spatial index.
constexpr uint32_t OBJECT_FLAGS_INITIAL = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_INDEXABLE;

// Largest object index; targets from 100000 up name instances.
constexpr int32_t OBJECT_INDEX_LIMIT = 100000;

// Name of the internal definition that runs engine code outside the game's objects; its index
// follows in decimal.
constexpr const char* OBJECT_INTERNAL_NAME_PREFIX = "__KVInternalObject__";

// Slot counts of a new definition's maps: most definitions have few children and few events.
constexpr int kObjectChildrenCapacity = 4;
constexpr int kObjectEventsCapacity = 8;

// A node of a definition's instance list.
struct CObjectInstanceNode {
    CObjectInstanceNode* next;
    CObjectInstanceNode* previous;
    CInstance* instance;
};

// A doubly linked list of instances, appended at the tail.
struct CObjectInstanceList {
    CObjectInstanceNode* first = nullptr;
    CObjectInstanceNode* last = nullptr;
    int32_t count = 0;

    void Append(CInstance* instance);
    // Unlinks the first node holding the instance; false when there is none.
    bool Remove(CInstance* instance);
    void Clear();
};

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Owned copy of the name; an empty or null text leaves no name.
    void SetName(const char* text);
    // Takes ownership of a memory-manager text as the name.
    void TakeName(char* text);

    // Fills the definition from its OBJT record at an image offset, laid out for the byte-code
    // version. False when the record or anything it lists does not lie inside the game data.
    bool Load(DataReader& reader, uint32_t recordOffset, uint32_t version);
    // Parts of Load: the physics block of the record at an offset (its shape points at pointsAt into
    // it), and the event lists from the type list at an offset.
    void LoadPhysics(DataReader& reader, uint64_t at, uint32_t pointsAt);
    bool LoadEvents(DataReader& reader, uint64_t typeListOffset);

    // Enters a handler this definition wrote under (type, subtype) and takes ownership of it; a
    // record of its own that it replaces is deleted.
    void AddEvent(int32_t type, int32_t subtype, CEvent* event);
    bool HasEvent(int32_t type, int32_t subtype) const { return events.Contains(Event_MakeKey(type, subtype)); }
    CEvent* GetEvent(int32_t type, int32_t subtype) const
    {
        CEvent* const* event = events.Find(Event_MakeKey(type, subtype));
        return event != nullptr ? *event : nullptr;
    }

    // Folds the handlers of every ancestor, nearest first, into the map under keys it lacks.
    void InheritEvents();
    // Extends the collision events to the descendants of their targets and takes the parent's
    // collision events; the parent is linked first, each definition once (OBJECT_FLAG_EVENTS_LINKED).
    void LinkCollisionEvents();
    // Enters event under (collision, child) for every descendant of target below a definition for
    // which this map already has a collision key.
    void AddCollisionEventForDescendants(CEvent* event, const CObject* target);
    // Sets OBJECT_FLAG_COLLISION_TRACKED on this definition and its subtree, stopping at
    // definitions that have it or OBJECT_FLAG_COLLISION_EVENTS already.
    void MarkCollisionTracked();

    // Appends the instance to the own list and to the all-instances list of this definition and
    // of every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the instance from the own list and from the all-instances lists up the parent chain.
    void RemoveInstance(CInstance* instance);

    // True when index names the parent, the parent's parent and so on (not this definition itself).
    bool IsDescendantOf(int32_t index) const;
    // This definition's index or one of its ancestors' is the index.
    bool IsOrDescendsFrom(int32_t index) const { return objectIndex == index || IsDescendantOf(index); }

    bool UsesPhysics() const { return usesPhysics; }

    char* name = nullptr;
    CObject* parent = nullptr;
    CHashMap<int, CObject*> children{kObjectChildrenCapacity};  // direct children by index
    EventMap events{kObjectEventsCapacity};
    std::vector<CEvent*> ownEvents;  // the records this definition wrote, freed with it
    float* shapePoints = nullptr;  // physics shape points, pointCount (x, y) pairs
    bool usesPhysics = false;
    bool sensor = false;
    bool awake = false;
    bool kinematic = false;
    int32_t shapeKind = 0;  // 0 circle, 1 box, 2 polygon
    int32_t collisionGroup = 0;
    float density = 0.0f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float friction = 0.0f;
    int32_t pointCount = 0;
    CObjectInstanceList ownInstances;
    CObjectInstanceList allInstances;  // this definition's and its descendants' instances
    uint32_t flags = OBJECT_FLAGS_INITIAL;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t objectIndex;
};

// The object table: object index -> definition, and the counts beside it.
// Makes an empty table (deleting any definitions of an earlier one); the object count becomes 0.
void Object_Init();
// Deletes every definition and the table; the counts become 0.
void Object_Free();
// Enters a definition under its index (the table takes ownership; made on first use); the object
// count grows to cover the index.
void Object_AddDefinition(CObject* object);
// Binds every definition's parent from its parent index (indices outside 0 .. 99999, naming no
// definition, or closing a cycle of parents leave it without one) and enters it among the parent's
// children.
void Object_LinkParents();
// Loads the OBJT chunk of a game whose header has the byte-code version: definitions, the link
// step and the internal definition. False, with a message, when a count or record does not lie
// inside the game data.
bool Object_LoadChunk(const uint8_t* payload, uint32_t length, uint32_t version);
// The link step after loading: parents, inherited events and collision-event extension.
void Object_LinkAll();
// Adds the internal definition under the next index after the count slots and makes the object
// count count + 1.
void Object_AddInternal(int32_t count);
// Prepare step of the game start: nothing to do.
bool Object_Prepare();
// The object subsystem: the table and the counts beside it. Every event dispatch looks a definition
// up, so Object_Find reads it inline.
struct ObjectState {
    CHash<CObject>* table = nullptr;
    int32_t count = 0;  // object slots of the game plus the internal definition
    int32_t internalIndex = 0;
    bool hasManagedObject = false;
};
extern ObjectState g_Objects;

inline CObject* Object_Find(int32_t index)
{
    return g_Objects.table != nullptr && index >= 0 ? g_Objects.table->Find(static_cast<uint32_t>(index)) : nullptr;
}
bool Object_Exists(int32_t index);
// The definition's name, or "<undefined>" without a definition or name.
const char* Object_GetName(int32_t index);
// The index of the first named definition in table order with exactly this name; -1 when none.
int32_t Object_FindByName(const char* name);
// Appends the index of every named definition except the internal one, in table order.
void Object_GetIds(std::vector<int32_t>& ids);
// Calls visit(definition) for every definition in table order (bucket by bucket, chains first to last).
template <class Visitor>
void Object_ForEach(Visitor visit);
// Object slots of the game plus the internal definition; the index of the internal definition.
int32_t Object_GetCount();
void Object_SetCount(int32_t count);
int32_t Object_GetInternalIndex();
// Set when a loaded definition is managed (read by the collision-pair set-up).
bool Object_HasManagedObject();
void Object_SetHasManagedObject(bool managed);

// The table itself (null before the first definition); read through Object_ForEach.
CHash<CObject>* Object_GetTable();

template <class Visitor>
void Object_ForEach(Visitor visit)
{
    if (CHash<CObject>* table = Object_GetTable()) {
        table->ForEach([&visit](uint32_t, CObject* object) {
            if (object != nullptr) {
                visit(object);
            }
        });
    }
}
