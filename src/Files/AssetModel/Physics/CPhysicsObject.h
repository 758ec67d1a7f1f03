// CPhysicsObject: an instance's physics representation: its body in a world and the fixture it was made with.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, int32_t fixtureId, CInstance* instance, float offsetX, float offsetY);
    // Destroys the body (and its joints) when still in a world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    CPhysicsWorld* world;  // null once the body left its world
    int32_t fixtureId;
    CInstance* instance;
    float offsetX;
    float offsetY;
    float positionX = 0.0f;
    float positionY = 0.0f;
};
