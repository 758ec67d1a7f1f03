// EffectInfo: the definition of one filter or script effect (typed parameters with defaults and limits) and its parsing from an info text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Definition kinds.
constexpr int32_t EFFECT_KIND_UNKNOWN = 0;
constexpr int32_t EFFECT_KIND_FILTER = 1;  // a shader
constexpr int32_t EFFECT_KIND_SCRIPT = 2;  // a constructor script

// Parameter types.
constexpr int32_t EFFECT_PARAM_UNKNOWN = 0;
constexpr int32_t EFFECT_PARAM_FLOAT = 1;
constexpr int32_t EFFECT_PARAM_INT = 2;
constexpr int32_t EFFECT_PARAM_BOOL = 3;
constexpr int32_t EFFECT_PARAM_SAMPLER = 4;

// Values per parameter are bounded before anything is allocated: a shader constant buffer holds 4096
// registers of four components, so no uniform takes more.
constexpr int64_t EFFECT_PARAM_MAX_VALUES = 4096 * 4;

// Stored values of one parameter (defaults, min or max): the vector of its type holds count values.
struct EffectParamValues {
    bool present = false;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<uint8_t> bools;
    std::vector<std::string> texts;  // sampler defaults: sprite names
};

struct EffectParamInfo {
    std::string name;
    std::string displayName;
    float period = 0.0f;  // time-modulation period in seconds; 0 none
    int32_t type = EFFECT_PARAM_UNKNOWN;
    int32_t elements = 0;
    int32_t arraySize = 0;  // 0: a single value
    EffectParamValues defaults;
    EffectParamValues min;
    EffectParamValues max;
    bool repeat = false;  // sampler: wrap addressing
    bool filter = false;  // sampler: linear filtering

    // (array size, or 1 when it is 0) x elements.
    int32_t Count() const { return (arraySize == 0 ? 1 : arraySize) * elements; }
};

struct EffectInfo {
    std::string name;
    std::string displayName;
    std::string program;  // shader name (filters) or constructor script name (script effects)
    int32_t kind = EFFECT_KIND_UNKNOWN;
    std::vector<EffectParamInfo> params;
};

// Fills a zeroed info from its JSON text. A text that does not parse raises "JSON parse error" as a
// script error, or, with a loaderName (the data file's loading, where a script error would end the
// run), writes that error with the name to the error console; either way the info stays empty. A
// value that is not an object leaves it empty silently.
void FilterInfo_Parse(EffectInfo* info, const char* text, const char* loaderName);
