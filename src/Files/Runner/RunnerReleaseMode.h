// The release-mode switch: the debug-checks flag and the built-ins that check more while it is on.
#pragma once

// Whether the runner checks more (mixed-kind warnings of grid reductions, bounds-checking grid
// accessors): on at start.
bool Runner_DebugChecks();
// Stores the flag, then switches the grid accessors and the vertex writers through the installed switches.
void Runner_SetReleaseMode(bool debugChecksOn);

// The accessor switch of the data-structure subsystem (installed at start-up).
using RunnerChecksSwitch = void (*)(bool on);
void Runner_SetGridChecksSwitch(RunnerChecksSwitch gridSwitch);
// The vertex-buffer writers' switch (checked or unchecked set), installed at start-up.
void Runner_SetVertexChecksSwitch(RunnerChecksSwitch vertexSwitch);
