// CCameraManager: the global table of cameras, indexed by camera id.
#pragma once

#include "Files/Graphics/CCamera.h"

#include <cstdint>
#include <vector>

class CRoom;
class IBuffer;

// The lookup array: the default view camera, then the current room's eight views.
constexpr int32_t CAMERA_VIEW_CAMERA_COUNT = 9;

class CCameraManager {
public:
    CCameraManager() = default;
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // A new camera in the first free slot at or after the free hint (the table doubles when full); its
    // id is the slot.
    CCamera* CreateCamera();
    // A new camera from a 14-word view entry of a ROOM record (visible, view x, y, width, height,
    // port x, y, width, height, borders, speeds, followed object): its rectangle, borders, speeds and
    // target, angle 0, orthographic about its centre. Null for a null entry.
    CCamera* CreateFromRoomView(const uint32_t* entry);
    // A copy of the camera with that id for the running room (rectangle, speeds, borders, angle,
    // target, hooks, view and projection; marked a room copy, kept with the room as the source is);
    // null when there is none.
    CCamera* CloneCamera(int32_t id);
    // After the rooms are loaded: later cameras are searched for after the rooms' view cameras.
    void MarkRoomCameras();
    // Room start: the hook instance (made once) and the view lookup array.
    void StartRoom();
    // Room end: the hook instance goes to the collector; the room copies (from the free hint on) that
    // are not kept with the room are destroyed; the view lookup array is emptied.
    void EndRoom();
    // The camera with that id, or null (-1 and unknown ids).
    CCamera* GetCamera(int32_t id);
    // The slot of the camera with that id, or -1.
    int32_t FindIndex(int32_t id);
    // A camera made on first use for drawing without any other.
    CCamera* GetDefaultCamera();
    // Entry i of the lookup array (0 the default view camera, 1 + n view n's), or null.
    CCamera* GetViewCamera(int32_t index) const;
    // The lookup array from the current room's views; nothing without a room.
    void RefreshViewCameras();
    void DestroyCamera(int32_t id);
    // Every camera destroyed; active, fallback and the hook instance forgotten.
    void Clear();
    // Cleared, and the table as at start-up: one empty slot, searched from the first.
    void Reset();
    // The camera drawing goes through, or null.
    CCamera* GetActiveCamera() { return active; }
    // -1 or an unknown id clears it.
    void SetActiveCamera(int32_t id) { active = GetCamera(id); }
    // Self and other of camera hooks; null between rooms.
    CInstance* GetScriptSelf() const { return scriptSelf; }
    // Puts the camera into the slot of id (-1: the first free one), growing the table; a camera
    // already there is destroyed. An id below -1 is refused and the camera freed: false.
    bool InsertCamera(CCamera* camera, int32_t id);
    // Takes the other table's cameras, destroying its own; the other is left empty.
    void TakeFrom(CCameraManager& other);
    int32_t GetCapacity() const { return static_cast<int32_t>(slots.size()); }

    // The saved-game form: s32 slot count, then per slot s32 1 and the camera, or s32 0.
    void Serialise(IBuffer* buffer) const;
    // Destroys every camera, then reads a saved table; false (the table left empty) when a count or
    // a record does not fit the bytes left, or a camera's id is not its slot.
    bool Deserialise(IBuffer* buffer);

private:
    void Grow(size_t capacity);
    size_t FirstFreeSlot();
    void ForgetCamera(const CCamera* camera);

    std::vector<CCamera*> slots = std::vector<CCamera*>(1, nullptr);
    CCamera* viewCameras[CAMERA_VIEW_CAMERA_COUNT] = {};
    CCamera* active = nullptr;
    CCamera* fallback = nullptr;
    CInstance* scriptSelf = nullptr;
    int32_t freeHint = 0;
    int32_t lastFound = -1;
};

// The one table (main thread).
extern CCameraManager g_CameraManager;

// The camera drawing a room without views uses (-1 none); set by loading and camera_set_default.
int32_t Camera_GetDefaultViewId();
void Camera_SetDefaultViewId(int32_t id);
// A new camera that becomes the default view camera.
void Camera_CreateDefaultView();

// Before a game loads: the table as at start-up, then the default view camera made.
void Camera_ResetManager();
// The table as at start-up, with no default view camera: what a fresh program has before any game.
void Camera_FreeAll();

// Room start and end for the run loop; at the end a persistent room keeps its view cameras.
void CameraManager_RoomStart(CRoom* room);
void CameraManager_RoomEnd(CRoom* room);
// The same for the current room (rows of the stage table).
void CameraManager_StartCurrentRoom();
void CameraManager_EndCurrentRoom();

// Whether the active camera exists and is not plain 2D (the quad emitters' snapping asks).
bool CameraManager_ActiveCameraIs3D();
