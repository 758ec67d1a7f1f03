// The current drawing depth, and the depth an object draws at.
#include "Files/Graphics/DrawDepth.h"

#include <algorithm>

#include "Files/Code/Script.h"

float g_DrawDepth = 0.0f;

float Depth_Clamp(float depth)
{
    return std::clamp(depth, -DEPTH_LIMIT, DEPTH_LIMIT);
}

void GR_SetDrawDepth(float depth)
{
    g_DrawDepth = Depth_Clamp(depth);
}

float GetCurrentDepth(KVObjectBase* object)
{
    if (object != nullptr && object->kind == OBJECT_KIND_INSTANCE) {
        return static_cast<CInstance*>(object)->depth;
    }
    return GR_GetDrawDepth();
}
