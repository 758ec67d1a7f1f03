// The place and position built-ins: what the caller would meet at another position, which instances hold a point, and Collision_InstancePlace.
#pragma once

#include "Files/Code/Script.h"

// The place test against a general target (an instance, an object, a tilemap or an array of them):
// the first hit (the tilemap reference that named a tilemap, or an instance reference), or the real
// -1 when nothing is met.
RValue Collision_InstancePlace(CInstance* self, float x, float y, RValue* target);

BUILTIN_FUNCTION(F_PlaceFree);
BUILTIN_FUNCTION(F_PlaceEmpty);
BUILTIN_FUNCTION(F_PlaceMeeting);
BUILTIN_FUNCTION(F_PlaceSnapped);
BUILTIN_FUNCTION(F_InstancePosition);
BUILTIN_FUNCTION(F_InstancePositionList);
BUILTIN_FUNCTION(F_InstancePlace);
BUILTIN_FUNCTION(F_InstancePlaceList);
BUILTIN_FUNCTION(F_PositionEmpty);
BUILTIN_FUNCTION(F_PositionMeeting);
BUILTIN_FUNCTION(F_PositionDestroy);
BUILTIN_FUNCTION(F_PositionChange);
