// CCameraManager: creating, finding and destroying cameras in the global table.
#include "Files/Graphics/CCameraManager.h"

#include "Files/Graphics/Graphics_Surface.h"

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

float EntryFloat(const uint32_t* entry, int word)
{
    return static_cast<float>(static_cast<int32_t>(entry[word]));
}

void CopyHook(RValue* destination, const RValue* source)
{
    RValue_Free(destination);
    RValue_CopyInit(destination, source);
}

}  // namespace

CCamera* CCameraManager::CreateCamera()
{
    size_t slot = static_cast<size_t>(freeHint > 0 ? freeHint : 0);
    while (slot < slots.size() && slots[slot] != nullptr) {
        ++slot;
    }
    if (slot == slots.size()) {
        slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
    }
    auto* camera = new CCamera();
    camera->id = static_cast<int32_t>(slot);
    slots[slot] = camera;
    lastFound = camera->id;
    return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (id < 0 || static_cast<size_t>(id) >= slots.size()) {
        return nullptr;
    }
    lastFound = id;
    return slots[static_cast<size_t>(id)];
}

CCamera* CCameraManager::CreateFromViewEntry(const uint32_t* entry)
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
    camera->BuildOrthoMatrices(camera->viewX + camera->viewWidth * 0.5f, camera->viewY + camera->viewHeight * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    const CCamera* source = GetCamera(id);
    if (source == nullptr) {
        return nullptr;
    }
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
    CopyHook(&copy->beginScript, &source->beginScript);
    CopyHook(&copy->endScript, &source->endScript);
    CopyHook(&copy->updateScript, &source->updateScript);
    copy->SetViewMat(source->viewMat);
    copy->SetProjMat(source->projMat);
    copy->roomCopy = true;
    copy->keepWithRoom = source->keepWithRoom;
    return copy;
}

void CCameraManager::MarkRoomCameras()
{
    freeHint = lastFound > 0 ? lastFound : 0;
}

void CCameraManager::EndRoom()
{
    for (size_t slot = static_cast<size_t>(freeHint); slot < slots.size(); ++slot) {
        const CCamera* camera = slots[slot];
        if (camera != nullptr && camera->roomCopy && !camera->keepWithRoom) {
            DestroyCamera(camera->id);
        }
    }
}

void CCameraManager::DestroyCamera(int32_t id)
{
    CCamera* camera = GetCamera(id);
    if (camera == nullptr) {
        return;
    }
    slots[static_cast<size_t>(id)] = nullptr;
    delete camera;
    lastFound = -1;
    if (activeCamera == id) {
        activeCamera = -1;
    }
    // A surface target saved with this camera must not bring it back.
    GR_Surface_ForgetCamera(id);
}

void CCameraManager::Clear()
{
    for (CCamera*& camera : slots) {
        delete camera;
        camera = nullptr;
    }
    lastFound = -1;
    activeCamera = -1;
}

CCamera* CCameraManager::GetActiveCamera()
{
    return GetCamera(activeCamera);
}

void CCameraManager::SetActiveCamera(int32_t id)
{
    activeCamera = id;
}

bool CCameraManager::InsertCamera(CCamera* camera)
{
    if (camera == nullptr || camera->id < 0) {
        return false;
    }
    const auto slot = static_cast<size_t>(camera->id);
    if (slot >= slots.size()) {
        slots.resize(slot + 1, nullptr);
    }
    delete slots[slot];
    slots[slot] = camera;
    return true;
}

void CCameraManager::TakeFrom(CCameraManager& other)
{
    Clear();
    slots.swap(other.slots);
    other.slots.clear();
    lastFound = -1;
    other.lastFound = -1;
}

void Camera_ResetManager()
{
    g_CameraManager.Clear();
    // A new game's room cameras start the table again.
    g_CameraManager.MarkRoomCameras();
}

bool CameraManager_ActiveCameraIs3D()
{
    return false;
}
