// CRunnerContactListener: the world's library callbacks: touching pairs onto its contact stack, its 32-bit collision filter, and destroyed fixtures and joints forgotten.
#pragma once

#include <box2d/box2d.h>

class CPhysicsWorld;

// Sensor pairs are recorded when their touching begins (the library solves no sensor contact);
// every other touching pair after each solve, so once per sub-step in which it touches.
class CRunnerContactListener : public b2ContactListener, public b2ContactFilter, public b2DestructionListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // The same non-zero group collides when positive and never when negative; otherwise each
    // fixture's category must be in the other's mask (the engine's words in the user data).
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

    // A destroyed body's fixtures leave every record waiting for dispatch.
    void SayGoodbye(b2Fixture* fixture) override;
    // A joint the library deletes with a body leaves the joint table (the world deletes a body's
    // joints through the table first, so this only drops records).
    void SayGoodbye(b2Joint* joint) override;

private:
    CPhysicsWorld* m_world;
};
