// The physics family's query rows: overlap tests, removing bindings from a target's bodies, and ray casts against targets' bodies.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PhysicsTestOverlap);
BUILTIN_FUNCTION(F_PhysicsRemoveFixture);
BUILTIN_FUNCTION(F_PhysicsRaycast);
