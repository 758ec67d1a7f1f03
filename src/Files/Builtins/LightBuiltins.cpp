// The light built-ins: each change goes to the table every shader receives and to the renderer's own record.
#include "Files/Builtins/LightBuiltins.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Lights.h"
#include "Files/Graphics_API/DirectX11/ScriptLights.h"

#include <cmath>

namespace {

// Lights are opaque whatever alpha byte the script gave.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr float kByteScale = 255.0f;
// draw_light_get's array: enabled, type, four vector values, colour.
constexpr int32_t kLightValues = 7;

bool CountIs(int argc, int expected, const char* name)
{
    if (argc == expected) return true;
    VM_Error("%s() - wrong number of arguments - expected %d got %d", name, expected, argc);
    return false;
}

// The light index of the first argument; false after the error when it is outside 0..7.
bool LightIndex(RValue* args, int32_t* index)
{
    *index = KVGetInt32(args, 0);
    if (static_cast<uint32_t>(*index) < static_cast<uint32_t>(kScriptLightCount)) return true;
    VM_ErrorText("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

// The stored colour floats packed back as 0xAABBGGRR, each channel truncated.
double PackedColour(const float colour[4])
{
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) packed |= (static_cast<uint32_t>(colour[i] * kByteScale) & 0xFF) << (8 * i);
    return packed;
}

}  // namespace

BUILTIN_FUNCTION(F_DrawLightDefineDirection)
{
    int32_t i = 0;
    if (!CountIs(argc, 5, "draw_light_define_direction") || !LightIndex(args, &i)) return;
    const float dx = KVGetFloat(args, 1);
    const float dy = KVGetFloat(args, 2);
    const float dz = KVGetFloat(args, 3);
    const uint32_t colour = static_cast<uint32_t>(KVGetInt32(args, 4)) | kOpaque;
    // A zero vector gives non-finite components; nothing reports it.
    const float scale = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    ScriptLights_DefineDirection(i, dx * scale, dy * scale, dz * scale, colour);
    GR_Light_SetDirectional(i, dx * scale, dy * scale, dz * scale, colour);
}

BUILTIN_FUNCTION(F_DrawLightDefinePoint)
{
    int32_t i = 0;
    if (!CountIs(argc, 6, "draw_light_define_point") || !LightIndex(args, &i)) return;
    const float x = KVGetFloat(args, 1);
    const float y = KVGetFloat(args, 2);
    const float z = KVGetFloat(args, 3);
    const float range = KVGetFloat(args, 4);
    const uint32_t colour = static_cast<uint32_t>(KVGetInt32(args, 5)) | kOpaque;
    ScriptLights_DefinePoint(i, x, y, z, range, colour);
    GR_Light_SetPoint(i, x, y, z, range, colour);
}

BUILTIN_FUNCTION(F_DrawLightEnable)
{
    int32_t i = 0;
    if (!CountIs(argc, 2, "draw_light_enable") || !LightIndex(args, &i)) return;
    const bool on = KVGetBool(args, 1);
    ScriptLights_Enable(i, on);
    GR_Light_Enable(i, on);
}

BUILTIN_FUNCTION(F_DrawLightGet)
{
    if (argc != 1) {
        VM_ErrorText("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t i = KVGetInt32(args, 0);
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(kScriptLightCount)) {
        VM_ErrorText("draw_light_get() - light index out of range");
        return;
    }
    const ScriptLight& light = ScriptLights_Get().lights[i];
    double values[kLightValues] = {light.enabled, static_cast<double>(light.type)};
    if (light.type != 0) {
        for (int k = 0; k < 4; ++k) values[2 + k] = light.posRange[k];
    } else {
        // The table holds the direction towards the light; scripts get back the one they gave.
        for (int k = 0; k < 3; ++k) values[2 + k] = -light.direction[k];
        values[5] = 1;
    }
    values[6] = PackedColour(light.colour);
    Script_ReturnRealArray(result, values, kLightValues);
}

BUILTIN_FUNCTION(F_DrawLightDefineAmbient)
{
    if (!CountIs(argc, 1, "draw_light_define_ambient")) return;
    // Stored as given: an alpha byte of 0 stays 0.
    const uint32_t colour = static_cast<uint32_t>(KVGetInt32(args, 0));
    ScriptLights_SetAmbient(colour);
    GR_Light_SetAmbient(colour);
}

BUILTIN_FUNCTION(F_DrawLightGetAmbient)
{
    Script_ReturnReal(result, ScriptLights_Get().ambient);
}

BUILTIN_FUNCTION(F_DrawSetLighting)
{
    if (!CountIs(argc, 1, "draw_set_lighting")) return;
    const bool on = KVGetBool(args, 0);
    ScriptLights_SetLighting(on);
    GR_SetLightingEnable(on);
}

BUILTIN_FUNCTION(F_DrawGetLighting)
{
    Script_ReturnReal(result, ScriptLights_Get().lighting ? 1 : 0);
}
