// CRoom: a room asset or live copy: size, speed, views, creation code, instance lists and records, creation order.
#pragma once

#include <cstdint>

#include "Files/Room/RoomView.h"
#include "Platform/CHashMap.h"

class CCode;
class CInstance;
class CLayer;
class CPhysicsWorld;
struct CLayerElement;
struct CLayerInstanceElement;

// View slots of a room.
constexpr int32_t ROOM_VIEW_COUNT = 8;
// Defaults of a fresh room.
constexpr int32_t ROOM_DEFAULT_WIDTH = 640;
constexpr int32_t ROOM_DEFAULT_HEIGHT = 480;
constexpr int32_t ROOM_DEFAULT_SPEED = 30;
// Destroyed instances in one reap above which the collision trees are rebuilt once rather than
// updated per removal: past this many, one rebuild costs less than the removals.
constexpr int32_t ROOM_REAP_REBUILD_THRESHOLD = 250;

// A room instance list, doubly linked through the instances' next and previous fields.
struct CRoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;

    void Append(CInstance* instance);
    // Puts the instance at the head (an instance carried into the room).
    void Prepend(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    // Unlinks the instance (which must be on this list).
    void Unlink(CInstance* instance);
};

// The 48-byte instance record of a ROOM record (and of records made at run time).
struct RoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t objectIndex;  // negative: never instantiated
    int32_t id;
    int32_t creationCode;  // position in the code list once loaded
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // low 24 bits blend, top 8 bits alpha
    float angle;
    int32_t preCreationCode;  // position in the code list once loaded
};
static_assert(sizeof(RoomInstanceRecord) == 48, "the record layout of the data file");

// A u64 count followed by count record pointers, in one block; records copied for the table (made at
// run time, or read unaligned from the game data) follow the pointers in the same block.
struct RoomInstanceRecordTable {
    uint64_t count;

    RoomInstanceRecord** Entries() { return reinterpret_cast<RoomInstanceRecord**>(this + 1); }
    static uint64_t BlockSize(uint64_t entries) { return sizeof(RoomInstanceRecordTable) + entries * sizeof(void*); }
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the fresh state: defaults, no instances, records, creation order or layers; the
    // collision trees are rebuilt.
    void Clear();
    // Takes the source's settings, views (cameras cloned), layers and room data, and with
    // instantiate its instance records as new instances; then copies its live instances.
    void CopyFrom(CRoom* source, bool clearFirst, bool instantiate);
    // Gives the room a room data record of its own (speed 30, no instance records).
    void CreateEmptyRoomData();

    // Instance creation: the next instance id, bound to the object, a root, on the active list, in
    // the id table, on a layer and queued for the collision trees.
    CInstance* AddNewInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    // Null without a layer.
    CInstance* CreateInstance(float x, float y, CLayer* layer, int32_t objectIndex);
    // Appends an existing instance: root registration, active list, instance-id table, layer,
    // collision queue.
    void AddInstance(CInstance* instance);

    // room_instance_add: a new record with the next instance id; returns the id.
    int32_t AddInstanceRecord(int32_t x, int32_t y, int32_t objectIndex);
    // Makes the record's instance in this room (id, settings, physics fixture, layer, lists, collision
    // queue) without running events or entering the creation order; the record's object must exist.
    CInstance* InstantiateRecord(const RoomInstanceRecord& record);
    // room_instance_clear.
    void ClearInstanceRecords();
    // The room takes the table (the loader's, or a copy it made).
    void TakeInstanceRecords(RoomInstanceRecordTable* table);
    int64_t GetInstanceRecordCount() const;
    RoomInstanceRecord* GetInstanceRecord(int64_t index) const;

    // Takes the instance out of the room: layer, instance-id table, object lists, root registration
    // when asked, then the inactive list (deactivated) or the active list. With mustBeListed, nothing
    // is unlinked from a list that does not hold it.
    void RemoveInstance(CInstance* instance, bool dropRoot, bool leaveLayer, bool mustBeListed);
    // A persistent instance leaves the room but stays bound and rooted.
    void DetachPersistentInstance(CInstance* instance, bool leaveLayer);
    // Unlinks the instance from whichever list holds it (inactive list first) and ends its root
    // registration; nothing else. Used when an instance is freed.
    void UnlinkInstance(CInstance* instance);
    void ClearActiveInstances(bool keepUI);
    void ClearInactiveInstances(bool keepUI);
    void RemoveManagedInstances();
    // The reap of instances marked destroyed.
    void RemoveDestroyedInstances(bool rollbackNow);
    // Moves instances whose deactivated flag changed between the active and the inactive list.
    void UpdateActivation();
    // Once per frame: layer offsets and element animation.
    void UpdateLayers();
    // Clean-up events of the persistent active instances (game end).
    void CleanUpPersistentInstances();

    // Small id lists.
    void AddCreationOrderId(uint32_t id, int32_t capacityHint);
    void AddSequenceElement(uint32_t id);
    void RemoveSequenceElement(uint32_t id);
    void AddEffectLayer(uint32_t id);
    void RemoveEffectLayer(uint32_t id);
    void ClearEffectLayers();

    // The speed in the room data (30 without any).
    int32_t GetRoomDataSpeed() const;
    // The room's physics world from its scale and gravity, stepped at the update speed.
    void CreatePhysicsWorld(int32_t updateSpeed);

    char* caption = nullptr;
    int32_t speed = ROOM_DEFAULT_SPEED;
    int32_t width = ROOM_DEFAULT_WIDTH;
    int32_t height = ROOM_DEFAULT_HEIGHT;
    bool persistent = false;  // the live copy survives leaving the room
    bool viewsEnabled = false;
    bool clearViewportBackground = false;
    bool clearDisplayBuffer = false;
    RoomView* views[ROOM_VIEW_COUNT] = {};
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr;
    bool physicsWorldEnabled = false;
    int32_t physicsGravityX = 0;
    int32_t physicsGravityY = 0;
    float physicsPixelsToMetres = 0.1f;
    CRoomInstanceList activeInstances;
    CRoomInstanceList inactiveInstances;
    uint32_t* creationOrder = nullptr;
    int32_t creationOrderCount = 0;
    int32_t creationOrderCapacity = 0;
    uint8_t* roomData = nullptr;  // the ROOM record in the game data image, or one of its own
    const uint8_t* roomDataBase = nullptr;  // what the room data's list offsets are relative to
    CPhysicsWorld* physicsWorld = nullptr;  // owned
    RoomInstanceRecordTable* instanceRecords = nullptr;
    char* name = nullptr;
    bool ownsRoomData = false;
    CLayer* firstLayer = nullptr;  // the layer code's order: UI layers, then room layers, by depth
    CLayer* lastLayer = nullptr;
    int32_t layerCount = 0;
    CHashMap<int, CLayer*, CHashMapIntKeys> layerMap;
    CHashMap<int, CLayerElement*, CHashMapIntKeys> elementMap;
    CLayerElement* lastElement = nullptr;  // the element found last by id
    CHashMap<int, CLayerInstanceElement*, CHashMapIntKeys> instanceElementMap;
    uint32_t* sequenceElements = nullptr;
    int32_t sequenceElementCount = 0;
    int32_t sequenceElementCapacity = 0;
    uint32_t* effectLayers = nullptr;
    int32_t effectLayerCount = 0;
    int32_t effectLayerCapacity = 0;

private:
    void FinishNewInstance(CInstance* instance);
    void DropInstanceRecords();
    void RemoveInstanceKeeping(CInstance* instance, bool dropRoot, bool leaveLayer, bool mustBeListed, bool keepBinding);
    void InstantiateRecords(CRoom* source);
    void CopyLiveInstances(CRoom* source);
    void CopyRoomData(CRoom* source);
    void DropInstance(CInstance* instance, CRoomInstanceList& list);

    bool m_ownsRecordTable = false;  // the instance-record table is this room's to free
};
