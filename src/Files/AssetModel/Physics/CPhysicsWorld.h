// CPhysicsWorld: a room's physics world: scale, update speed, gravity and the bodies of its instances.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsObject;
class CPhysicsFixture;

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelsToMetres, int32_t updateSpeed);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // A body for the instance with the fixture at the instance's position plus the offset.
    CPhysicsObject* CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool flag);
    // Removes the object's body from the world (the caller deletes the object).
    void DestroyBody(CPhysicsObject* object);
    void SetGravity(float x, float y);
    // The contact of the collision event being reported for the instance: its points in metres and
    // normals. No contact is reported before the world steps its bodies: 0 points.
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t point, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t point, float* x, float* y) const;

    float pixelsToMetres;
    int32_t updateSpeed;
    float gravityX = 0.0f;
    float gravityY = 0.0f;
    int32_t bodyCount = 0;
};
