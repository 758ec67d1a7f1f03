// The object definition built-ins: names, sprites, masks, parents and flags of object definitions.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ObjectExists);
BUILTIN_FUNCTION(F_ObjectGetName);
BUILTIN_FUNCTION(F_ObjectGetSprite);
BUILTIN_FUNCTION(F_ObjectGetSolid);
BUILTIN_FUNCTION(F_ObjectGetVisible);
BUILTIN_FUNCTION(F_ObjectGetPersistent);
BUILTIN_FUNCTION(F_ObjectGetMask);
BUILTIN_FUNCTION(F_ObjectGetParent);
BUILTIN_FUNCTION(F_ObjectGetPhysics);
BUILTIN_FUNCTION(F_ObjectIsAncestor);
BUILTIN_FUNCTION(F_ObjectSetSprite);
BUILTIN_FUNCTION(F_ObjectSetSolid);
BUILTIN_FUNCTION(F_ObjectSetVisible);
BUILTIN_FUNCTION(F_ObjectSetPersistent);
BUILTIN_FUNCTION(F_ObjectSetMask);
