// The world's contact listener, contact filter and destruction listener.
#include "Files/AssetModel/Physics/CRunnerContactListener.h"

#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"

// Connects the library's callbacks to the physics world. Touching pairs reach AddContact by two
// routes, sensor pairs from here and solved pairs from PostSolve. ShouldCollide settles beforehand
// which fixtures may touch, and the SayGoodbye calls drop records of fixtures and joints about to
// vanish.
void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) {
        m_world->AddContact(contact);
    }
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    m_world->AddContact(contact);
}

bool CRunnerContactListener::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2FixtureUserData& a = fixtureA->GetUserData();
    const b2FixtureUserData& b = fixtureB->GetUserData();
    // Groups are settled before masks: two fixtures of group 3 collide and two of group -3 do not,
    // whatever their bits.
    if (a.groupIndex == b.groupIndex && a.groupIndex != 0) {
        return a.groupIndex > 0;
    }
    return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
}

void CRunnerContactListener::SayGoodbye(b2Fixture* fixture)
{
    m_world->ForgetFixture(fixture);
}

void CRunnerContactListener::SayGoodbye(b2Joint* joint)
{
    if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) {
        PhysicsJoint_Drop(record);
    }
}
