// The physics family's fixture rows: fixture templates, their settings and shapes, binding them to instances and deleting them.
#pragma once

#include "Files/Code/Script.h"

// A fixture is first built up as a template and then bound to instances. Creation returns an id,
// which the other functions take as argument 0 to adjust settings, choose a shape or add points.
// Binding applies the template to the target's instances and needs a physics world in the current
// room, as do shapes given in pixels.
BUILTIN_FUNCTION(F_PhysicsFixtureCreate);
BUILTIN_FUNCTION(F_PhysicsFixtureSetKinematic);
BUILTIN_FUNCTION(F_PhysicsFixtureSetAwake);
BUILTIN_FUNCTION(F_PhysicsFixtureSetDensity);
BUILTIN_FUNCTION(F_PhysicsFixtureSetRestitution);
BUILTIN_FUNCTION(F_PhysicsFixtureSetFriction);
BUILTIN_FUNCTION(F_PhysicsFixtureSetCollisionGroup);
BUILTIN_FUNCTION(F_PhysicsFixtureSetSensor);
BUILTIN_FUNCTION(F_PhysicsFixtureSetLinearDamping);
BUILTIN_FUNCTION(F_PhysicsFixtureSetAngularDamping);
BUILTIN_FUNCTION(F_PhysicsFixtureSetCircleShape);
BUILTIN_FUNCTION(F_PhysicsFixtureSetBoxShape);
BUILTIN_FUNCTION(F_PhysicsFixtureSetEdgeShape);
BUILTIN_FUNCTION(F_PhysicsFixtureSetPolygonShape);
BUILTIN_FUNCTION(F_PhysicsFixtureSetChainShape);
BUILTIN_FUNCTION(F_PhysicsFixtureAddPoint);
BUILTIN_FUNCTION(F_PhysicsFixtureBind);
BUILTIN_FUNCTION(F_PhysicsFixtureBindExt);
BUILTIN_FUNCTION(F_PhysicsFixtureDelete);
