// CCameraManager: creating, finding and destroying cameras in the global table, and the room's use of it.
#include "Files/Graphics/CCameraManager.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

#include <algorithm>

// Owns the cameras in an array where a camera's id is its slot, so a lookup is a bounds check and
// one read. Other pointers to cameras (active, fallback and the view lookup array) only borrow
// them, so ForgetCamera has to run before a camera is deleted. The view array is derived from the
// default view id and the current room's views, and is filled again at room start and after a
// camera is destroyed. The free functions at the end drive the one global table: reset and default
// camera before a game, then StartRoom and EndRoom around each room.
CCameraManager g_CameraManager;

namespace {

// Words of a ROOM record's view entry that a camera takes.
constexpr int kEntryViewX = 1;
constexpr int kEntryViewY = 2;
constexpr int kEntryViewWidth = 3;
constexpr int kEntryViewHeight = 4;
constexpr int kEntryBorderX = 9;
constexpr int kEntryBorderY = 10;
constexpr int kEntrySpeedX = 11;
constexpr int kEntrySpeedY = 12;
constexpr int kEntryFollowed = 13;
// Growth past twice the capacity: room for a few more ids after the one that asked.
constexpr size_t kInsertGrowthMargin = 16;

int32_t g_DefaultViewCamera = -1;

float EntryFloat(const uint32_t* entry, int word)
{
    // Goes through int32_t to keep the sign: the word 0xFFFFFFFF becomes -1.0, not about 4.29
    // billion.
    return static_cast<float>(static_cast<int32_t>(entry[word]));
}

}  // namespace

void CCameraManager::Grow(size_t capacity)
{
    if (capacity > slots.size()) {
        slots.resize(capacity, nullptr);
    }
}

// Slots below freeHint are passed over even when empty. With no free slot left the result is the
// old size: a full table of 4 grows to 8 and slot 4 is returned. The max with 1 lets an empty
// table grow too.
size_t CCameraManager::FirstFreeSlot()
{
    size_t slot = static_cast<size_t>(std::max(freeHint, 0));
    while (slot < slots.size() && slots[slot] != nullptr) {
        ++slot;
    }
    if (slot >= slots.size()) {
        slot = slots.size();
        Grow(std::max<size_t>(1, slots.size() * 2));
    }
    return slot;
}

CCamera* CCameraManager::CreateCamera()
{
    auto* camera = new CCamera();
    InsertCamera(camera, -1);
    return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    const int32_t slot = FindIndex(id);
    return slot >= 0 ? slots[static_cast<size_t>(slot)] : nullptr;
}

int32_t CCameraManager::FindIndex(int32_t id)
{
    // Ids are slots: the last found one and the direct slot answer without a scan.
    if (id < 0 || static_cast<size_t>(id) >= slots.size() || slots[static_cast<size_t>(id)] == nullptr) {
        return -1;
    }
    // A successful lookup moves this as well, so MarkRoomCameras starts from the camera last
    // looked up or placed in a free slot.
    lastFound = id;
    return id;
}

CCamera* CCameraManager::GetDefaultCamera()
{
    if (fallback == nullptr) {
        // This camera takes an ordinary slot and id. If it is destroyed, ForgetCamera nulls
        // fallback and the next call makes another.
        fallback = CreateCamera();
    }
    return fallback;
}

CCamera* CCameraManager::GetViewCamera(int32_t index) const
{
    return index >= 0 && index < CAMERA_VIEW_CAMERA_COUNT ? viewCameras[index] : nullptr;
}

void CCameraManager::RefreshViewCameras()
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        // The old entries stay here, so a caller that has freed cameras must empty the array
        // itself, as TakeFrom does.
        return;
    }
    viewCameras[0] = GetCamera(g_DefaultViewCamera);
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        viewCameras[1 + i] = room->views[i] != nullptr ? GetCamera(room->views[i]->cameraId) : nullptr;
    }
}

CCamera* CCameraManager::CreateFromRoomView(const uint32_t* entry)
{
    if (entry == nullptr) {
        return nullptr;
    }
    CCamera* camera = CreateCamera();
    camera->viewX = EntryFloat(entry, kEntryViewX);
    camera->viewY = EntryFloat(entry, kEntryViewY);
    camera->viewWidth = EntryFloat(entry, kEntryViewWidth);
    camera->viewHeight = EntryFloat(entry, kEntryViewHeight);
    camera->borderX = EntryFloat(entry, kEntryBorderX);
    camera->borderY = EntryFloat(entry, kEntryBorderY);
    camera->speedX = EntryFloat(entry, kEntrySpeedX);
    camera->speedY = EntryFloat(entry, kEntrySpeedY);
    camera->target = static_cast<int32_t>(entry[kEntryFollowed]);
    // The builder wants the centre, not the corner: x 100 with width 640 gives 420. It runs last
    // because it reads the rectangle set above.
    camera->BuildOrthoMatrices(camera->viewX + camera->viewWidth * 0.5f, camera->viewY + camera->viewHeight * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    const CCamera* source = GetCamera(id);
    if (source == nullptr) {
        return nullptr;
    }
    // This may reallocate the slot array, but source stays valid because the slots hold pointers,
    // not cameras.
    CCamera* copy = CreateCamera();
    copy->viewX = source->viewX;
    copy->viewY = source->viewY;
    copy->viewWidth = source->viewWidth;
    copy->viewHeight = source->viewHeight;
    copy->angle = source->angle;
    copy->speedX = source->speedX;
    copy->speedY = source->speedY;
    copy->borderX = source->borderX;
    copy->borderY = source->borderY;
    copy->target = source->target;
    copy->SetBeginScript(source->beginScript);
    copy->SetEndScript(source->endScript);
    copy->SetUpdateScript(source->updateScript);
    copy->SetViewMat(source->viewMat);
    copy->SetProjMat(source->projMat);
    // EndRoom destroys only cameras with this mark; those from CreateCamera or CreateFromRoomView
    // do not get it.
    copy->roomCopy = true;
    copy->keepWithRoom = source->keepWithRoom;
    return copy;
}

void CCameraManager::MarkRoomCameras()
{
    // The hinted slot may itself be taken; FirstFreeSlot steps past it. With nothing found yet
    // (-1) the search starts at slot 0.
    freeHint = lastFound > 0 ? lastFound : 0;
}

void CCameraManager::StartRoom()
{
    if (scriptSelf == nullptr) {
        // Instance id 0 of the hidden internal object, in no object's instance list.
        scriptSelf = new CInstance(0.0f, 0.0f, 0, Object_GetInternalIndex(), false);
        GC_AddRoot(scriptSelf);
    }
    RefreshViewCameras();
}

void CCameraManager::EndRoom()
{
    if (scriptSelf != nullptr) {
        // A hook may still hold it: the collector frees it once nothing does.
        GC_RemoveRoot(scriptSelf);
        scriptSelf = nullptr;
    }
    // Room copies are sought from the hint upwards. Destroying one empties its slot without
    // shrinking the table, so the index stays valid during the loop.
    for (size_t slot = static_cast<size_t>(std::max(freeHint, 0)); slot < slots.size(); ++slot) {
        const CCamera* camera = slots[slot];
        if (camera != nullptr && camera->roomCopy && !camera->keepWithRoom) {
            DestroyCamera(camera->id);
        }
    }
    // Must come after the loop, since each DestroyCamera refills this array from the current room.
    std::fill(std::begin(viewCameras), std::end(viewCameras), nullptr);
}

void CCameraManager::ForgetCamera(const CCamera* camera)
{
    if (active == camera) {
        active = nullptr;
    }
    if (fallback == camera) {
        fallback = nullptr;
    }
    for (CCamera*& entry : viewCameras) {
        if (entry == camera) {
            entry = nullptr;
        }
    }
}

void CCameraManager::DestroyCamera(int32_t id)
{
    CCamera* camera = GetCamera(id);
    if (camera == nullptr) {
        return;
    }
    ForgetCamera(camera);
    // A surface target saved with this camera must not bring it back.
    GR_Surface_ForgetCamera(id);
    // Emptied before RefreshViewCameras runs, so that its lookup of this id gives null instead of
    // the deleted camera.
    slots[static_cast<size_t>(id)] = nullptr;
    delete camera;
    if (lastFound == id) {
        lastFound = -1;
    }
    RefreshViewCameras();
}

// The table keeps its size and freeHint; Reset is what puts those back as well.
void CCameraManager::Clear()
{
    for (CCamera*& camera : slots) {
        if (camera != nullptr) {
            ForgetCamera(camera);
            delete camera;
            camera = nullptr;
        }
    }
    active = nullptr;
    fallback = nullptr;
    // Forgotten, not deleted: the root set still holds it until a collection.
    if (scriptSelf != nullptr) {
        GC_RemoveRoot(scriptSelf);
        scriptSelf = nullptr;
    }
    lastFound = -1;
}

void CCameraManager::Reset()
{
    Clear();
    slots.assign(1, nullptr);
    freeHint = 0;
}

// Takes ownership in every case, so the caller must not delete the camera after a false result.
bool CCameraManager::InsertCamera(CCamera* camera, int32_t id)
{
    SUPPORT_ASSERT(camera != nullptr);
    if (id < -1) {
        delete camera;
        return false;
    }
    if (id == -1) {
        const size_t slot = FirstFreeSlot();
        camera->id = static_cast<int32_t>(slot);
        slots[slot] = camera;
        lastFound = camera->id;
        return true;
    }
    const auto slot = static_cast<size_t>(id);
    if (slot >= slots.size()) {
        // Counted in size_t: an id near the int32 limit cannot wrap the new capacity.
        Grow(slot < slots.size() * 2 ? slots.size() * 2 : slot + kInsertGrowthMargin);
    }
    if (slots[slot] != nullptr) {
        // Goes through DestroyCamera rather than a plain delete, so that borrowed pointers and
        // saved surface targets drop the old camera first.
        DestroyCamera(id);
    }
    camera->id = id;
    slots[slot] = camera;
    return true;
}

void CCameraManager::TakeFrom(CCameraManager& other)
{
    Clear();
    slots.swap(other.slots);
    // After the swap the other table holds this one's emptied slots; it is cut back to a single
    // one.
    other.slots.assign(1, nullptr);
    other.lastFound = -1;
    other.active = nullptr;
    other.fallback = nullptr;
    lastFound = -1;
    // The lookup array named the cameras just freed.
    std::fill(std::begin(viewCameras), std::end(viewCameras), nullptr);
    // Looks up the unchanged default view id and the room's view ids among the cameras just taken
    // over.
    RefreshViewCameras();
}

int32_t Camera_GetDefaultViewId()
{
    return g_DefaultViewCamera;
}

void Camera_SetDefaultViewId(int32_t id)
{
    g_DefaultViewCamera = id;
}

void Camera_CreateDefaultView()
{
    // A previous default camera is not destroyed, only no longer named by this id.
    g_DefaultViewCamera = g_CameraManager.CreateCamera()->GetID();
}

void Camera_ResetManager()
{
    // A new game's cameras get the ids they get in a fresh program.
    Camera_FreeAll();
    // Reset leaves one empty slot and a zero hint, so the default view camera gets id 0.
    Camera_CreateDefaultView();
}

void Camera_FreeAll()
{
    g_CameraManager.Reset();
    g_DefaultViewCamera = -1;
}

void CameraManager_RoomStart(CRoom* /*room*/)
{
    g_CameraManager.StartRoom();
}

void CameraManager_RoomEnd(CRoom* room)
{
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        if (room->views[i] == nullptr) {
            continue;
        }
        if (CCamera* camera = g_CameraManager.GetCamera(room->views[i]->cameraId)) {
            // Set before EndRoom, which reads it to choose the copies to destroy. It is written
            // both ways, so a room that is not persistent clears an earlier true.
            camera->keepWithRoom = room->persistent;
        }
    }
    g_CameraManager.EndRoom();
}

bool CameraManager_ActiveCameraIs3D()
{
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    return camera != nullptr && !camera->Is2D();
}

void CameraManager_StartCurrentRoom()
{
    CameraManager_RoomStart(Run_CurrentRoom);
}

void CameraManager_EndCurrentRoom()
{
    // RoomEnd reads the room's views straight away, so a current room must exist here, whereas
    // starting without one is accepted.
    CameraManager_RoomEnd(Run_CurrentRoom);
}
