// LayerLifeBuiltins: creating, destroying, testing and re-ordering layers.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_LayerCreate);
BUILTIN_FUNCTION(F_LayerDestroy);
BUILTIN_FUNCTION(F_LayerExists);
BUILTIN_FUNCTION(F_LayerDepth);
