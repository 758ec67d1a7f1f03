// ApplicationSurface: the size of the surface the room is drawn into and whether the last frame used it.
#pragma once

#include <cstdint>

// The application surface id while there is none.
constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEAD);

struct ApplicationSurface {
    // The size recorded for it: kept while its textures are re-created (1 x 1 after a failure).
    int32_t width = -1;
    int32_t height = -1;
    bool enabled = false;
    // As of the last drawn frame.
    bool inUse = false;
    // Surface id the room draws into.
    int32_t id = kNoApplicationSurface;
};

// The one record (main thread).
ApplicationSurface* GR_ApplicationSurface_Get();
// The draw pass records the size it drew at and whether the surface was in use.
void GR_ApplicationSurface_SetSize(int32_t width, int32_t height);
void GR_ApplicationSurface_SetInUse(bool enabled, bool inUse);
void GR_ApplicationSurface_SetId(int32_t id);
// Keep-aspect display option (header flag or display_set_aspect): letterboxing applies.
bool GR_ApplicationSurface_KeepAspect();
// Back to the start values (tests).
void GR_ApplicationSurface_Reset();
