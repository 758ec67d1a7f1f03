// Instance destruction: the instances a target names, and one instance with its events.
#pragma once

#include <cstdint>

class CInstance;

// Destroys every active instance the target names (-1 self, -2 other, -3 all, an object index with
// its descendants, an instance id). Under rollback a managed instance is only marked pending unless
// ignoreRollback. Events the walk runs may create instances: only those there at the start are met.
void Instance_Destroy(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool ignoreRollback);

// Runs the destroy and clean-up events once and marks the instance destroyed; the run loop reaps it.
void Command_Destroy(CInstance* instance);
