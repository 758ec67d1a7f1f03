// The operating-system variables: os_type, os_device, os_version, os_browser and the browser sizes.
#pragma once

#include <cstdint>

// The value os_type reports: the Windows value.
constexpr int32_t OS_TYPE_WINDOWS = 0;

// Appends the six read-only variables to the global block.
void Variable_RegisterOSVariables();
// Major x 65536 + minor of the running Windows (0 when it cannot be asked).
int32_t Variable_GetOSVersion();
