// The physics family's particle rows: physics particles and particle groups, their flags, queries, export and drawing.
#pragma once

#include "Files/Builtins/PhysicsBuiltinSupport.h"

// Not built yet: each row's function shares F_PhysicsNotBuiltYet until its body is written here.
inline constexpr BuiltinFunction F_PhysicsParticleCreate = &F_PhysicsNotBuiltYet;
// Holds the same address as the constant above, as do the rows below, so comparing these pointers
// can't tell one row from another. Code that needs to know which row it is has to use the
// registered name.
inline constexpr BuiltinFunction F_PhysicsParticleDelete = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleDeleteRegionCircle = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleDeleteRegionBox = &F_PhysicsNotBuiltYet;
// The inline keyword lets many source files include this header and still share one definition of
// each constant.
inline constexpr BuiltinFunction F_PhysicsParticleDeleteRegionPoly = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetFlags = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetCategoryFlags = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleDraw = &F_PhysicsNotBuiltYet;
// Being constexpr, these constants can be used in a table that is filled in at compile time, with
// no start-up order to worry about.
inline constexpr BuiltinFunction F_PhysicsParticleDrawExt = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleCount = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetData = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetDataParticle = &F_PhysicsNotBuiltYet;
// The names from here to the end row form one sequence: begin, one shape, points if the shape is a
// polygon, then end.
inline constexpr BuiltinFunction F_PhysicsParticleGroupBegin = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupCircle = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupBox = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupPolygon = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupAddPoint = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupEnd = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupJoin = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupDelete = &F_PhysicsNotBuiltYet;
// From here on, rows that concern one group take its id as their first argument.
inline constexpr BuiltinFunction F_PhysicsParticleGroupCount = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetData = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetMass = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetInertia = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetCentreX = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetCentreY = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetVelX = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetVelY = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetAngVel = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetX = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetY = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGroupGetAngle = &F_PhysicsNotBuiltYet;
// The setter's name puts Set before Group, unlike the other group rows, so a search for the
// ParticleGroup prefix misses it and its getter below.
inline constexpr BuiltinFunction F_PhysicsParticleSetGroupFlags = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetGroupFlags = &F_PhysicsNotBuiltYet;
// The rows from here down concern the whole particle system, so the getters take no arguments and
// the setters take just the new value.
inline constexpr BuiltinFunction F_PhysicsParticleGetMaxCount = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetRadius = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetDensity = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetDamping = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleGetGravityScale = &F_PhysicsNotBuiltYet;
// Each setter from here on has a getter of the same ending above, in the same order.
inline constexpr BuiltinFunction F_PhysicsParticleSetMaxCount = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetRadius = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetDensity = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetDamping = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsParticleSetGravityScale = &F_PhysicsNotBuiltYet;
