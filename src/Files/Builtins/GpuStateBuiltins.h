// The GPU-state built-ins: render states, texture stages, sprite culling, depth, scissor, the state stack and map, and the flushes.
#pragma once

#include "Files/Code/Script.h"

// Render states, sprite culling and the drawing depth (GpuStateBuiltins.cpp).
BUILTIN_FUNCTION(F_GpuGetBlendEnable);
BUILTIN_FUNCTION(F_GpuGetZTestEnable);
BUILTIN_FUNCTION(F_GpuGetZFunc);
BUILTIN_FUNCTION(F_GpuGetZWriteEnable);
// Returns an array of four: enable, colour, start and end.
BUILTIN_FUNCTION(F_GpuGetFog);
BUILTIN_FUNCTION(F_GpuGetCullMode);
// Returns -1 when the current factors match none of the modes 0 to 3.
BUILTIN_FUNCTION(F_GpuGetBlendMode);
BUILTIN_FUNCTION(F_GpuGetBlendModeExt);
BUILTIN_FUNCTION(F_GpuGetBlendModeExtSepAlpha);
BUILTIN_FUNCTION(F_GpuGetBlendModeSrc);
BUILTIN_FUNCTION(F_GpuGetBlendModeDest);
BUILTIN_FUNCTION(F_GpuGetBlendModeSrcAlpha);
BUILTIN_FUNCTION(F_GpuGetBlendModeDestAlpha);
BUILTIN_FUNCTION(F_GpuGetBlendEquation);
BUILTIN_FUNCTION(F_GpuGetBlendEquationSepAlpha);
// Returns an array of four flags in the order red, green, blue, alpha.
BUILTIN_FUNCTION(F_GpuGetColourWriteEnable);
BUILTIN_FUNCTION(F_GpuGetAlphaTestEnable);
BUILTIN_FUNCTION(F_GpuGetAlphaTestRef);
BUILTIN_FUNCTION(F_GpuGetStencilEnable);
BUILTIN_FUNCTION(F_GpuGetStencilFunc);
BUILTIN_FUNCTION(F_GpuGetStencilRef);
BUILTIN_FUNCTION(F_GpuGetStencilReadMask);
BUILTIN_FUNCTION(F_GpuGetStencilWriteMask);
BUILTIN_FUNCTION(F_GpuGetStencilFail);
BUILTIN_FUNCTION(F_GpuGetStencilDepthFail);
BUILTIN_FUNCTION(F_GpuGetStencilPass);
BUILTIN_FUNCTION(F_GpuGetSpriteCull);
BUILTIN_FUNCTION(F_GpuGetDepth);
BUILTIN_FUNCTION(F_GpuSetBlendEnable);
BUILTIN_FUNCTION(F_GpuSetZTestEnable);
BUILTIN_FUNCTION(F_GpuSetZFunc);
BUILTIN_FUNCTION(F_GpuSetZWriteEnable);
// An enable value of 0 stores only that, so the earlier colour and distances stay.
BUILTIN_FUNCTION(F_GpuSetFog);
BUILTIN_FUNCTION(F_GpuSetCullMode);
BUILTIN_FUNCTION(F_GpuSetBlendMode);
// Takes two arguments or one array of at least two, and uses the pair for colour and alpha alike.
BUILTIN_FUNCTION(F_GpuSetBlendModeExt);
BUILTIN_FUNCTION(F_GpuSetBlendModeExtSepAlpha);
BUILTIN_FUNCTION(F_GpuSetBlendEquation);
BUILTIN_FUNCTION(F_GpuSetBlendEquationSepAlpha);
BUILTIN_FUNCTION(F_GpuSetColourWriteEnable);
BUILTIN_FUNCTION(F_GpuSetAlphaTestEnable);
BUILTIN_FUNCTION(F_GpuSetAlphaTestRef);
BUILTIN_FUNCTION(F_GpuSetStencilEnable);
// Accepts the codes 1..8 only, as do the setters for stencil fail, depth fail and pass.
BUILTIN_FUNCTION(F_GpuSetStencilFunc);
BUILTIN_FUNCTION(F_GpuSetStencilRef);
BUILTIN_FUNCTION(F_GpuSetStencilReadMask);
BUILTIN_FUNCTION(F_GpuSetStencilWriteMask);
BUILTIN_FUNCTION(F_GpuSetStencilFail);
BUILTIN_FUNCTION(F_GpuSetStencilDepthFail);
BUILTIN_FUNCTION(F_GpuSetStencilPass);
BUILTIN_FUNCTION(F_GpuSetSpriteCull);
BUILTIN_FUNCTION(F_GpuSetDepth);

// Texture stages (GpuSamplerBuiltins.cpp).
BUILTIN_FUNCTION(F_GpuGetTexFilter);
BUILTIN_FUNCTION(F_GpuGetTexFilterExt);
BUILTIN_FUNCTION(F_GpuGetTexRepeat);
BUILTIN_FUNCTION(F_GpuGetTexRepeatExt);
BUILTIN_FUNCTION(F_GpuGetTexMipFilter);
BUILTIN_FUNCTION(F_GpuGetTexMipFilterExt);
BUILTIN_FUNCTION(F_GpuGetTexMipBias);
BUILTIN_FUNCTION(F_GpuGetTexMipBiasExt);
BUILTIN_FUNCTION(F_GpuGetTexMinMip);
BUILTIN_FUNCTION(F_GpuGetTexMinMipExt);
BUILTIN_FUNCTION(F_GpuGetTexMaxMip);
BUILTIN_FUNCTION(F_GpuGetTexMaxMipExt);
BUILTIN_FUNCTION(F_GpuGetTexMaxAniso);
BUILTIN_FUNCTION(F_GpuGetTexMaxAnisoExt);
BUILTIN_FUNCTION(F_GpuGetTexMipEnable);
BUILTIN_FUNCTION(F_GpuGetTexMipEnableExt);
BUILTIN_FUNCTION(F_GpuSetTexFilter);
BUILTIN_FUNCTION(F_GpuSetTexFilterExt);
BUILTIN_FUNCTION(F_GpuSetTexRepeat);
BUILTIN_FUNCTION(F_GpuSetTexRepeatExt);
BUILTIN_FUNCTION(F_GpuSetTexMipFilter);
BUILTIN_FUNCTION(F_GpuSetTexMipFilterExt);
BUILTIN_FUNCTION(F_GpuSetTexMipBias);
BUILTIN_FUNCTION(F_GpuSetTexMipBiasExt);
BUILTIN_FUNCTION(F_GpuSetTexMinMip);
BUILTIN_FUNCTION(F_GpuSetTexMinMipExt);
BUILTIN_FUNCTION(F_GpuSetTexMaxMip);
BUILTIN_FUNCTION(F_GpuSetTexMaxMipExt);
BUILTIN_FUNCTION(F_GpuSetTexMaxAniso);
BUILTIN_FUNCTION(F_GpuSetTexMaxAnisoExt);
BUILTIN_FUNCTION(F_GpuSetTexMipEnable);
BUILTIN_FUNCTION(F_GpuSetTexMipEnableExt);

// Scissor, the state stack, the state map and the flushes (GpuStateMapBuiltins.cpp).
BUILTIN_FUNCTION(F_GpuGetScissor);
// Takes a struct with x, y, w and h, or four numbers. The vertex batch is flushed first, even when
// the arguments then turn out to be unusable and the scissor stays as it was.
BUILTIN_FUNCTION(F_GpuSetScissor);
// Creates a new ds_map on each call and returns its index; the built-in keeps no hold on it, so
// the script has to destroy it.
BUILTIN_FUNCTION(F_GpuGetState);
// Applies just the entries the map holds: states without a key keep their values, and unknown keys
// are skipped. A partial map is therefore a valid way to change a few states.
BUILTIN_FUNCTION(F_GpuSetState);
BUILTIN_FUNCTION(F_GpuPushState);
// Meant to follow a matching F_GpuPushState; neither of the two looks at its arguments or sets a
// result.
BUILTIN_FUNCTION(F_GpuPopState);
BUILTIN_FUNCTION(F_DrawFlush);
// Flushes the vertex batch before the textures, so that pending vertices are handled while their
// textures are still there.
BUILTIN_FUNCTION(F_DrawTextureFlush);
