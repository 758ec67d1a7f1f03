// CPhysicsWorldListener: what a physics world asks of the runner while it binds fixtures and steps (the runner core implements it).
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsWorld;

class CPhysicsWorldListener {
public:
    virtual ~CPhysicsWorldListener() = default;

    // The object that owns the object's collision category and the objects it has collision
    // events with (none: it takes no category).
    virtual void CollisionCategory(int32_t objectIndex, int32_t* owner, std::vector<int32_t>* partners) = 0;
    // The object's name for messages.
    virtual const char* ObjectName(int32_t objectIndex) = 0;
    // Instances on paths move along them; their static and kinematic bodies are carried along.
    virtual void FollowPaths(CPhysicsWorld* world) = 0;
    // The instance follows its body: room position in pixels, image angle in degrees.
    virtual void PlaceInstance(CInstance* instance, float x, float y, float imageAngle) = 0;
    // The collision events of one touching pair: a's with b as other, then b's with a as other.
    virtual void PerformCollision(CInstance* a, CInstance* b) = 0;
};
