// Cameras are not built yet: there is no active camera.
#include "Files/Camera/CameraManager.h"

bool CameraManager_ActiveCameraIs3D()
{
    return false;
}
