// The audio built-ins of buses and effects: making them as structs, routing emitters through buses, and the emitters a bus holds.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_AudioEmitterBus);
BUILTIN_FUNCTION(F_AudioEmitterGetBus);
BUILTIN_FUNCTION(F_AudioBusCreate);
BUILTIN_FUNCTION(F_AudioEffectCreate);
BUILTIN_FUNCTION(F_AudioBusGetEmitters);
BUILTIN_FUNCTION(F_AudioBusClearEmitters);
