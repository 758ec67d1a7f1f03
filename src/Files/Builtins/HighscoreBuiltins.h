// The high-score built-ins of the interaction family over the ten-place table of the save area.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_HighscoreClear);
BUILTIN_FUNCTION(F_HighscoreAdd);
BUILTIN_FUNCTION(F_HighscoreValue);
BUILTIN_FUNCTION(F_HighscoreName);
BUILTIN_FUNCTION(F_DrawHighscore);
