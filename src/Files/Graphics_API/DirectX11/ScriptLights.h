// The light built-ins' table: eight lights, the ambient colour and the lighting switch, as every shader receives them.
#pragma once

#include <cstdint>

constexpr int kScriptLightCount = 8;
// The ambient colour before any is defined: opaque black.
constexpr uint32_t kScriptLightStartAmbient = 0xFF000000u;

struct ScriptLight {
    float enabled;         // 1.0 or 0.0
    int32_t type;          // 0 directional, 1 point
    float direction[4];    // directional: towards the light (the negated unit direction) and 1; point: 0
    float posRange[4];     // point: x, y, z and range; directional: 0
    float colour[4];       // red, green, blue bytes / 255 and alpha 1
};

struct ScriptLightTable {
    ScriptLight lights[kScriptLightCount] = {};
    uint32_t ambient = kScriptLightStartAmbient;  // 0xAABBGGRR as given
    bool lighting = false;
};

const ScriptLightTable& ScriptLights_Get();
// The setters take an index 0..7 (checked by their callers) and store what the built-ins define.
void ScriptLights_DefineDirection(int index, float ux, float uy, float uz, uint32_t colour);
void ScriptLights_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void ScriptLights_Enable(int index, bool on);
void ScriptLights_SetAmbient(uint32_t colour);
void ScriptLights_SetLighting(bool on);
// Back to the start values (tests).
void ScriptLights_ResetForTest();
