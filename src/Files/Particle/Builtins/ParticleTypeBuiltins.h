// ParticleTypeBuiltins: the part_type_ built-ins: creating, testing, clearing and destroying types and setting their look, life, motion, colour and alpha.
#pragma once

#include "Files/Code/Script.h"

// Declares the functions behind the part_type_ script names, so that the family's table can point
// at them. Both spellings of a colour name lead to the one "Colour" function declared here, which
// is why there are fewer declarations than rows. A new built-in needs a declaration here, a body
// in the source file and a row in the table.
BUILTIN_FUNCTION(F_PartTypeCreate);
BUILTIN_FUNCTION(F_PartTypeDestroy);
BUILTIN_FUNCTION(F_PartTypeExists);
BUILTIN_FUNCTION(F_PartTypeClear);
BUILTIN_FUNCTION(F_PartTypeShape);
BUILTIN_FUNCTION(F_PartTypeSprite);
BUILTIN_FUNCTION(F_PartTypeSubimage);
BUILTIN_FUNCTION(F_PartTypeSize);
BUILTIN_FUNCTION(F_PartTypeSizeX);
BUILTIN_FUNCTION(F_PartTypeSizeY);
BUILTIN_FUNCTION(F_PartTypeScale);
BUILTIN_FUNCTION(F_PartTypeLife);
BUILTIN_FUNCTION(F_PartTypeStep);
BUILTIN_FUNCTION(F_PartTypeDeath);
BUILTIN_FUNCTION(F_PartTypeSpeed);
BUILTIN_FUNCTION(F_PartTypeDirection);
BUILTIN_FUNCTION(F_PartTypeOrientation);
BUILTIN_FUNCTION(F_PartTypeGravity);
BUILTIN_FUNCTION(F_PartTypeColourMix);
BUILTIN_FUNCTION(F_PartTypeColourRGB);
BUILTIN_FUNCTION(F_PartTypeColourHSV);
BUILTIN_FUNCTION(F_PartTypeColour1);
BUILTIN_FUNCTION(F_PartTypeColour2);
BUILTIN_FUNCTION(F_PartTypeColour3);
BUILTIN_FUNCTION(F_PartTypeAlpha1);
BUILTIN_FUNCTION(F_PartTypeAlpha2);
BUILTIN_FUNCTION(F_PartTypeAlpha3);
BUILTIN_FUNCTION(F_PartTypeBlend);
