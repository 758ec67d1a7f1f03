// The run loop's hooks: one installer for the display, input, window and subsystem services.
#include "Win32/RunLoopHooks.h"

#include "Win32/RunSubsystemHooks.h"

void Runner_InstallRunHooks()
{
    // One table, one installer: the display bridge (pacing settings handed across) lives there.
    Run_InstallSubsystemHooks();
}
