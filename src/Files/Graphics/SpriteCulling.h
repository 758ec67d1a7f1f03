// The sprite-culling switch: whether sprite drawing skips sprites outside the view area.
#pragma once

#include <cstdint>

// A byte: 0 means culling is on (the start value); surface targets save and restore it.
extern uint8_t g_SpriteCulling;

inline bool GR_SpriteCulling_IsOn()
{
    return g_SpriteCulling == 0;
}
void GR_SpriteCulling_SetOn(bool on);
