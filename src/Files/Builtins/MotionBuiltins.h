// The motion built-ins: motion vectors, random and snapped positions, wrapping, contact, bounces and move_and_collide.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_MotionSet);
BUILTIN_FUNCTION(F_MotionAdd);
BUILTIN_FUNCTION(F_MoveTowardsPoint);
BUILTIN_FUNCTION(F_MoveRandom);
BUILTIN_FUNCTION(F_MoveSnap);
BUILTIN_FUNCTION(F_MoveWrap);
BUILTIN_FUNCTION(F_MoveContactSolid);
BUILTIN_FUNCTION(F_MoveContactAll);
BUILTIN_FUNCTION(F_MoveOutsideSolid);
BUILTIN_FUNCTION(F_MoveOutsideAll);
BUILTIN_FUNCTION(F_MoveBounceSolid);
BUILTIN_FUNCTION(F_MoveBounceAll);
BUILTIN_FUNCTION(F_MoveAndCollide);
