// What follows the output device's format: told the new format whenever the device changes.
#pragma once

#include "KVAL/src/DeviceFormat.h"

class DeviceDependent {
public:
    virtual void SetDeviceFormat(const DeviceFormat& format) = 0;
    virtual ~DeviceDependent() = default;
};
