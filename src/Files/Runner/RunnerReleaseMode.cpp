// The release-mode switch: the flag and the installed grid accessor switch.
#include "Files/Runner/RunnerReleaseMode.h"

namespace {

struct ReleaseModeState {
    bool debugChecks = true;
    RunnerChecksSwitch gridSwitch = nullptr;
};

ReleaseModeState g_releaseMode;

}  // namespace

bool Runner_DebugChecks()
{
    return g_releaseMode.debugChecks;
}

void Runner_SetReleaseMode(bool debugChecksOn)
{
    g_releaseMode.debugChecks = debugChecksOn;
    if (g_releaseMode.gridSwitch != nullptr) {
        g_releaseMode.gridSwitch(debugChecksOn);
    }
}

void Runner_SetGridChecksSwitch(RunnerChecksSwitch gridSwitch)
{
    g_releaseMode.gridSwitch = gridSwitch;
}
