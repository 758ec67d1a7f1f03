// The planner built-ins (mp_linear_, mp_potential_) and path_start and path_end.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points that start or end an instance's path, take single planner
// steps, plan whole paths and set the potential planner's options.
BUILTIN_FUNCTION(F_PathStart);
BUILTIN_FUNCTION(F_PathEnd);
BUILTIN_FUNCTION(F_MPLinearStep);
BUILTIN_FUNCTION(F_MPLinearPath);
BUILTIN_FUNCTION(F_MPLinearStepObject);
BUILTIN_FUNCTION(F_MPLinearPathObject);
BUILTIN_FUNCTION(F_MPPotentialSettings);
BUILTIN_FUNCTION(F_MPPotentialStep);
BUILTIN_FUNCTION(F_MPPotentialPath);
BUILTIN_FUNCTION(F_MPPotentialStepObject);
BUILTIN_FUNCTION(F_MPPotentialPathObject);
