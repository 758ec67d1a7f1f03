// PlatformHooks: the platform's steps that other targets fill and that do nothing on this one, kept at their call sites.
#pragma once

// Start-up and shutdown of the platform layer.
void Platform_Init();
void Platform_Shutdown();
// The second step at shutdown, after the platform layer's own.
void Platform_ShutdownServices();
// Allowed orientations (landscape, landscape flipped, portrait, portrait flipped) and the current one (0).
void Platform_SetOrientation(bool landscape, bool landscapeFlipped, bool portrait, bool portraitFlipped);
int Platform_GetOrientation();
void Platform_SetPowerSave(bool enabled);
// Asked at the start of each frame's pause-event update whether the platform paused the game.
void Platform_PollPause();
void Platform_LeaveRating(const char* text, const char* yes, const char* no, const char* url);
// The cloud service and its synchronisation: no service, so no request is made.
void Platform_CloudSave(const char* data, const char* description);
void Platform_CloudSynchronise();
