// The sprite, surface and text drawing built-ins and the text measuring built-ins of the graphics family.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_DrawSprite);
BUILTIN_FUNCTION(F_DrawSpriteExt);
BUILTIN_FUNCTION(F_DrawSpritePos);
BUILTIN_FUNCTION(F_DrawSpriteStretched);
BUILTIN_FUNCTION(F_DrawSpriteStretchedExt);
BUILTIN_FUNCTION(F_DrawSpritePart);
BUILTIN_FUNCTION(F_DrawSpritePartExt);
BUILTIN_FUNCTION(F_DrawSpriteGeneral);
BUILTIN_FUNCTION(F_DrawSpriteTiled);
BUILTIN_FUNCTION(F_DrawSpriteTiledExt);

BUILTIN_FUNCTION(F_DrawSurface);
BUILTIN_FUNCTION(F_DrawSurfaceExt);
BUILTIN_FUNCTION(F_DrawSurfaceStretched);
BUILTIN_FUNCTION(F_DrawSurfaceStretchedExt);
BUILTIN_FUNCTION(F_DrawSurfacePart);
BUILTIN_FUNCTION(F_DrawSurfacePartExt);
BUILTIN_FUNCTION(F_DrawSurfaceGeneral);
BUILTIN_FUNCTION(F_DrawSurfaceTiled);
BUILTIN_FUNCTION(F_DrawSurfaceTiledExt);

BUILTIN_FUNCTION(F_DrawText);
BUILTIN_FUNCTION(F_DrawTextExt);
BUILTIN_FUNCTION(F_DrawTextColour);
BUILTIN_FUNCTION(F_DrawTextExtColour);
BUILTIN_FUNCTION(F_DrawTextTransformed);
BUILTIN_FUNCTION(F_DrawTextExtTransformed);
BUILTIN_FUNCTION(F_DrawTextTransformedColour);
BUILTIN_FUNCTION(F_DrawTextExtTransformedColour);
BUILTIN_FUNCTION(F_StringWidth);
BUILTIN_FUNCTION(F_StringHeight);
BUILTIN_FUNCTION(F_StringWidthExt);
BUILTIN_FUNCTION(F_StringHeightExt);

// The type tag of surface references (the surface built-ins read and make them).
constexpr uint32_t kSurfaceRefTag = 0x8000004;
