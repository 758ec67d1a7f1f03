// The physics family of built-ins: the world, fixtures, bodies, joints and physics particles.
#include "Files/Builtins/PhysicsFamily.h"

void Function_Physics_Register()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
