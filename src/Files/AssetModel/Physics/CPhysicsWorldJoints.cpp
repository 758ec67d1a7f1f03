// Physics worlds' joints: the nine creation operations in metres and radians, deletion through the table, the joints of a destroyed body or world, and the springs before each step.
#include <box2d/box2d.h>

#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/CPhysicsObject.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Null is answered with false before any field is read. The library's gear couples two joint
// coordinates, each a turn or a slide, so it accepts revolute and prismatic joints and no others.
bool GearsWith(const CPhysicsJoint* joint, const CPhysicsWorld* world)
{
    return joint != nullptr && joint->world == world &&
           (joint->kind == PhysicsJointKind::Revolute || joint->kind == PhysicsJointKind::Prismatic);
}

}  // namespace

// At 0.1 metres per pixel, (50, 20) becomes (5, 2). Directions such as joint axes must not pass
// through here, nor do angles, forces and torques.
b2Vec2 CPhysicsWorld::Metres(float x, float y) const
{
    return b2Vec2(x * pixelsToMetres, y * pixelsToMetres);
}

bool CPhysicsWorld::PrepareJoint(CPhysicsObject* a, CPhysicsObject* b) const
{
    // A body of another world would corrupt both worlds' joint lists.
    if (a == nullptr || b == nullptr || a->world != this || b->world != this || a->body == nullptr ||
        b->body == nullptr) {
        return false;
    }
    // The library does not wake bodies when a joint is created, so two sleeping bodies would
    // ignore the new constraint until something else disturbed them.
    a->body->SetAwake(true);
    b->body->SetAwake(true);
    return true;
}

// The joint is entered in the table at once, because DeleteBodyJoints, DropJoints and
// RefreshSprings reach it through its record.
CPhysicsJoint* CPhysicsWorld::AddJoint(const b2JointDef& definition, PhysicsJointKind kind)
{
    b2Joint* joint = m_world->CreateJoint(&definition);
    return joint != nullptr ? PhysicsJoint_Enter(this, joint, kind) : nullptr;
}

// The library's failed checks of the creation are raised once the joint is in the table.
int32_t CPhysicsWorld::FinishJoint(const CPhysicsJoint* joint) const
{
    // The id is copied out before the raise, so the record is not read afterwards; a null joint
    // still goes through the raise.
    const int32_t id = joint != nullptr ? joint->id : -1;
    Physics_RaiseFailedCheck();
    return id;
}

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                           bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2DistanceJointDef definition;
    // Initialize takes the anchors' present distance as the length: at a scale of 0.1, (0, 0) and
    // (30, 40) are 50 pixels apart, giving 5 metres.
    definition.Initialize(a->body, b->body, Metres(ax, ay), Metres(bx, by));
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Distance));
}

// The library has no rope: a distance joint without stiffness, slack from the slop to its maximum.
int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       float maxLength, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    // Filled by hand, because Initialize would use the anchors' present distance as the length
    // instead of the caller's maximum.
    b2DistanceJointDef definition;
    definition.bodyA = a->body;
    definition.bodyB = b->body;
    definition.localAnchorA = a->body->GetLocalPoint(Metres(ax, ay));
    definition.localAnchorB = b->body->GetLocalPoint(Metres(bx, by));
    definition.length = maxLength * pixelsToMetres;
    definition.maxLength = definition.length;
    // A minimum below the maximum keeps the library from making a rigid rod. With a maximum of 200
    // pixels at 0.1, the anchors move freely until they are 20 metres apart.
    definition.minLength = b2_linearSlop;
    definition.stiffness = 0.0f;
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Rope));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower,
                                           float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                           bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2RevoluteJointDef definition;
    // Initialize records the bodies' present angle difference as the reference, so limits of -0.5
    // and 0.5 allow half a radian either way from the pose at creation.
    definition.Initialize(a->body, b->body, Metres(x, y));
    definition.lowerAngle = lower;
    definition.upperAngle = upper;
    definition.enableLimit = limit;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.enableMotor = motor;
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Revolute));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                            float motorSpeed, bool motor, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2PrismaticJointDef definition;
    definition.Initialize(a->body, b->body, Metres(x, y), b2Vec2(axisX, axisY));
    // Translation counts from the pose at creation: limits of -20 and 50 pixels at 0.1 become -2
    // and 5 metres. The motor speed below stays unscaled, in metres per second.
    definition.lowerTranslation = lower * pixelsToMetres;
    definition.upperTranslation = upper * pixelsToMetres;
    definition.enableLimit = limit;
    definition.maxMotorForce = maxMotorForce;
    definition.motorSpeed = motorSpeed;
    definition.enableMotor = motor;
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Prismatic));
}

// Initialize measures each side from ground anchor to body anchor, and the joint keeps side A plus
// ratio times side B constant: with a ratio of 2, side B growing by 1 metre shortens side A by 2.
int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY,
                                         float groundBX, float groundBY, float localAX, float localAY, float localBX,
                                         float localBY, float ratio, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2PulleyJointDef definition;
    // The body anchors are pixels like every other position: scaled before they leave the body frame.
    definition.Initialize(a->body, b->body, Metres(groundAX, groundAY), Metres(groundBX, groundBY),
                          a->body->GetWorldPoint(Metres(localAX, localAY)),
                          b->body->GetWorldPoint(Metres(localBX, localBY)), ratio);
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Pulley));
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2WheelJointDef definition;
    definition.Initialize(a->body, b->body, Metres(x, y), b2Vec2(axisX, axisY));
    definition.enableMotor = motor;
    definition.maxMotorTorque = maxMotorTorque;
    definition.motorSpeed = motorSpeed;
    definition.enableLimit = false;
    definition.collideConnected = collide;
    CPhysicsJoint* joint = AddJoint(definition, PhysicsJointKind::Wheel);
    if (joint != nullptr) {
        // The spring is set through the record, so it has to wait until AddJoint has returned one;
        // RefreshSprings later works from the same record.
        joint->SetSpring(frequency, dampingRatio);
    }
    return FinishJoint(joint);
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2WeldJointDef definition;
    definition.Initialize(a->body, b->body, Metres(x, y));
    // Has to follow Initialize, which stores the bodies' present angle difference here. For bodies
    // at 0 and 0.5 radians it writes 0.5; a given 0 replaces that and makes the weld pull them to
    // equal angles.
    definition.referenceAngle = referenceAngle;
    definition.collideConnected = collide;
    CPhysicsJoint* joint = AddJoint(definition, PhysicsJointKind::Weld);
    if (joint != nullptr) {
        joint->SetSpring(frequency, dampingRatio);
    }
    return FinishJoint(joint);
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide)
{
    if (!PrepareJoint(a, b)) {
        return -1;
    }
    b2FrictionJointDef definition;
    definition.Initialize(a->body, b->body, Metres(x, y));
    definition.maxForce = maxForce;
    definition.maxTorque = maxTorque;
    definition.collideConnected = collide;
    return FinishJoint(AddJoint(definition, PhysicsJointKind::Friction));
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio)
{
    // The two joints are tested first, so a gear refused because of them wakes no body.
    if (!GearsWith(joint1, this) || !GearsWith(joint2, this) || !PrepareJoint(a, b)) {
        return -1;
    }
    b2GearJointDef definition;
    definition.bodyA = a->body;
    definition.bodyB = b->body;
    definition.joint1 = joint1->joint;
    definition.joint2 = joint2->joint;
    // Joint 1's coordinate plus ratio times joint 2's stays constant: with a ratio of 2, joint 2
    // turning by 0.5 radians turns joint 1 by -1.
    definition.ratio = ratio;
    definition.collideConnected = false;
    CPhysicsJoint* gear = AddJoint(definition, PhysicsJointKind::Gear);
    if (gear != nullptr) {
        // Linked both ways, because the library gear points at both joints and must be destroyed
        // before either: deleting a geared joint has to find its gears.
        gear->geared[0] = joint1;
        gear->geared[1] = joint2;
        joint1->gears.push_back(gear);
        joint2->gears.push_back(gear);
    }
    return FinishJoint(gear);
}

bool CPhysicsWorld::DeleteJoint(int32_t id)
{
    // The lookup is by id alone, so the joint may belong to another world than this one.
    CPhysicsJoint* joint = PhysicsJoint_Get(id);
    if (joint == nullptr) {
        return false;
    }
    PhysicsJoint_Delete(joint);
    Physics_RaiseFailedCheck();
    return true;
}

// The list's head is read again on each pass instead of following a saved next edge, which a
// deletion that takes gears along could already have freed.
void CPhysicsWorld::DeleteBodyJoints(b2Body* body)
{
    // Each deletion takes at least the edge's joint off the body's list (and maybe gears after it).
    while (b2JointEdge* edge = body->GetJointList()) {
        CPhysicsJoint* joint = PhysicsJoint_FindByJoint(edge->joint);
        SUPPORT_ASSERT(joint != nullptr && joint->world == this);
        if (joint != nullptr) {
            PhysicsJoint_Delete(joint);
        } else {
            // Without this, a joint that has no record would stay at the head of the list and the
            // loop would never end.
            m_world->DestroyJoint(edge->joint);
        }
    }
}

// Has to run while m_world is alive, since its list leads to the records. The library joints
// themselves stay, so GetNext still works after a drop.
void CPhysicsWorld::DropJoints()
{
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) {
            PhysicsJoint_Drop(record);
        }
    }
}

// The stiffness that gives a set frequency grows with the mass on the spring, so a value worked
// out at creation goes stale once a later fixture makes a body heavier.
void CPhysicsWorld::RefreshSprings()
{
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext()) {
        CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
        if (record != nullptr && record->HasSpring()) {
            record->RefreshStiffness();
        }
    }
}
