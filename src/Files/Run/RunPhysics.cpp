// The runner's side of the physics world: the category walk over collision pairs and parents, path following, instance placing, collision events and the step.
#include "Files/Run/RunPhysics.h"

#include <box2d/box2d.h>

#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunInstances.h"

namespace {

// The other object of every collision-event pair holding the object (an object colliding with
// itself is its own partner).
void CollectPartners(int32_t objectIndex, std::vector<int32_t>* partners)
{
    // A key packs two object indexes, one in each 32-bit half: 0x0000000300000007 is the pair 3
    // and 7, so object 3 gets partner 7. A partner of -1 is left out.
    for (uint64_t key : ObjectLists_GetCollisionPairs()) {
        const auto high = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
        const auto low = static_cast<int32_t>(static_cast<uint32_t>(key));
        if (high != objectIndex && low != objectIndex) {
            continue;
        }
        const int32_t other = high == objectIndex ? low : high;
        if (other != -1) {
            partners->push_back(other);
        }
    }
}

CRunnerPhysicsListener g_PhysicsListener;

}  // namespace

void CRunnerPhysicsListener::CollisionCategory(int32_t objectIndex, int32_t* owner, std::vector<int32_t>* partners)
{
    // Appends without clearing, so the list has to arrive empty for the count comparison below to
    // hold.
    CollectPartners(objectIndex, partners);
    *owner = objectIndex;
    std::vector<int32_t> theirs;
    // Parents link without cycles; the bound only guards the walk.
    for (int32_t depth = 0; depth < Object_GetCount(); ++depth) {
        const CObject* object = Object_Find(*owner);
        const int32_t parent = object != nullptr ? object->parentIndex : -1;
        if (!Object_Exists(parent)) {
            break;
        }
        theirs.clear();
        CollectPartners(parent, &theirs);
        // Counts are compared, not the partners themselves. With 2 partners for the object, 2 for
        // its parent and 4 for the grandparent, the walk stops with the parent as owner.
        if (theirs.size() != partners->size()) {
            break;
        }
        *owner = parent;
    }
}

const char* CRunnerPhysicsListener::ObjectName(int32_t objectIndex)
{
    return Object_GetName(objectIndex);
}

void CRunnerPhysicsListener::FollowPaths(CPhysicsWorld* world)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        return;
    }
    const uint64_t stamp = Run_TakePassStamp();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Read before the step, because a path-ended event can run in it and alter the instance.
        CInstance* next = instance->next;
        if (instance->pathState != nullptr) {
            Run_StepPath(instance, stamp);
            // Looked up after the step, since the event may have changed the physics object.
            CPhysicsObject* physics = instance->physicsObject;
            // Dynamic bodies are left to the simulation; static and kinematic ones are set to the
            // path position, scaled from pixels to metres.
            if (physics != nullptr && physics->body != nullptr && physics->body->GetType() != b2_dynamicBody) {
                physics->SetPosition(instance->x * world->pixelsToMetres, instance->y * world->pixelsToMetres);
            }
        }
        instance = next;
    }
}

void CRunnerPhysicsListener::PlaceInstance(CInstance* instance, float x, float y, float imageAngle)
{
    instance->x = x;
    instance->y = y;
    instance->SetImageAngle(imageAngle);
    // Comes last, once position and angle both hold their new values.
    instance->MarkBoxDirtyAndMoved();
}

// With a of object 3 and b of object 7, a runs its collision event for 7 first, then b runs its
// own for 3. The second event sees whatever the first one changed.
void CRunnerPhysicsListener::PerformCollision(CInstance* a, CInstance* b)
{
    PerformEventGuarded(a, b, EVENT_COLLISION, b->objectIndex);
    PerformEventGuarded(b, a, EVENT_COLLISION, a->objectIndex);
}

CRunnerPhysicsListener* Run_GetPhysicsListener()
{
    return &g_PhysicsListener;
}

void Run_PhysicsStep(int32_t gameSpeed, bool anyOnPath)
{
    const ProfilerScope zone(PROFILER_KIND_SECTION, PROFILER_SECTION_PHYSICS_WORLD_UPDATE);
    CRoom* room = Run_CurrentRoom;
    // Without a current room, or in a room without a world, nothing is stepped.
    if (room != nullptr && room->physicsWorld != nullptr) {
        room->physicsWorld->Update(gameSpeed, anyOnPath);
    }
}
