// CRunnerPhysicsListener and the physics step: what a room's world asks of the runner (collision categories, paths, instances following their bodies, collision events) and the motion pass of a room with a world.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/AssetModel/Physics/CPhysicsWorldListener.h"

class CRunnerPhysicsListener : public CPhysicsWorldListener {
public:
    // The partners come from the collision-event pairs; the owner is the highest ancestor whose
    // partner count equals the object's.
    void CollisionCategory(int32_t objectIndex, int32_t* owner, std::vector<int32_t>* partners) override;
    const char* ObjectName(int32_t objectIndex) override;
    // The current room's instances in list order: a path end performs the path-ended event.
    void FollowPaths(CPhysicsWorld* world) override;
    // Position and image angle set, the bounding box out of date and the instance queued as moved.
    void PlaceInstance(CInstance* instance, float x, float y, float imageAngle) override;
    void PerformCollision(CInstance* a, CInstance* b) override;
};

// The listener every room's world is given.
CRunnerPhysicsListener* Run_GetPhysicsListener();

// The motion pass of a room with a physics world (installed as the run hook): the current room's
// world steps at the game speed inside the profiler's physics section.
void Run_PhysicsStep(int32_t gameSpeed, bool anyOnPath);
