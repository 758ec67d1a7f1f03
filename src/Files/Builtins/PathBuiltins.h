// The path built-ins: creating, querying and editing the path assets of the path table.
#pragma once

#include "Files/Code/Script.h"

// These functions let scripts create, copy, query, edit and delete paths. Apart from F_PathAdd,
// each takes the path it works on as its first argument, and F_PathAssign and F_PathAppend take a
// source path as the second. Getters report through the result, while edits change the stored path
// in place, so later queries on the same index see the change.
BUILTIN_FUNCTION(F_PathExists);
BUILTIN_FUNCTION(F_PathGetName);
BUILTIN_FUNCTION(F_PathGetLength);
BUILTIN_FUNCTION(F_PathGetKind);
BUILTIN_FUNCTION(F_PathGetClosed);
BUILTIN_FUNCTION(F_PathGetPrecision);
BUILTIN_FUNCTION(F_PathGetNumber);
BUILTIN_FUNCTION(F_PathGetPointX);
BUILTIN_FUNCTION(F_PathGetPointY);
BUILTIN_FUNCTION(F_PathGetPointSpeed);
BUILTIN_FUNCTION(F_PathGetX);
BUILTIN_FUNCTION(F_PathGetY);
BUILTIN_FUNCTION(F_PathGetSpeed);
BUILTIN_FUNCTION(F_PathSetKind);
BUILTIN_FUNCTION(F_PathSetClosed);
BUILTIN_FUNCTION(F_PathSetPrecision);
BUILTIN_FUNCTION(F_PathAdd);
BUILTIN_FUNCTION(F_PathDuplicate);
BUILTIN_FUNCTION(F_PathAssign);
BUILTIN_FUNCTION(F_PathAppend);
BUILTIN_FUNCTION(F_PathDelete);
BUILTIN_FUNCTION(F_PathAddPoint);
BUILTIN_FUNCTION(F_PathInsertPoint);
BUILTIN_FUNCTION(F_PathChangePoint);
BUILTIN_FUNCTION(F_PathDeletePoint);
BUILTIN_FUNCTION(F_PathClearPoints);
BUILTIN_FUNCTION(F_PathReverse);
BUILTIN_FUNCTION(F_PathMirror);
BUILTIN_FUNCTION(F_PathFlip);
BUILTIN_FUNCTION(F_PathRotate);
BUILTIN_FUNCTION(F_PathRescale);
BUILTIN_FUNCTION(F_PathShift);
