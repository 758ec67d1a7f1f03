// The timeline built-ins: adding, deleting, naming and editing timelines at run time.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_TimeLineExists);
BUILTIN_FUNCTION(F_TimeLineGetName);
BUILTIN_FUNCTION(F_TimeLineAdd);
BUILTIN_FUNCTION(F_TimeLineDelete);
BUILTIN_FUNCTION(F_TimeLineMomentClear);
BUILTIN_FUNCTION(F_TimeLineClear);
BUILTIN_FUNCTION(F_TimeLineMomentAddScript);
BUILTIN_FUNCTION(F_TimeLineSize);
BUILTIN_FUNCTION(F_TimeLineMaxMoment);
