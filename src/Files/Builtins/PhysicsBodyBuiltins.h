// The physics family's body rows: forces, impulses and torques on the caller's body, its mass, and the properties of its bound fixtures.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PhysicsApplyForce);
BUILTIN_FUNCTION(F_PhysicsApplyImpulse);
BUILTIN_FUNCTION(F_PhysicsApplyAngularImpulse);
BUILTIN_FUNCTION(F_PhysicsApplyLocalForce);
BUILTIN_FUNCTION(F_PhysicsApplyLocalImpulse);
BUILTIN_FUNCTION(F_PhysicsApplyTorque);
BUILTIN_FUNCTION(F_PhysicsMassProperties);
BUILTIN_FUNCTION(F_PhysicsGetFriction);
BUILTIN_FUNCTION(F_PhysicsGetDensity);
BUILTIN_FUNCTION(F_PhysicsGetRestitution);
BUILTIN_FUNCTION(F_PhysicsSetFriction);
BUILTIN_FUNCTION(F_PhysicsSetDensity);
BUILTIN_FUNCTION(F_PhysicsSetRestitution);
