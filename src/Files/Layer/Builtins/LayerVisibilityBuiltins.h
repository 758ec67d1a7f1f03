// LayerVisibilityBuiltins: choosing the target room, showing and hiding layers, a layer's shader.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_LayerSetTargetRoom);
BUILTIN_FUNCTION(F_LayerSetVisible);
BUILTIN_FUNCTION(F_LayerShader);
