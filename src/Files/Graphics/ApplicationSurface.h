// ApplicationSurface: the size of the surface the room is drawn into and whether the last frame used it.
#pragma once

#include <cstdint>

struct ApplicationSurface {
    int32_t width;
    int32_t height;
    bool enabled;
    // As of the last drawn frame.
    bool inUse;
};

// The one record (main thread).
ApplicationSurface* GR_ApplicationSurface_Get();
// The draw pass records the size it drew at and whether the surface was in use.
void GR_ApplicationSurface_SetSize(int32_t width, int32_t height);
void GR_ApplicationSurface_SetInUse(bool enabled, bool inUse);
// Keep-aspect display option (header flag or display_set_aspect): letterboxing applies.
bool GR_ApplicationSurface_KeepAspect();
// Back to the start values (tests).
void GR_ApplicationSurface_Reset();
