// The release-mode switch: the flag and the installed switches of the grid accessors and vertex writers.
#include "Files/Runner/RunnerReleaseMode.h"

namespace {

// Keeps the debug-checks flag and two optional callbacks; Runner_SetReleaseMode stores the flag,
// then passes it to each callback that is not null.
struct ReleaseModeState {
    bool debugChecks = true;
    RunnerChecksSwitch gridSwitch = nullptr;
    RunnerChecksSwitch vertexSwitch = nullptr;
};

ReleaseModeState g_releaseMode;

}  // namespace

bool Runner_DebugChecks()
{
    return g_releaseMode.debugChecks;
}

// True turns the checks on, whatever the name suggests.
void Runner_SetReleaseMode(bool debugChecksOn)
{
    g_releaseMode.debugChecks = debugChecksOn;
    if (g_releaseMode.gridSwitch != nullptr) {
        g_releaseMode.gridSwitch(debugChecksOn);
    }
    if (g_releaseMode.vertexSwitch != nullptr) {
        g_releaseMode.vertexSwitch(debugChecksOn);
    }
}

// Installing does not call the switch; it first hears the flag at the next Runner_SetReleaseMode.
void Runner_SetGridChecksSwitch(RunnerChecksSwitch gridSwitch)
{
    g_releaseMode.gridSwitch = gridSwitch;
}

void Runner_SetVertexChecksSwitch(RunnerChecksSwitch vertexSwitch)
{
    g_releaseMode.vertexSwitch = vertexSwitch;
}
