// LayerTextBuiltins: text elements' creation, lookup, removal and their field setters and getters.
#pragma once

#include "Files/Code/Script.h"

// Declares the script entry points for text elements. A script creates a text on a layer, or finds
// one by layer and name, and passes the resulting id as the first argument of the setters and
// getters. Position and scale act on the UI item when the element belongs to a UI layer, so a
// scale read back at once may still be the old one. The text string is copied on the way in, and
// the element owns that copy. Getters return reals except for the font reference, the string and
// the two integer alignments.
BUILTIN_FUNCTION(F_LayerTextCreate);
BUILTIN_FUNCTION(F_LayerTextDestroy);
BUILTIN_FUNCTION(F_LayerTextExists);
BUILTIN_FUNCTION(F_LayerTextGetId);
BUILTIN_FUNCTION(F_LayerTextX);
BUILTIN_FUNCTION(F_LayerTextY);
BUILTIN_FUNCTION(F_LayerTextAngle);
BUILTIN_FUNCTION(F_LayerTextXScale);
BUILTIN_FUNCTION(F_LayerTextYScale);
BUILTIN_FUNCTION(F_LayerTextBlend);
BUILTIN_FUNCTION(F_LayerTextAlpha);
BUILTIN_FUNCTION(F_LayerTextFont);
BUILTIN_FUNCTION(F_LayerTextXOrigin);
BUILTIN_FUNCTION(F_LayerTextYOrigin);
BUILTIN_FUNCTION(F_LayerTextOrigin);
BUILTIN_FUNCTION(F_LayerTextText);
BUILTIN_FUNCTION(F_LayerTextHAlign);
BUILTIN_FUNCTION(F_LayerTextVAlign);
BUILTIN_FUNCTION(F_LayerTextCharSpacing);
BUILTIN_FUNCTION(F_LayerTextLineSpacing);
BUILTIN_FUNCTION(F_LayerTextParagraphSpacing);
BUILTIN_FUNCTION(F_LayerTextFrameW);
BUILTIN_FUNCTION(F_LayerTextFrameH);
BUILTIN_FUNCTION(F_LayerTextWrap);
BUILTIN_FUNCTION(F_LayerTextWrapMode);
BUILTIN_FUNCTION(F_LayerTextGetX);
BUILTIN_FUNCTION(F_LayerTextGetY);
BUILTIN_FUNCTION(F_LayerTextGetXScale);
BUILTIN_FUNCTION(F_LayerTextGetYScale);
BUILTIN_FUNCTION(F_LayerTextGetAngle);
BUILTIN_FUNCTION(F_LayerTextGetBlend);
BUILTIN_FUNCTION(F_LayerTextGetAlpha);
BUILTIN_FUNCTION(F_LayerTextGetFont);
BUILTIN_FUNCTION(F_LayerTextGetXOrigin);
BUILTIN_FUNCTION(F_LayerTextGetYOrigin);
BUILTIN_FUNCTION(F_LayerTextGetOrigin);
BUILTIN_FUNCTION(F_LayerTextGetText);
BUILTIN_FUNCTION(F_LayerTextGetHAlign);
BUILTIN_FUNCTION(F_LayerTextGetVAlign);
BUILTIN_FUNCTION(F_LayerTextGetCharSpacing);
BUILTIN_FUNCTION(F_LayerTextGetLineSpacing);
BUILTIN_FUNCTION(F_LayerTextGetParagraphSpacing);
BUILTIN_FUNCTION(F_LayerTextGetFrameW);
BUILTIN_FUNCTION(F_LayerTextGetFrameH);
BUILTIN_FUNCTION(F_LayerTextGetWrap);
BUILTIN_FUNCTION(F_LayerTextGetWrapMode);
