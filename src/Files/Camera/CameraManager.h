// The camera manager's answers that the renderer needs before cameras exist.
#pragma once

// Whether the active camera exists and is not plain 2D. No camera exists yet: false.
bool CameraManager_ActiveCameraIs3D();
