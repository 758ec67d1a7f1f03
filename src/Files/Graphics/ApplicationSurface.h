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
    // application_surface_draw_enable: whether the frame drawing draws it to the back buffer.
    bool drawEnabled = true;
    // The size it had when it was last switched off; kept while it is off so it comes back at that size.
    int32_t rememberedWidth = -1;
    int32_t rememberedHeight = -1;
    // As of the last drawn frame.
    bool inUse = false;
    // Surface id the room draws into.
    int32_t id = kNoApplicationSurface;
    // A resize asked for during the frame, carried out when the next frame's drawing starts.
    bool resizePending = false;
    int32_t pendingWidth = 0;
    int32_t pendingHeight = 0;
};

// The one record (main thread).
ApplicationSurface* GR_ApplicationSurface_Get();
// The draw pass records the size it drew at and whether the surface was in use.
void GR_ApplicationSurface_SetSize(int32_t width, int32_t height);
void GR_ApplicationSurface_SetInUse(bool enabled, bool inUse);
void GR_ApplicationSurface_SetId(int32_t id);
// application_surface_enable: switching it off remembers the current size.
void GR_ApplicationSurface_Enable(bool enabled);
// The frame drawing's step while the surface is off: its size goes back to the remembered one.
void GR_ApplicationSurface_KeepRememberedSize();
// surface_resize of the application surface: recorded, not carried out at once; a later request
// replaces an earlier one.
void GR_ApplicationSurface_RequestResize(int32_t width, int32_t height);
// Keep-aspect display option (header flag or display_set_aspect): letterboxing applies.
bool GR_ApplicationSurface_KeepAspect();
// The room's draw pass takes the pending request (false when there is none); taking it clears it.
bool GR_ApplicationSurface_TakeRequestedSize(int32_t* width, int32_t* height);
// Back to the start values (tests).
void GR_ApplicationSurface_Reset();
