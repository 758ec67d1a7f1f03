// The physics family's joint rows: creating the nine joint kinds between instances' bodies, motors, joint values and deletion.
#pragma once

#include "Files/Builtins/PhysicsBuiltinSupport.h"

// Not built yet: each row's function shares F_PhysicsNotBuiltYet until its body is written here.
inline constexpr BuiltinFunction F_PhysicsJointDistanceCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointRopeCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointRevoluteCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointPrismaticCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointPulleyCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointWheelCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointGearCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointWeldCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointFrictionCreate = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointEnableMotor = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointGetValue = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointSetValue = &F_PhysicsNotBuiltYet;
inline constexpr BuiltinFunction F_PhysicsJointDelete = &F_PhysicsNotBuiltYet;
