// The current drawing depth of the drawing layer and the depth limits.
#pragma once

class KVObjectBase;

// Depths are limited to this range (the drawing projection's near and far planes lie beyond it).
constexpr float DEPTH_LIMIT = 16000.0f;

// The depth limited to -16000 ... 16000.
float Depth_Clamp(float depth);
// Stores the clamped depth as the current drawing depth.
void GR_SetDrawDepth(float depth);
// Read for every vertex written: inline.
extern float g_DrawDepth;
inline float GR_GetDrawDepth()
{
    return g_DrawDepth;
}
// The depth of an instance; the current drawing depth for any other object or none.
float GetCurrentDepth(KVObjectBase* object);
