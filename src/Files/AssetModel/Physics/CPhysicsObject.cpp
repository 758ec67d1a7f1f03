// Physics objects: fixture bindings, body motion and forces, ray casts against the body and its debug drawing.
#include "Files/AssetModel/Physics/CPhysicsObject.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsDebugCanvas.h"
#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Buckets of a body's binding table: bodies have a few fixtures.
constexpr int32_t kBindingBuckets = 16;
// Half the arm of the cross a revolute joint is drawn as, in pixels whatever the scale.
constexpr float kJointCrossHalf = 2.0f;

// Vertices and centres are stored relative to the body, so each goes through the body's transform
// and is then scaled to canvas units. Only circles and polygons are drawn; edges and chains leave
// nothing on the canvas.
void DrawShape(const b2Fixture* fixture, const b2Transform& transform, float factor, CPhysicsDebugCanvas* canvas)
{
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
        const b2Vec2 centre = factor * b2Mul(transform, static_cast<const b2CircleShape*>(shape)->m_p);
        const float radius = factor * shape->m_radius;
        canvas->EllipseOutline(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
        return;
    }
    if (shape->GetType() != b2Shape::e_polygon) {
        return;
    }
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    for (int32 i = 0; i < polygon->m_count; ++i) {
        const b2Vec2 from = factor * b2Mul(transform, polygon->m_vertices[i]);
        // The remainder closes the outline: with 4 vertices, the last line runs from vertex 3 back
        // to vertex 0.
        const b2Vec2 to = factor * b2Mul(transform, polygon->m_vertices[(i + 1) % polygon->m_count]);
        canvas->Line(from.x, from.y, to.x, to.y);
    }
}

void DrawJoint(b2Joint* joint, const b2Body* body, float factor, CPhysicsDebugCanvas* canvas)
{
    const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    // A library joint that has no record is not drawn, since its kind would be unknown.
    if (record == nullptr) {
        return;
    }
    const b2Vec2 a = factor * joint->GetAnchorA();
    const b2Vec2 b = factor * joint->GetAnchorB();
    // Uses the record's kind because the library reports a rope as a distance joint. This way
    // ropes fall to the default and draw nothing.
    switch (record->kind) {
    case PhysicsJointKind::Revolute:
        // The arm is added after scaling, so the cross keeps its size at any factor.
        canvas->Line(a.x - kJointCrossHalf, a.y - kJointCrossHalf, a.x + kJointCrossHalf, a.y + kJointCrossHalf);
        canvas->Line(a.x - kJointCrossHalf, a.y + kJointCrossHalf, a.x + kJointCrossHalf, a.y - kJointCrossHalf);
        break;
    case PhysicsJointKind::Prismatic: {
        // The line runs from anchor A to the origin of the body being drawn, so the joint gives a
        // different line for each of its two bodies.
        const b2Vec2 at = factor * body->GetPosition();
        canvas->Line(a.x, a.y, at.x, at.y);
        break;
    }
    case PhysicsJointKind::Distance:
        canvas->Line(a.x, a.y, b.x, b.y);
        break;
    case PhysicsJointKind::Pulley: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 groundA = factor * pulley->GetGroundAnchorA();
        const b2Vec2 groundB = factor * pulley->GetGroundAnchorB();
        // Each body draws its own side of the pulley, from its anchor to its ground anchor. The
        // full picture needs both bodies drawn, and the line between the ground anchors is then
        // drawn twice.
        const bool isA = joint->GetBodyA() == body;
        const b2Vec2 own = isA ? a : b;
        const b2Vec2 ground = isA ? groundA : groundB;
        canvas->Line(own.x, own.y, ground.x, ground.y);
        canvas->Line(groundA.x, groundA.y, groundB.x, groundB.y);
        break;
    }
    default:
        break;
    }
}

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* created, float ox, float oy, int32_t slot)
    : body(created), world(owner), offsetX(ox), offsetY(oy), categorySlot(slot), m_bindings(kBindingBuckets)
{
    SUPPORT_ASSERT(owner != nullptr && created != nullptr);
    // The previous position starts at the body's own position, in metres, so no movement shows
    // before the first step.
    previousX = created->GetPosition().x;
    previousY = created->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject()
{
    // The world deletes the body's joints through the joint table, then the body.
    if (world != nullptr) {
        world->DestroyBody(this);
    }
}

// A joint is in the lists of both its bodies, so it is drawn once for each of them that is drawn.
// The body's fixtures come first and its joints go over them.
void CPhysicsObject::DebugDraw(float factor, CPhysicsDebugCanvas* canvas) const
{
    if (body == nullptr) {
        return;
    }
    const b2Transform& transform = body->GetTransform();
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        DrawShape(fixture, transform, factor, canvas);
    }
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        DrawJoint(edge->joint, body, factor, canvas);
    }
}

// Cuts the link without destroying anything. With world null the destructor leaves the body alone,
// so this suits a body that is already gone or belongs to someone else.
void CPhysicsObject::Detach()
{
    world = nullptr;
    body = nullptr;
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture)
{
    // The id is used up even when the fixture turns out not to belong to this body. The fixture is
    // then not bound, and lookups with the returned id find nothing.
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
    // Looks only at bound fixtures, not at the body's whole list. The flag is carried along so
    // that a later mismatch cannot undo a match.
    m_bindings.ForEach([&](uint32_t, b2Fixture* bound) { found = found || bound == fixture; });
    return found;
}

// A binding can have a companion fixture on the same body, whose user data names the first one. It
// has no id of its own here and is found by walking the body's list; null means the binding has a
// single fixture.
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
    // The companion goes first, while the fixture it refers to still exists. For each of the two,
    // the world forgets the fixture before the library frees it, so the pointer is still valid
    // during that call.
    if (b2Fixture* second = Second(fixture)) {
        world->ForgetFixture(second);
        body->DestroyFixture(second);
    }
    world->ForgetFixture(fixture);
    body->DestroyFixture(fixture);
    return true;
}

// Applies the same change to the fixture and its companion so that the two stay alike. An unknown
// id is ignored.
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

// Answers from the first fixture alone, which is enough because changes go to both. An unknown id
// reads as 0.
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
    // The library does not recompute the mass when a density changes, so this follows once both
    // fixtures are updated. It also replaces any mass set through SetMassData.
    body->ResetMassData();
    Physics_RaiseFailedCheck();
}

// The library mixes friction when a contact begins, so contacts that already exist keep their old
// value until they are reset or made anew.
void CPhysicsObject::SetFriction(int32_t id, float value)
{
    ChangeBinding(id, [value](b2Fixture* fixture) { fixture->SetFriction(value); });
}

void CPhysicsObject::SetRestitution(int32_t id, float value)
{
    ChangeBinding(id, [value](b2Fixture* fixture) { fixture->SetRestitution(value); });
}

// Does not test for a missing body; the setters that call it have already done so.
void CPhysicsObject::Wake()
{
    body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    // Moves the body at once, in metres, keeping its angle and velocity. Bodies in between are not
    // hit.
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void CPhysicsObject::SetAngle(float degrees)
{
    if (body == nullptr) {
        return;
    }
    body->SetTransform(body->GetPosition(), degrees * PHYSICS_RADIANS_PER_DEGREE);
    Wake();
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    if (body == nullptr) {
        return;
    }
    const bool moving = x != 0.0f || y != 0.0f;
    // A static body cannot move, so a velocity other than zero first makes it kinematic. The
    // change must come before the velocity is set, because the library ignores velocities on
    // static bodies. A later velocity of zero does not make it static again.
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
    // Unlike a linear velocity, a spin does not turn a static body kinematic; it is dropped.
    if (body->GetType() != b2_staticBody) {
        body->SetAngularVelocity(degreesPerSecond * PHYSICS_RADIANS_PER_DEGREE);
    }
    Wake();
}

// Point and force are in world axes and metres. The force builds up until the next step, while an
// impulse changes the velocity immediately. The last argument wakes a sleeping body, which would
// otherwise ignore the push.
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
        // The force is only rotated, while the point is rotated and moved. For a body at (5, 0)
        // turned by 90 degrees, a local force (1, 0) becomes (0, 1) and a local point (1, 0)
        // becomes (5, 1).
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
    // The library takes inertia about the body's origin and subtracts mass times the squared
    // distance to the centre. Mass 2 with its centre at (1, 0) and inertia 5 leaves 3, so the
    // value must be above 2 here.
    data.I = inertia;
    body->SetMassData(&data);
    Physics_RaiseFailedCheck();
}

PhysicsRayHit CPhysicsObject::RayCast(float x1, float y1, float x2, float y2, float maxFraction) const
{
    PhysicsRayHit best;
    if (body == nullptr || world == nullptr) {
        return best;
    }
    const float scale = world->pixelsToMetres;
    b2RayCastInput input;
    // The end points arrive in pixels and are converted to metres. The fraction and the normal
    // have no length unit, so they are returned as they are.
    input.p1.Set(x1 * scale, y1 * scale);
    input.p2.Set(x2 * scale, y2 * scale);
    input.maxFraction = maxFraction;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        // A chain has one child for each of its edges, and each must be cast separately.
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2RayCastOutput output;
            // Keeps the nearest hit: fractions 0.6, 0.25 and 0.4 in turn leave 0.25. On a tie the
            // earlier fixture or child stays.
            if (fixture->RayCast(&output, input, child) && (!best.hit || output.fraction < best.fraction)) {
                best = PhysicsRayHit{true, output.normal.x, output.normal.y, output.fraction};
            }
        }
    }
    return best;
}
