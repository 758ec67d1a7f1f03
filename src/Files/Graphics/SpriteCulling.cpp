// The sprite-culling switch.
#include "Files/Graphics/SpriteCulling.h"

// Any non-zero value switches culling off.
constexpr uint8_t kCullingOff = 1;

uint8_t g_SpriteCulling = 0;

void GR_SpriteCulling_SetOn(bool on)
{
    g_SpriteCulling = on ? 0 : kCullingOff;
}
