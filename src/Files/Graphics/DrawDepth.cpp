// The current drawing depth.
#include "Files/Graphics/DrawDepth.h"

#include <algorithm>

float g_DrawDepth = 0.0f;

float Depth_Clamp(float depth)
{
    return std::clamp(depth, -DEPTH_LIMIT, DEPTH_LIMIT);
}

void GR_SetDrawDepth(float depth)
{
    g_DrawDepth = Depth_Clamp(depth);
}
