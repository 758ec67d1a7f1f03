// The drawing layer's clears: each flushes the batch and clears the current target.
#pragma once

#include <cstdint>

void GR_Draw_Clear(uint32_t colour);
// The colour with GR_AlphaToByte(alpha) as its alpha byte.
void GR_Draw_ClearAlpha(uint32_t colour, double alpha);
void GR_Draw_ClearDepth(float depth);
void GR_Draw_ClearStencil(uint32_t stencil);
void GR_Draw_ClearExt(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                      uint32_t stencil);
