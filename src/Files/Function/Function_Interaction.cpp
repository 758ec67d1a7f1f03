// The interaction family of built-ins: message and question dialogs, keyboard and mouse.
#include "Files/Function/Function_Interaction.h"

void Function_Interaction_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
