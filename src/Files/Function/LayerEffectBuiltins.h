// The layer-effect built-ins: a layer's effect object attached, read, cleared, and its effect switch.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_LayerSetFx);
BUILTIN_FUNCTION(F_LayerGetFx);
BUILTIN_FUNCTION(F_LayerClearFx);
BUILTIN_FUNCTION(F_LayerEnableFx);
BUILTIN_FUNCTION(F_LayerFxIsEnabled);
