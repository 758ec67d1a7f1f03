// CCameraManager: the global table of cameras, indexed by camera id.
#pragma once

#include "Files/Graphics/CCamera.h"

#include <cstdint>
#include <vector>

class CCameraManager {
public:
    // A new camera in the first free slot (the table grows when full); its id is the slot.
    CCamera* CreateCamera();
    // The camera with that id, or null (-1 and unknown ids).
    CCamera* GetCamera(int32_t id);
    void DestroyCamera(int32_t id);
    // Every camera destroyed.
    void Clear();

private:
    std::vector<CCamera*> slots;
    int32_t lastFound = -1;
};

// The one table (main thread).
extern CCameraManager g_CameraManager;
