// The physics family's world rows: creating and configuring the current room's world, pausing it, debug drawing and the library's failed checks.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PhysicsWorldCreate);
BUILTIN_FUNCTION(F_PhysicsWorldGravity);
BUILTIN_FUNCTION(F_PhysicsWorldUpdateSpeed);
BUILTIN_FUNCTION(F_PhysicsWorldUpdateIterations);
BUILTIN_FUNCTION(F_PhysicsWorldDrawDebug);
BUILTIN_FUNCTION(F_PhysicsPauseEnable);
BUILTIN_FUNCTION(F_PhysicsDrawDebug);
BUILTIN_FUNCTION(F_PhysicsDebug);
