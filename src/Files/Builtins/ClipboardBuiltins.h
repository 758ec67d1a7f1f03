// The clipboard and window-handle built-ins, rows of the misc family.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ClipboardHasText);
BUILTIN_FUNCTION(F_ClipboardGetText);
// 0 when the argument cannot be read as a text; otherwise the result is left as prepared.
BUILTIN_FUNCTION(F_ClipboardSetText);
BUILTIN_FUNCTION(F_WindowHandle);
BUILTIN_FUNCTION(F_WindowDevice);
