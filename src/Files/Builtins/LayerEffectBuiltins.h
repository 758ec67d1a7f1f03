// The effect and layer-effect built-ins: effect objects created, named and configured; a layer's effect object attached, read, cleared, and its effect switch.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FxCreate);
BUILTIN_FUNCTION(F_FxGetName);
BUILTIN_FUNCTION(F_FxGetParameterNames);
BUILTIN_FUNCTION(F_FxGetParameter);
BUILTIN_FUNCTION(F_FxGetParameters);
BUILTIN_FUNCTION(F_FxGetSingleLayer);
BUILTIN_FUNCTION(F_FxSetParameter);
BUILTIN_FUNCTION(F_FxSetParameters);
BUILTIN_FUNCTION(F_FxSetSingleLayer);
BUILTIN_FUNCTION(F_LayerSetFx);
BUILTIN_FUNCTION(F_LayerGetFx);
BUILTIN_FUNCTION(F_LayerClearFx);
BUILTIN_FUNCTION(F_LayerEnableFx);
BUILTIN_FUNCTION(F_LayerFxIsEnabled);
