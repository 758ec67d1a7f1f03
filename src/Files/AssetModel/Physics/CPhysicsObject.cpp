// Physics objects: fixture bindings, body motion and forces, and ray casts against the body.
#include "Files/AssetModel/Physics/CPhysicsObject.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Buckets of a body's binding table: bodies have a few fixtures.
constexpr int32_t kBindingBuckets = 16;
constexpr float kPi = 3.1415927f;
constexpr float kRadiansPerDegree = kPi / 180.0f;

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* created, float ox, float oy, int32_t slot)
    : body(created), world(owner), offsetX(ox), offsetY(oy), categorySlot(slot), m_bindings(kBindingBuckets)
{
    SUPPORT_ASSERT(owner != nullptr && created != nullptr);
    previousX = created->GetPosition().x;
    previousY = created->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject()
{
    // The joint table deletes the records of the body's joints here once joints exist.
    if (world != nullptr) {
        world->DestroyBody(this);
    }
}

void CPhysicsObject::Detach()
{
    world = nullptr;
    body = nullptr;
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    const int32_t id = nextBindingId++;
    for (b2Fixture* own = body != nullptr ? body->GetFixtureList() : nullptr; own != nullptr; own = own->GetNext()) {
        if (own == fixture) {
            m_bindings.Insert(static_cast<uint32_t>(id), fixture);
            break;
        }
    }
    return id;
}

bool CPhysicsObject::HasFixture(const b2Fixture* fixture) const
{
    bool found = false;
    m_bindings.ForEach([&](uint32_t, b2Fixture* bound) { found = found || bound == fixture; });
    return found;
}

b2Fixture* CPhysicsObject::Second(const b2Fixture* first) const
{
    for (b2Fixture* own = body->GetFixtureList(); own != nullptr; own = own->GetNext()) {
        if (own->GetUserData().first == first) {
            return own;
        }
    }
    return nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    b2Fixture* fixture = m_bindings.Find(static_cast<uint32_t>(id));
    if (fixture == nullptr || body == nullptr) {
        return false;
    }
    m_bindings.Remove(static_cast<uint32_t>(id));
    if (b2Fixture* second = Second(fixture)) {
        world->ForgetFixture(second);
        body->DestroyFixture(second);
    }
    world->ForgetFixture(fixture);
    body->DestroyFixture(fixture);
    return true;
}

template <class Change>
void CPhysicsObject::ChangeBinding(int32_t id, Change change)
{
    b2Fixture* fixture = m_bindings.Find(static_cast<uint32_t>(id));
    if (fixture == nullptr) {
        return;
    }
    change(fixture);
    if (b2Fixture* second = Second(fixture)) {
        change(second);
    }
}

float CPhysicsObject::GetDensity(int32_t id) const
{
    const b2Fixture* fixture = m_bindings.Find(static_cast<uint32_t>(id));
    return fixture != nullptr ? fixture->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFriction(int32_t id) const
{
    const b2Fixture* fixture = m_bindings.Find(static_cast<uint32_t>(id));
    return fixture != nullptr ? fixture->GetFriction() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) const
{
    const b2Fixture* fixture = m_bindings.Find(static_cast<uint32_t>(id));
    return fixture != nullptr ? fixture->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetDensity(int32_t id, float value)
{
    // The library holds only densities of 0 and more (a negative one makes a negative mass).
    if (m_bindings.Find(static_cast<uint32_t>(id)) == nullptr || !(value >= 0.0f) || !std::isfinite(value)) {
        return;
    }
    ChangeBinding(id, [value](b2Fixture* fixture) { fixture->SetDensity(value); });
    body->ResetMassData();
}

void CPhysicsObject::SetFriction(int32_t id, float value)
{
    ChangeBinding(id, [value](b2Fixture* fixture) { fixture->SetFriction(value); });
}

void CPhysicsObject::SetRestitution(int32_t id, float value)
{
    ChangeBinding(id, [value](b2Fixture* fixture) { fixture->SetRestitution(value); });
}

void CPhysicsObject::Wake()
{
    body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void CPhysicsObject::SetAngle(float degrees)
{
    if (body == nullptr) {
        return;
    }
    body->SetTransform(body->GetPosition(), degrees * kRadiansPerDegree);
    Wake();
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    const bool moving = x != 0.0f || y != 0.0f;
    if (moving && body->GetType() == b2_staticBody) {
        body->SetType(b2_kinematicBody);
    }
    if (body->GetType() != b2_staticBody) {
        body->SetLinearVelocity(b2Vec2(x, y));
    }
    Wake();
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (body == nullptr) {
        return;
    }
    if (body->GetType() != b2_staticBody) {
        body->SetAngularVelocity(degreesPerSecond * kRadiansPerDegree);
    }
    Wake();
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    if (body != nullptr) {
        body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
    }
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    if (body != nullptr) {
        body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
    }
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    if (body != nullptr) {
        body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
    }
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    if (body != nullptr) {
        body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(px, py)), true);
    }
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (body != nullptr) {
        body->ApplyTorque(torque, true);
    }
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (body != nullptr) {
        body->ApplyAngularImpulse(impulse, true);
    }
}

void CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia)
{
    if (body == nullptr) {
        return;
    }
    b2MassData data;
    data.mass = mass;
    data.center.Set(centreX, centreY);
    data.I = inertia;
    body->SetMassData(&data);
}

PhysicsRayHit CPhysicsObject::RayCast(float x1, float y1, float x2, float y2, float maxFraction) const
{
    PhysicsRayHit best;
    if (body == nullptr || world == nullptr) {
        return best;
    }
    const float scale = world->pixelsToMetres;
    b2RayCastInput input;
    input.p1.Set(x1 * scale, y1 * scale);
    input.p2.Set(x2 * scale, y2 * scale);
    input.maxFraction = maxFraction;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2RayCastOutput output;
            if (fixture->RayCast(&output, input, child) && (!best.hit || output.fraction < best.fraction)) {
                best = PhysicsRayHit{true, output.normal.x, output.normal.y, output.fraction};
            }
        }
    }
    return best;
}
