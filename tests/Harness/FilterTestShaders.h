// Test filter shaders for layer effects: an inverter, a tint by a float4 parameter, one writing the time and surface size, one sampling a sampler parameter and one showing the premultiplied-alpha switch.
#pragma once

#include "Harness/ShaderBlobWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The shared vertex stage (position through, colour and texture coordinate passed on) and a pixel entry's stage.
TestShaderBlob FilterTest_VertexBlob();
TestShaderBlob FilterTest_PixelBlob(const char* entry);

// Loads the filters as the game's SHDR chunk, each pair naming a shader and its pixel entry ("invert",
// "tint", "timed", "pattern", "premul"); the image the shader names point into comes back (keep it
// while the shaders live). The test fails when one does not compile.
std::vector<uint8_t> FilterTest_LoadShaders(const std::vector<std::pair<std::string, std::string>>& shaders);
