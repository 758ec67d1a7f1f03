// The physics family's shared pieces: its error texts, the current room's world, the caller's physics object, target walks and the debug renderer.
#pragma once

#include <cstdint>
#include <functional>

#include "Files/Code/Script.h"

class CPhysicsDebugRender;
class CPhysicsObject;
class CPhysicsWorld;

// The family's shared errors (worded without the function's name).
constexpr const char* PHYSICS_ERROR_NO_WORLD = "The current room does not have a physics world representation";
constexpr const char* PHYSICS_ERROR_NO_BODY = "The instance does not have an associated physics representation";
constexpr const char* PHYSICS_ERROR_NO_FIXTURE = "The physics fixture does not exist";
constexpr const char* PHYSICS_ERROR_NO_ROOM = "No room is available to create a physics world for";
constexpr const char* PHYSICS_ERROR_BIND_NO_WORLD =
    "Cannot bind a fixture if no physics world exists for the current room";

// The current room's world, or null (also without a room).
CPhysicsWorld* Physics_CurrentWorld();
// The current room's world, or null with the no-world error raised: its text alone, or after
// "<name>() " when a name is given.
CPhysicsWorld* Physics_WorldOrError(const char* name = nullptr);
// The caller's physics object (self as an instance), or null.
CPhysicsObject* Physics_SelfObject(CInstance* self);

// Visits every instance the target names (CInstanceIterator) without the destroyed, deactivated
// and pending-destruction marks; visit returns true to stop the walk.
void Physics_ForEachTarget(int32_t target, CInstance* self, CInstance* other,
                           const std::function<bool(CInstance*)>& visit);

// The world's debug renderer, given to the world on first need.
CPhysicsDebugRender* Physics_DebugRender(CPhysicsWorld* world);
