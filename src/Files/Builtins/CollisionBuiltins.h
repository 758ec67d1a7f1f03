// The collision shape built-ins: which instances or tilemaps a point, rectangle, circle, ellipse or line meets, first hit or listed.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_CollisionPoint);
BUILTIN_FUNCTION(F_CollisionPointList);
BUILTIN_FUNCTION(F_CollisionRectangle);
BUILTIN_FUNCTION(F_CollisionRectangleList);
BUILTIN_FUNCTION(F_CollisionCircle);
BUILTIN_FUNCTION(F_CollisionCircleList);
BUILTIN_FUNCTION(F_CollisionEllipse);
BUILTIN_FUNCTION(F_CollisionEllipseList);
BUILTIN_FUNCTION(F_CollisionLine);
BUILTIN_FUNCTION(F_CollisionLineList);
