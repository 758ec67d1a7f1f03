// CPhysicsObject: an instance's body in its world, the script-visible ids of the body's fixtures, the body's motion and its debug drawing.
#pragma once

#include <cstdint>

#include "Platform/CHash.h"

class CPhysicsDebugCanvas;
class CPhysicsWorld;
class b2Body;
class b2Fixture;

// The closest hit of a ray on a body: the surface normal and the fraction of the ray travelled.
struct PhysicsRayHit {
    bool hit = false;
    float normalX = 0.0f;
    float normalY = 0.0f;
    float fraction = 0.0f;
};

class CPhysicsObject {
public:
    // Made by the world's binding for a body it has just created.
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot);
    // Destroys the body in its own world (nothing once the world has let it go).
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Fixture bindings. AddFixture hands out the next id and enters the fixture when it is one of
    // the body's. A chain bound from both sides is one binding: its second fixture follows the
    // first in every change and in removal. Reads of an unknown id give 0; changes ignore it.
    int32_t AddFixture(b2Fixture* fixture);
    bool HasFixture(const b2Fixture* fixture) const;
    bool RemoveFixture(int32_t id);
    float GetDensity(int32_t id) const;
    float GetFriction(int32_t id) const;
    float GetRestitution(int32_t id) const;
    // The body's mass follows a new density; a negative or non-finite density is ignored.
    void SetDensity(int32_t id, float value);
    void SetFriction(int32_t id, float value);
    void SetRestitution(int32_t id, float value);

    // Motion in metres, seconds and degrees; each wakes the body. SetPosition and SetAngle keep the
    // other half of the transform.
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    // A non-zero velocity turns a static body kinematic first; a static body only wakes.
    void SetLinearVelocity(float x, float y);
    void SetAngularVelocity(float degreesPerSecond);
    // Forces and impulses at a world point (metres, unscaled amounts), or in the body's frame for the
    // local forms; only dynamic bodies take them.
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassData(float mass, float centreX, float centreY, float inertia);

    // The ray from (x1, y1) to (x2, y2) in pixels against every fixture of the body (each child
    // edge of a chain), the closest hit winning.
    PhysicsRayHit RayCast(float x1, float y1, float x2, float y2, float maxFraction) const;

    // The body's circles and polygons (edges and chains are not drawn), then its revolute,
    // prismatic, distance and pulley joints, in the canvas's current colour; positions in metres
    // times the factor (1 / scale gives pixels). Nothing without a body.
    void DebugDraw(float factor, CPhysicsDebugCanvas* canvas) const;

    // The world lets the body go with itself: the object no longer touches it.
    void Detach();

    b2Body* body;
    CPhysicsWorld* world;  // null once detached
    float offsetX;         // pixels, in the body's frame
    float offsetY;
    float previousX = 0.0f;  // the body position before the last step, metres
    float previousY = 0.0f;
    int32_t categorySlot;  // -1: no collision partners
    int32_t nextBindingId = 0;

private:
    template <class Change>
    void ChangeBinding(int32_t id, Change change);
    b2Fixture* Second(const b2Fixture* first) const;
    void Wake();

    CHash<b2Fixture> m_bindings;
};
