// The instance built-ins: create, copy, change, destroy, exists, find, number, nearest, furthest and id_get, with the target and result forms of the game family.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// An instance result is an instance reference (INSTANCE_REF_TAG), "noone" the one with id -4.
constexpr int32_t INSTANCE_NOONE = -4;

BUILTIN_FUNCTION(F_InstanceFind);
BUILTIN_FUNCTION(F_InstanceExists);
BUILTIN_FUNCTION(F_InstanceNumber);
BUILTIN_FUNCTION(F_InstanceNearest);
BUILTIN_FUNCTION(F_InstanceFurthest);
BUILTIN_FUNCTION(F_InstanceCreateDepth);
BUILTIN_FUNCTION(F_InstanceCreateLayer);
BUILTIN_FUNCTION(F_InstanceCopy);
BUILTIN_FUNCTION(F_InstanceChange);
BUILTIN_FUNCTION(F_InstanceDestroy);
BUILTIN_FUNCTION(F_InstanceIdGet);
BUILTIN_FUNCTION(F_InstanceDeactivateAll);
BUILTIN_FUNCTION(F_InstanceDeactivateObject);
BUILTIN_FUNCTION(F_InstanceDeactivateRegion);
BUILTIN_FUNCTION(F_InstanceActivateAll);
BUILTIN_FUNCTION(F_InstanceActivateObject);
BUILTIN_FUNCTION(F_InstanceActivateRegion);

// The compiled game's instance_destroy: no value destroys self with events; the first names the
// target (an instance value its id), the second says whether events run.
void KVC_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, RValue** args);
