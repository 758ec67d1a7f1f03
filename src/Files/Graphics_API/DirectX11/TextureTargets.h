// What texture records the render-target stack and the sampler stages hold (helpers of TexturesM).
#pragma once

struct D3DTexture;

// Removes the record from every stack entry (colour and depth).
void GR_D3D_ForgetTarget(D3DTexture* record);
// Whether the record is a colour target in any stack entry up to the current index.
bool GR_D3D_IsStackedColourTarget(const D3DTexture* record);
// Every stage holding the record is unbound.
void GR_D3D_ForgetStageTexture(D3DTexture* record);
void GR_D3D_ResetTargetsForTest();
