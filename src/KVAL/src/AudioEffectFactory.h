// Makes a bus effect from its type number, its parameters and the output format.
#pragma once

#include "KVAL/src/DeviceFormat.h"
#include "KVAL/src/Effects/AudioEffect.h"

#include <cstdint>
#include <memory>

// How many values (bypass first) an effect of the type is made from; 0 for a type of 12 or more.
uint32_t AudioEffect_ParameterCount(uint32_t type);
// Empty for a type of 12 or more.
std::shared_ptr<AudioEffect> CreateAudioEffect(uint32_t type, const double* parameters, uint32_t count,
                                               const DeviceFormat& format);
