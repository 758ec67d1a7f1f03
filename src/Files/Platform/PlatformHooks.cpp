// PlatformHooks: the platform's steps that other targets fill and that do nothing on this one, kept at their call sites.
#include "Files/Platform/PlatformHooks.h"

void Platform_Init() {}

void Platform_Shutdown() {}

void Platform_ShutdownServices() {}

void Platform_SetOrientation(bool, bool, bool, bool) {}

int Platform_GetOrientation()
{
    return 0;
}

void Platform_SetPowerSave(bool) {}

void Platform_PollPause() {}

void Platform_LeaveRating(const char*, const char*, const char*, const char*) {}

void Platform_CloudSave(const char*, const char*) {}

void Platform_CloudSynchronise() {}
