// The output format handed to the bus graph and its effects.
#pragma once

#include <cstdint>

struct DeviceFormat {
    uint32_t SampleRate = 0;
    uint32_t Channels = 0;

    bool operator==(const DeviceFormat&) const = default;
};
