// CObject: an object definition (name, parent, sprite, mask, depth, flags, physics body, instance lists) and the object table.
#pragma once

#include <cstdint>

class CInstance;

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

// The object table: object index -> definition.
// Makes an empty table (deleting any definitions of an earlier one).
void Object_Init();
// Deletes every definition and the table.
void Object_Free();
// Enters a definition under its index (the table takes ownership; made on first use).
void Object_AddDefinition(CObject* object);
// Binds every definition's parent pointer from its parent index (indices that name no definition
// leave it without a parent).
void Object_LinkParents();
CObject* Object_Find(int32_t index);
// Visits every definition in object-table order.
void Object_ForEach(void (*visit)(CObject* definition));
bool Object_Exists(int32_t index);
// The definition's name, or "<undefined>" without a definition or name.
const char* Object_GetName(int32_t index);
