// The game data's three distance-field text shaders as SHDR entries: byte code compiled at build time with its tables.
#pragma once

#include "Harness/DataFileWriter.h"

#include <vector>

// "__kv_sdf_shader", "__kv_sdf_effect_shader" and "__kv_sdf_blur_shader", in that order.
std::vector<DataFileShader> DistanceField_Shaders();
