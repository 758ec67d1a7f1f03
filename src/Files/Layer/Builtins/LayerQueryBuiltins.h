// LayerQueryBuiltins: listing layers and elements, element queries and moves, the forced draw depth and the target room's readers.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_LayerGetAll);
BUILTIN_FUNCTION(F_LayerGetId);
BUILTIN_FUNCTION(F_LayerGetIdAtDepth);
BUILTIN_FUNCTION(F_LayerGetAllElements);
BUILTIN_FUNCTION(F_LayerGetElementLayer);
BUILTIN_FUNCTION(F_LayerGetElementType);
BUILTIN_FUNCTION(F_LayerElementMove);
BUILTIN_FUNCTION(F_LayerForceDrawDepth);
BUILTIN_FUNCTION(F_LayerGetForcedDepth);
BUILTIN_FUNCTION(F_LayerIsDrawDepthForced);
BUILTIN_FUNCTION(F_LayerGetTargetRoom);
BUILTIN_FUNCTION(F_LayerResetTargetRoom);
