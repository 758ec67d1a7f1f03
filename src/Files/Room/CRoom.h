// CRoom: a running room's instance lists and physics world (the parts the instance code relies on).
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;

// A room instance list, doubly linked through the instances' next and previous fields.
struct CRoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;

    void Append(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    // Unlinks the instance (which must be on this list).
    void Unlink(CInstance* instance);
};

class CRoom {
public:
    CRoom() = default;
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Appends an existing instance: root registration, active list, instance-id table, collision queue.
    void AddInstance(CInstance* instance);
    // Takes the instance out of the room: instance-id table, object lists, root registration when
    // asked, then the inactive list (deactivated) or the active list. With mustBeListed, nothing is
    // unlinked from a list that does not hold it.
    void RemoveInstance(CInstance* instance, bool dropRoot, bool leaveLayer, bool mustBeListed);
    // Unlinks the instance from whichever list holds it (inactive list first) and ends its root
    // registration; nothing else. Used when an instance is freed.
    void UnlinkInstance(CInstance* instance);

    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;  // the live copy survives leaving the room
    bool physicsWorldEnabled = false;
    float physicsPixelsToMetres = 0.1f;
    CRoomInstanceList activeInstances;
    CRoomInstanceList inactiveInstances;
    CPhysicsWorld* physicsWorld = nullptr;  // owned
};
