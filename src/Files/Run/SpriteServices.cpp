// The runner core's table of sprite services.
#include "Files/Run/SpriteServices.h"

namespace {

SpriteServiceHooks g_spriteServices{};

}  // namespace

const SpriteServiceHooks& Run_GetSpriteServices()
{
    return g_spriteServices;
}

void Run_SetSpriteServices(const SpriteServiceHooks& hooks)
{
    g_spriteServices = hooks;
}
