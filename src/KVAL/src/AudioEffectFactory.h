// Makes a bus effect from its type number, its parameters and the output format.
#pragma once

#include "KVAL/src/DeviceFormat.h"
#include "KVAL/src/Effects/AudioEffect.h"

#include <cstdint>
#include <memory>

// Empty for a type of 12 or more.
std::shared_ptr<AudioEffect> CreateAudioEffect(uint32_t type, const double* parameters, uint32_t count,
                                               const DeviceFormat& format);
