// CCameraManager: the global table of cameras, indexed by camera id.
#pragma once

#include "Files/Graphics/CCamera.h"

#include <cstdint>
#include <vector>

class IBuffer;

class CCameraManager {
public:
    // A new camera in the first free slot at or after the free hint (the table grows when full); its
    // id is the slot.
    CCamera* CreateCamera();
    // A new camera from a 14-word view entry of a ROOM record (visible, view x, y, width, height,
    // port x, y, width, height, borders, speeds, followed object): its rectangle, borders, speeds and
    // target, angle 0, orthographic about its centre. Null for a null entry.
    CCamera* CreateFromViewEntry(const uint32_t* entry);
    // A copy of the camera with that id for the running room (rectangle, speeds, borders, angle,
    // target, hooks, view and projection; marked a room copy, kept with the room as the source is);
    // null when there is none.
    CCamera* CloneCamera(int32_t id);
    // After the rooms are loaded: later cameras are searched for after the rooms' view cameras.
    void MarkRoomCameras();
    // Room end: destroys the room copies (from the free hint on) that are not kept with the room.
    void EndRoom();
    // The camera with that id, or null (-1 and unknown ids).
    CCamera* GetCamera(int32_t id);
    void DestroyCamera(int32_t id);
    // Every camera destroyed.
    void Clear();
    // The camera drawing goes through, or null.
    CCamera* GetActiveCamera();
    void SetActiveCamera(int32_t id);
    // Puts the camera into the slot of its id (grown when needed; a camera already there is
    // destroyed); false for a negative id.
    bool InsertCamera(CCamera* camera);
    // Takes the other table's cameras, destroying its own; the other is left empty.
    void TakeFrom(CCameraManager& other);

    // The saved-game form: s32 slot count, then per slot s32 1 and the camera, or s32 0.
    void Serialise(IBuffer* buffer) const;
    // Destroys every camera, then reads a saved table; false (the table left empty) when a count or
    // a record does not fit the bytes left, or a camera's id is not its slot.
    bool Deserialise(IBuffer* buffer);

private:
    std::vector<CCamera*> slots;
    int32_t freeHint = 0;
    int32_t lastFound = -1;
    int32_t activeCamera = -1;
};

// The one table (main thread).
extern CCameraManager g_CameraManager;

// Before a game loads: every camera destroyed.
void Camera_ResetManager();

// Whether the active camera exists and is not plain 2D (the quad emitters' snapping asks). The table
// has no active camera yet: false.
bool CameraManager_ActiveCameraIs3D();
