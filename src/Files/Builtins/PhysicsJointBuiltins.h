// The physics family's joint rows: creating the nine joint kinds between instances' bodies, motors, joint values and deletion.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PhysicsJointDistanceCreate);
BUILTIN_FUNCTION(F_PhysicsJointRopeCreate);
BUILTIN_FUNCTION(F_PhysicsJointRevoluteCreate);
BUILTIN_FUNCTION(F_PhysicsJointPrismaticCreate);
BUILTIN_FUNCTION(F_PhysicsJointPulleyCreate);
BUILTIN_FUNCTION(F_PhysicsJointWheelCreate);
BUILTIN_FUNCTION(F_PhysicsJointGearCreate);
BUILTIN_FUNCTION(F_PhysicsJointWeldCreate);
BUILTIN_FUNCTION(F_PhysicsJointFrictionCreate);
BUILTIN_FUNCTION(F_PhysicsJointEnableMotor);
BUILTIN_FUNCTION(F_PhysicsJointGetValue);
BUILTIN_FUNCTION(F_PhysicsJointSetValue);
BUILTIN_FUNCTION(F_PhysicsJointDelete);
