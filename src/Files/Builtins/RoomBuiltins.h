// The room built-ins: creating, copying and editing the stored rooms of the room table.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_RoomExists);
BUILTIN_FUNCTION(F_RoomGetName);
BUILTIN_FUNCTION(F_RoomSetWidth);
BUILTIN_FUNCTION(F_RoomSetHeight);
BUILTIN_FUNCTION(F_RoomSetPersistent);
BUILTIN_FUNCTION(F_RoomSetBackgroundColour);
BUILTIN_FUNCTION(F_RoomSetViewport);
BUILTIN_FUNCTION(F_RoomGetViewport);
BUILTIN_FUNCTION(F_RoomSetViewEnabled);
BUILTIN_FUNCTION(F_RoomAdd);
BUILTIN_FUNCTION(F_RoomDuplicate);
BUILTIN_FUNCTION(F_RoomAssign);
BUILTIN_FUNCTION(F_RoomInstanceAdd);
BUILTIN_FUNCTION(F_RoomInstanceClear);
BUILTIN_FUNCTION(F_RoomGetCamera);
BUILTIN_FUNCTION(F_RoomSetCamera);
