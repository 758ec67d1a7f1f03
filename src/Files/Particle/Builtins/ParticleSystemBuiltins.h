// ParticleSystemBuiltins: the part_system_ built-ins: systems made on layers or from assets, their settings, their update and drawing now.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_PartSystemCreate);
BUILTIN_FUNCTION(F_PartSystemDestroy);
BUILTIN_FUNCTION(F_PartSystemExists);
BUILTIN_FUNCTION(F_PartSystemClear);
BUILTIN_FUNCTION(F_PartSystemDrawOrder);
BUILTIN_FUNCTION(F_PartSystemDepth);
BUILTIN_FUNCTION(F_PartSystemColour);
BUILTIN_FUNCTION(F_PartSystemPosition);
BUILTIN_FUNCTION(F_PartSystemAngle);
BUILTIN_FUNCTION(F_PartSystemAutomaticUpdate);
BUILTIN_FUNCTION(F_PartSystemAutomaticDraw);
BUILTIN_FUNCTION(F_PartSystemUpdate);
BUILTIN_FUNCTION(F_PartSystemDrawit);
BUILTIN_FUNCTION(F_PartSystemCreateLayer);
BUILTIN_FUNCTION(F_PartSystemGetLayer);
BUILTIN_FUNCTION(F_PartSystemLayer);
BUILTIN_FUNCTION(F_PartSystemGlobalSpace);
