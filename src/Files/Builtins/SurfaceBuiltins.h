// The surface built-ins of the graphics family: creation, queries, targets, copies, pixel reads and PNG saves.
#pragma once

#include "Files/Code/Script.h"

// Declares script handlers that share the one signature BUILTIN_FUNCTION gives them: a result to
// fill, an argument count and the argument array. The header holds no state and sets no order of
// calls. A definition must use the same macro and exactly the same name, or references to the
// declared handler fail to link.
BUILTIN_FUNCTION(F_SurfaceCreate);
BUILTIN_FUNCTION(F_SurfaceCreateExt);
BUILTIN_FUNCTION(F_SurfaceFormatIsSupported);
BUILTIN_FUNCTION(F_SurfaceGetFormat);
BUILTIN_FUNCTION(F_SurfaceResize);
BUILTIN_FUNCTION(F_SurfaceFree);
BUILTIN_FUNCTION(F_SurfaceExists);
BUILTIN_FUNCTION(F_SurfaceGetWidth);
BUILTIN_FUNCTION(F_SurfaceGetHeight);
BUILTIN_FUNCTION(F_SurfaceGetTexture);
BUILTIN_FUNCTION(F_SurfaceGetTextureDepth);
BUILTIN_FUNCTION(F_SurfaceGetTarget);
BUILTIN_FUNCTION(F_SurfaceGetTargetDepth);
BUILTIN_FUNCTION(F_SurfaceSetTarget);
BUILTIN_FUNCTION(F_SurfaceGetTargetExt);
BUILTIN_FUNCTION(F_SurfaceSetTargetExt);
BUILTIN_FUNCTION(F_SurfaceResetTarget);
BUILTIN_FUNCTION(F_SurfaceDepthDisable);
BUILTIN_FUNCTION(F_SurfaceGetDepthDisable);
BUILTIN_FUNCTION(F_SurfaceHasDepth);
BUILTIN_FUNCTION(F_SurfaceSave);
BUILTIN_FUNCTION(F_SurfaceSavePart);
BUILTIN_FUNCTION(F_SurfaceGetpixel);
BUILTIN_FUNCTION(F_SurfaceGetpixelExt);
BUILTIN_FUNCTION(F_SurfaceCopy);
BUILTIN_FUNCTION(F_SurfaceCopyPart);
BUILTIN_FUNCTION(F_ScreenSave);
BUILTIN_FUNCTION(F_ScreenSavePart);
