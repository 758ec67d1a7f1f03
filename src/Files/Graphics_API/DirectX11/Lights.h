// The light table the built-in lit shader reads: an ambient colour and eight lights.
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;
constexpr int32_t kLightDirectional = 0;
constexpr int32_t kLightPoint = 1;

struct LightEntry {
    bool enabled;
    int32_t kind;
    float x, y, z;  // direction (directional) or position (point)
    float range;    // point lights
    uint32_t colour;  // 0xAABBGGRR
};

struct LightTable {
    uint32_t ambient = 0;  // 0xAABBGGRR
    LightEntry lights[kLightCount] = {};
};

// The one table; its setters mark the light constants dirty.
LightTable& GR_Lights();
void GR_Light_SetAmbient(uint32_t colour);
void GR_Light_Set(int index, const LightEntry& light);
// The light built-ins' setters (indexes outside 0..7 are ignored; colours take alpha 1): a directional
// light's direction, a point light's position and range, and whether a light is on.
void GR_Light_SetDirectional(int index, float dx, float dy, float dz, uint32_t colour);
void GR_Light_SetPoint(int index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int index, bool enabled);
