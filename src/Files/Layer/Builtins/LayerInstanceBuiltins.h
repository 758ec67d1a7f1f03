// LayerInstanceBuiltins: the instances a layer holds: activation, placing, destroying, testing and the instance behind an element.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_InstanceDeactivateLayer);
BUILTIN_FUNCTION(F_InstanceActivateLayer);
BUILTIN_FUNCTION(F_LayerAddInstance);
BUILTIN_FUNCTION(F_LayerDestroyInstances);
BUILTIN_FUNCTION(F_LayerHasInstance);
BUILTIN_FUNCTION(F_LayerInstanceGetInstance);
