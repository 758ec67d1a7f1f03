// The drawing switches scripts set for the vector-sprite and skeleton drawing.
#include "Files/Graphics/DrawSwitches.h"

namespace {

DrawSwitches g_Switches;

}  // namespace

DrawSwitches& GR_Draw_Switches()
{
    return g_Switches;
}

void GR_Draw_ResetSwitches()
{
    g_Switches = DrawSwitches{};
}
