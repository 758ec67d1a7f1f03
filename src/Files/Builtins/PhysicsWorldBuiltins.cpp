// The physics family's world rows: physics_world_create and the world's settings, physics_pause_enable, the two debug drawings and physics_debug.
#include "Files/Builtins/PhysicsWorldBuiltins.h"

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Builtins/CPhysicsDebugRender.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunPhysics.h"

namespace {

// The current room's world for a setting: E4 without a room, E1 without a world (null after either).
CPhysicsWorld* WorldToConfigure()
{
    if (Run_CurrentRoom == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_ROOM);
        return nullptr;
    }
    return Physics_WorldOrError();
}

}  // namespace

BUILTIN_FUNCTION(F_PhysicsWorldCreate)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_ROOM);
        return;
    }
    // Every conversion divides by the scale.
    const float scale = KVGetFloat(args, 0);
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        VM_Error("The physics world scale must be a positive number (%g given)", static_cast<double>(scale));
        return;
    }
    const auto speed = static_cast<int32_t>(GameSpeed_GetFPS(&g_GameSpeed));
    if (room->physicsWorld != nullptr) {
        // Bodies made with the old scale keep their sizes; only later conversions change.
        room->physicsWorld->pixelsToMetres = scale;
        room->physicsWorld->updateSpeed = speed;
        return;
    }
    room->physicsWorld = new CPhysicsWorld(scale, speed, Run_GetPhysicsListener());
}

BUILTIN_FUNCTION(F_PhysicsWorldGravity)
{
    if (CPhysicsWorld* world = WorldToConfigure()) {
        world->SetGravity(KVGetFloat(args, 0), KVGetFloat(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsWorldUpdateSpeed)
{
    if (CPhysicsWorld* world = WorldToConfigure()) {
        world->updateSpeed = KVGetInt32(args, 0);
    }
}

BUILTIN_FUNCTION(F_PhysicsWorldUpdateIterations)
{
    if (CPhysicsWorld* world = WorldToConfigure()) {
        world->iterations = KVGetInt32(args, 0);
    }
}

BUILTIN_FUNCTION(F_PhysicsWorldDrawDebug)
{
    if (CPhysicsWorld* world = Physics_WorldOrError()) {
        const uint32_t flags = KVGetUint32(args, 0);
        Physics_DebugRender(world);
        world->DrawDebug(flags);
    }
}

BUILTIN_FUNCTION(F_PhysicsPauseEnable)
{
    if (CPhysicsWorld* world = Physics_WorldOrError("physics_pause_enable")) {
        world->paused = KVGetBool(args, 0);
    }
}

BUILTIN_FUNCTION(F_PhysicsDrawDebug)
{
    CPhysicsWorld* world = Physics_WorldOrError();
    CPhysicsObject* object = Physics_SelfObject(self);
    if (world != nullptr && object != nullptr) {
        object->DebugDraw(1.0f / world->pixelsToMetres, Physics_DebugRender(world));
    }
}

BUILTIN_FUNCTION(F_PhysicsDebug)
{
    Physics_SetAssertReporting(KVGetBool(args, 0));
}
