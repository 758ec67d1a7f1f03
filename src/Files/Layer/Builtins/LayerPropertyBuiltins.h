// LayerPropertyBuiltins: reading a layer's properties, its horizontal speed, its begin and end scripts and a UI layer's flex node.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_LayerGetDepth);
BUILTIN_FUNCTION(F_LayerGetName);
BUILTIN_FUNCTION(F_LayerGetX);
BUILTIN_FUNCTION(F_LayerGetY);
BUILTIN_FUNCTION(F_LayerGetHSpeed);
BUILTIN_FUNCTION(F_LayerGetVSpeed);
BUILTIN_FUNCTION(F_LayerHSpeed);
BUILTIN_FUNCTION(F_LayerVSpeed);
BUILTIN_FUNCTION(F_LayerX);
BUILTIN_FUNCTION(F_LayerY);
BUILTIN_FUNCTION(F_LayerGetVisible);
BUILTIN_FUNCTION(F_LayerGetType);
BUILTIN_FUNCTION(F_LayerGetShader);
BUILTIN_FUNCTION(F_LayerGetScriptBegin);
BUILTIN_FUNCTION(F_LayerGetScriptEnd);
BUILTIN_FUNCTION(F_LayerScriptBegin);
BUILTIN_FUNCTION(F_LayerScriptEnd);
BUILTIN_FUNCTION(F_LayerGetFlexpanelNode);
