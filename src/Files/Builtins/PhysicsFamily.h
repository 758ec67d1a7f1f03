// The physics family of built-ins: the world, fixtures, bodies, joints and physics particles.
#pragma once

// Registers the physics family ("physics_world_create", ...).
void Function_Physics_Register();
