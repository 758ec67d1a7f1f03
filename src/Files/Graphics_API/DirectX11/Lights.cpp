// The light table: setters record the values and mark the light constants for upload.
#include "Files/Graphics_API/DirectX11/Lights.h"

#include "Files/Graphics/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {
LightTable g_Lights;
}

LightTable& GR_Lights()
{
    return g_Lights;
}

void GR_Light_SetAmbient(uint32_t colour)
{
    VertexBuilder_Flush();
    g_Lights.ambient = colour;
    StateManager_DirtyGroups() |= kGroupLights;
}

void GR_Light_Set(int index, const LightEntry& light)
{
    if (index < 0 || index >= kLightCount) return;
    VertexBuilder_Flush();
    g_Lights.lights[index] = light;
    StateManager_DirtyGroups() |= kGroupLights;
}
