// The light table: setters record the values and mark the light constants for upload.
#include "Files/Graphics_API/DirectX11/Lights.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// Keeps one table of ambient colour and lights. The directional, point and enable setters copy an
// entry, change the fields they own and pass the copy to GR_Light_Set, which stores it. Before
// each store the setters flush the vertex builder, so whatever that submits still goes out under
// the old lights, and afterwards they mark kGroupLights for upload.
LightTable g_Lights;
// The alpha byte of a light colour: lights are always opaque.
constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

LightTable& GR_Lights()
{
    return g_Lights;
}

void GR_Light_SetAmbient(uint32_t colour)
{
    VertexBuilder_Flush();
    g_Lights.ambient = (colour & ~kOpaque) | kOpaque;
    StateManager_DirtyGroups() |= kGroupLights;
}

void GR_Light_Set(int index, const LightEntry& light)
{
    if (index < 0 || index >= kLightCount) return;
    VertexBuilder_Flush();
    g_Lights.lights[index] = light;
    StateManager_DirtyGroups() |= kGroupLights;
}

void GR_Light_SetDirectional(int index, float dx, float dy, float dz, uint32_t colour)
{
    if (index < 0 || index >= kLightCount) return;
    // Starting from the stored entry keeps its enabled flag and its range.
    LightEntry light = g_Lights.lights[index];
    light.kind = kLightDirectional;
    light.x = dx;
    light.y = dy;
    light.z = dz;
    light.colour = (colour & ~kOpaque) | kOpaque;
    GR_Light_Set(index, light);
}

void GR_Light_SetPoint(int index, float x, float y, float z, float range, uint32_t colour)
{
    if (index < 0 || index >= kLightCount) return;
    // The light's on or off state carries over; defining a point light does not switch it on.
    LightEntry light = g_Lights.lights[index];
    light.kind = kLightPoint;
    light.x = x;
    light.y = y;
    light.z = z;
    light.range = range;
    light.colour = (colour & ~kOpaque) | kOpaque;
    GR_Light_Set(index, light);
}

void GR_Light_Enable(int index, bool enabled)
{
    if (index < 0 || index >= kLightCount) return;
    LightEntry light = g_Lights.lights[index];
    light.enabled = enabled;
    GR_Light_Set(index, light);
}
