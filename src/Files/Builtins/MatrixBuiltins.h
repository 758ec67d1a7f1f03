// The matrix built-ins: building, multiplying, inverting and applying matrices, the renderer's matrices and the script matrix stack.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_MatrixGet);
BUILTIN_FUNCTION(F_MatrixSet);
BUILTIN_FUNCTION(F_MatrixBuildIdentity);
BUILTIN_FUNCTION(F_MatrixBuild);
BUILTIN_FUNCTION(F_MatrixBuildLookAt);
BUILTIN_FUNCTION(F_MatrixBuildProjectionOrtho);
BUILTIN_FUNCTION(F_MatrixBuildProjectionPerspective);
BUILTIN_FUNCTION(F_MatrixBuildProjectionPerspectiveFov);
BUILTIN_FUNCTION(F_MatrixMultiply);
BUILTIN_FUNCTION(F_MatrixInverse);
BUILTIN_FUNCTION(F_MatrixTransformVertex);
BUILTIN_FUNCTION(F_MatrixStackPush);
BUILTIN_FUNCTION(F_MatrixStackPop);
BUILTIN_FUNCTION(F_MatrixStackSet);
BUILTIN_FUNCTION(F_MatrixStackClear);
BUILTIN_FUNCTION(F_MatrixStackTop);
BUILTIN_FUNCTION(F_MatrixStackIsEmpty);

// The script matrix stack back to one identity slot (registration).
void MatrixBuiltins_ResetStack();
