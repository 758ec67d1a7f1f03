// The drawing layer's clears over GR_D3D_Clear.
#include "Files/Graphics/DrawClear.h"

#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

// Flushes the vertex batch before each clear, so geometry drawn earlier reaches the target first,
// then passes GR_D3D_Clear a mask of the parts to clear.
void GR_Draw_Clear(uint32_t colour)
{
    VertexBuilder_Flush();
    GR_D3D_Clear(colour, 1.0f, 0, kClearAll);
}

void GR_Draw_ClearAlpha(uint32_t colour, double alpha)
{
    VertexBuilder_Flush();
    // The alpha is ORed in, so the colour's top byte should be zero on entry.
    GR_D3D_Clear(colour | (GR_AlphaToByte(alpha) << 24), 1.0f, 0, kClearAll);
}

void GR_Draw_ClearDepth(float depth)
{
    VertexBuilder_Flush();
    GR_D3D_Clear(0, depth, 0, kClearDepth);
}

void GR_Draw_ClearStencil(uint32_t stencil)
{
    VertexBuilder_Flush();
    GR_D3D_Clear(0, 0.0f, stencil, kClearStencil);
}

void GR_Draw_ClearExt(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                      uint32_t stencil)
{
    VertexBuilder_Flush();
    // Values for unselected parts are still passed, but their mask bits stay off.
    const uint32_t mask = (clearColour ? kClearColour : 0) | (clearDepth ? kClearDepth : 0) | (clearStencil ? kClearStencil : 0);
    GR_D3D_Clear(colour, depth, stencil, mask);
}
