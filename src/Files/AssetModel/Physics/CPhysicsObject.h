// CPhysicsObject: an instance's physics representation: its body in a world and the fixture it was made with.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;
class b2Body;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, int32_t fixtureId, CInstance* instance, float offsetX, float offsetY);
    // Destroys the body (and its joints) when still in a world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Body changes in metres and radians; each wakes the body. Nothing without a body.
    // The body keeps its angle.
    void SetPosition(float x, float y);
    // A non-zero velocity turns a static body kinematic first; a body that is not static takes it.
    void SetLinearVelocity(float x, float y);
    // The body keeps its position.
    void SetRotation(float radians);
    // A static body only wakes.
    void SetAngularVelocity(float radians);

    // Null until the world makes bodies; a null body reads as no physics. Its b2World owns it.
    b2Body* body = nullptr;
    CPhysicsWorld* world;  // null once the body left its world
    int32_t fixtureId;
    CInstance* instance;
    float offsetX;
    float offsetY;
    float positionX = 0.0f;
    float positionY = 0.0f;
    // The body position of the previous step, metres.
    float previousX = 0.0f;
    float previousY = 0.0f;
};
