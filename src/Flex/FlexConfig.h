// FlexConfig: the settings shared by the nodes of a tree (the rounding grid).
#pragma once

#include "Flex/Flex.h"

struct YGConfig {
    // Points per rounding step: edges round to multiples of 1 / pointScaleFactor; 0 turns rounding off.
    float pointScaleFactor = 1.0f;
};

// The configuration of nodes created without one.
YGConfig* FlexConfig_Default();
