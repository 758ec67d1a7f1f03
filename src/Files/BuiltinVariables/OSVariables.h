// The operating-system variables: os_type, os_device, os_version, os_browser and the browser sizes.
#pragma once

#include <cstdint>

// The value os_type reports: the Windows value.
constexpr int32_t OS_TYPE_WINDOWS = 0;

// Appends the six read-only variables to the global block.
void Variable_RegisterOSVariables();
