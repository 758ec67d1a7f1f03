// The physics family's shared pieces: the current world, the caller's body, target walks without marked instances and the debug renderer.
#include "Files/Builtins/PhysicsBuiltinSupport.h"

#include <memory>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Builtins/CPhysicsDebugRender.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"

namespace {

// Instances the family's walks leave out: destroyed, deactivated, or waiting for destruction.
constexpr uint32_t kSkippedMarks = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;

}  // namespace

CPhysicsWorld* Physics_CurrentWorld()
{
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
}

CPhysicsWorld* Physics_WorldOrError(const char* name)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr && name != nullptr) {
        VM_Error("%s() %s", name, PHYSICS_ERROR_NO_WORLD);
    } else if (world == nullptr) {
        VM_ErrorText(PHYSICS_ERROR_NO_WORLD);
    }
    return world;
}

CPhysicsObject* Physics_SelfObject(CInstance* self)
{
    CInstance* instance = Instance_IfInstance(self);
    return instance != nullptr ? instance->physicsObject : nullptr;
}

void Physics_ForEachTarget(int32_t target, CInstance* self, CInstance* other,
                           const std::function<bool(CInstance*)>& visit)
{
    CInstanceIterator walk;
    walk.Init(target, Instance_AsObject(self), Instance_AsObject(other), false);
    for (KVObjectBase* object = walk.Current(); object != nullptr; walk.Next(), object = walk.Current()) {
        if (object->kind != OBJECT_KIND_INSTANCE) {
            continue;
        }
        CInstance* instance = Object_AsInstance(object);
        if ((instance->instanceFlags & kSkippedMarks) == 0 && visit(instance)) {
            return;
        }
    }
}

CPhysicsDebugRender* Physics_DebugRender(CPhysicsWorld* world)
{
    // The family is the only one that gives a world its renderer.
    if (world->GetDebugRender() == nullptr) {
        auto render = std::make_unique<CPhysicsDebugRender>(world);
        b2ParticleDraw* particles = render.get();
        world->SetDebugRender(std::move(render), particles);
    }
    return static_cast<CPhysicsDebugRender*>(world->GetDebugRender());
}
