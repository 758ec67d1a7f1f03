// The light built-ins' table, kept apart from the renderer's record so that it survives device resets.
#include "Files/Graphics_API/DirectX11/ScriptLights.h"

#include "Files/Support/Support_Assert.h"

namespace {

// Stores what the light built-ins define, in the form shaders take it: float colours, negated
// directions and a numeric on switch. Every access to a light goes through Entry, which asserts
// the index, so callers must check the range first. Defining a light overwrites its type, vectors
// and colour but leaves enabled alone, so definition and switching on may come in either order.
constexpr float kByteScale = 255.0f;

ScriptLightTable g_ScriptLights;

ScriptLight& Entry(int index)
{
    SUPPORT_ASSERT(index >= 0 && index < kScriptLightCount);
    return g_ScriptLights.lights[index];
}

// Light colours are opaque whatever alpha byte the script gave.
void StoreColour(ScriptLight& light, uint32_t colour)
{
    // Red is the lowest byte: 0xFF0080FF gives 1, 0.502 and 0.
    for (int i = 0; i < 3; ++i) light.colour[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / kByteScale;
    light.colour[3] = 1.0f;
}

}  // namespace

const ScriptLightTable& ScriptLights_Get()
{
    return g_ScriptLights;
}

void ScriptLights_DefineDirection(int index, float ux, float uy, float uz, uint32_t colour)
{
    ScriptLight& light = Entry(index);
    light.type = 0;
    // Negated so that the stored vector points towards the light.
    light.direction[0] = -ux;
    light.direction[1] = -uy;
    light.direction[2] = -uz;
    light.direction[3] = 1.0f;
    for (float& v : light.posRange) v = 0.0f;
    StoreColour(light, colour);
}

void ScriptLights_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour)
{
    ScriptLight& light = Entry(index);
    light.type = 1;
    // Cleared so that nothing remains from an earlier directional definition.
    for (float& v : light.direction) v = 0.0f;
    light.posRange[0] = x;
    light.posRange[1] = y;
    light.posRange[2] = z;
    light.posRange[3] = range;
    StoreColour(light, colour);
}

void ScriptLights_Enable(int index, bool on)
{
    Entry(index).enabled = on ? 1.0f : 0.0f;
}

void ScriptLights_SetAmbient(uint32_t colour)
{
    // Kept exactly as given, alpha included.
    g_ScriptLights.ambient = colour;
}

void ScriptLights_SetLighting(bool on)
{
    g_ScriptLights.lighting = on;
}

void ScriptLights_ResetForTest()
{
    g_ScriptLights = ScriptLightTable();
}
