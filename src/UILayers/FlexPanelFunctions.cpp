// The flex-panel family of built-ins: flex-box layout nodes for scripts.
#include "UILayers/FlexPanelFunctions.h"

void Function_FlexPanel_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
