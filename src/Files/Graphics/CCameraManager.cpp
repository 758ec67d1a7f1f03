// CCameraManager: creating, finding and destroying cameras in the global table.
#include "Files/Graphics/CCameraManager.h"

#include "Files/Graphics/Graphics_Surface.h"

CCameraManager g_CameraManager;

CCamera* CCameraManager::CreateCamera()
{
    size_t slot = 0;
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

bool CameraManager_ActiveCameraIs3D()
{
    return false;
}
