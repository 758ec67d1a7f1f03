// FlexConfig: creating and freeing configurations and their rounding scale.
#include "Flex/FlexConfig.h"

#include "Flex/FlexLayout.h"

#include "Platform/MemoryManager.h"

#include <cmath>
#include <new>

YGConfig* FlexConfig_Default()
{
    static YGConfig config;
    return &config;
}

YGConfigRef YGConfigNew(void)
{
    void* memory = MEMORY_ALLOC(sizeof(YGConfig));
    return memory != nullptr ? new (memory) YGConfig() : nullptr;
}

// The nodes of a running layout still read their configuration: freeing it then fails.
void YGConfigFree(YGConfigRef config)
{
    if (config == nullptr || config == FlexConfig_Default() || FlexLayout_IsRunning()) {
        return;
    }
    config->~YGConfig();
    MEMORY_FREE(config);
}

void YGConfigSetPointScaleFactor(YGConfigRef config, float pixelsInPoint)
{
    if (config == nullptr) {
        return;
    }
    // A scale that is not positive and finite would divide by zero or spread NaN through every edge.
    config->pointScaleFactor = (std::isfinite(pixelsInPoint) && pixelsInPoint > 0.0f) ? pixelsInPoint : 0.0f;
}

float YGConfigGetPointScaleFactor(YGConfigRef config)
{
    return config != nullptr ? config->pointScaleFactor : 0.0f;
}
