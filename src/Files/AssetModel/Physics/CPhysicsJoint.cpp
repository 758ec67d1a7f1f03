// Joint records: springs over the library's stiffness, the joint table with its ids, deletion with the gears first, motors and the script-visible value fields.
#include "Files/AssetModel/Physics/CPhysicsJoint.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <initializer_list>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/AssetModel/Physics/PhysicsHooks.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/CHash.h"

namespace {

// Buckets of the joint table: joints are keyed by consecutive ids, so they spread evenly.
constexpr int32_t kJointTableBuckets = 512;
// Field 21 reads a limit as on or off and takes values above a half as on.
constexpr float kSwitchThreshold = 0.5f;

// The table is made on first use, and lastId holds the last id given out. It is raised before each
// use, so the first joint gets 1 and 0 never names a joint.
struct JointTableState {
    CHash<CPhysicsJoint>* table = nullptr;
    int32_t lastId = 0;
};

JointTableState g_Joints;

// Callers that write to the table come through here and create it if needed. The plain lookups
// test the pointer themselves, so asking for a joint before one exists allocates nothing.
CHash<CPhysicsJoint>& JointTable()
{
    if (g_Joints.table == nullptr) {
        g_Joints.table = new CHash<CPhysicsJoint>(kJointTableBuckets);
    }
    return *g_Joints.table;
}

// The cast is unchecked, so compare the record's kind before calling. Distance and Rope records
// both hold a b2DistanceJoint, so that type fits either kind.
template <class Joint>
Joint* As(const CPhysicsJoint* record)
{
    return static_cast<Joint*>(record->joint);
}

bool IsOneOf(const CPhysicsJoint* record, std::initializer_list<PhysicsJointKind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), record->kind) != kinds.end();
}

// Wakes both bodies whatever the new value is, so a motor call rouses a sleeping pair even when it
// repeats the present setting.
void WakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Minimum and maximum both at the length, set in the order the library's clamps allow (the minimum
// is held at or below the maximum and the maximum at or above the minimum).
void SetRigidLength(b2DistanceJoint* joint, float length)
{
    // With the range at 2..2, a new length of 5 must raise the maximum first, since the minimum
    // would be clamped back to 2. Going from 5..5 to 3 needs the minimum first, since the maximum
    // would be held up at 5.
    if (length > joint->GetMaxLength()) {
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    } else {
        joint->SetMinLength(length);
        joint->SetMaxLength(length);
    }
}

// One step of the world the values are read in, for the reaction and motor readings.
float InverseStep(const CPhysicsWorld* world)
{
    return 1.0f / static_cast<float>(world->updateSpeed);
}

// The current world wins over the joint's own, so the same joint can read differently in pixels
// when the two worlds have different scales. Both callers assert that the record has a world, so
// the result is not null.
const CPhysicsWorld* ValueWorld(const CPhysicsJoint* record, const CPhysicsWorld* current)
{
    return current != nullptr ? current : record->world;
}

}  // namespace

// Only stores its arguments. The table entry and the back pointer in the library joint are added
// by PhysicsJoint_Enter, and a record made without them cannot be found by either route.
CPhysicsJoint::CPhysicsJoint(CPhysicsWorld* owner, b2Joint* created, int32_t jointId, PhysicsJointKind jointKind)
    : world(owner), joint(created), id(jointId), kind(jointKind)
{
    SUPPORT_ASSERT(owner != nullptr && created != nullptr && jointId > 0);
}

// These kinds must match the cases in RefreshStiffness. A kind added only here would accept spring
// values that never reach its library joint.
bool CPhysicsJoint::HasSpring() const
{
    return IsOneOf(this, {PhysicsJointKind::Distance, PhysicsJointKind::Wheel, PhysicsJointKind::Weld});
}

void CPhysicsJoint::SetSpring(float frequencyHz, float ratio)
{
    // Both values are stored before anything else because RefreshStiffness works from the fields,
    // not from arguments.
    frequency = frequencyHz;
    dampingRatio = ratio;
    if (kind == PhysicsJointKind::Distance) {
        auto* distance = As<b2DistanceJoint>(this);
        // A frequency of 0, a negative one or NaN takes the rigid branch. The value is stored as
        // given, and RefreshStiffness treats it as 0.
        if (frequency > 0.0f) {
            distance->SetMaxLength(b2_maxFloat);
            distance->SetMinLength(b2_linearSlop);
        } else {
            // GetLength is the rest length, not the present gap between the anchors, so a
            // stretched spring made rigid is pulled back to its rest length.
            SetRigidLength(distance, distance->GetLength());
        }
    }
    RefreshStiffness();
}

void CPhysicsJoint::RefreshStiffness()
{
    // Negative and NaN frequencies become 0 here, which gives zero stiffness and damping.
    const float hz = frequency > 0.0f ? frequency : 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    const b2Body* a = joint->GetBodyA();
    const b2Body* b = joint->GetBodyB();
    switch (kind) {
    case PhysicsJointKind::Distance:
        // The library works from the reduced mass of the two bodies. Two bodies of mass 2 give 1,
        // so 1 Hz at ratio 0.5 gives a stiffness of about 39.5 and a damping of about 6.28. If the
        // masses change, the same frequency needs new numbers.
        b2LinearStiffness(stiffness, damping, hz, dampingRatio, a, b);
        As<b2DistanceJoint>(this)->SetStiffness(stiffness);
        As<b2DistanceJoint>(this)->SetDamping(damping);
        break;
    case PhysicsJointKind::Wheel:
        b2LinearStiffness(stiffness, damping, hz, dampingRatio, a, b);
        As<b2WheelJoint>(this)->SetStiffness(stiffness);
        As<b2WheelJoint>(this)->SetDamping(damping);
        break;
    case PhysicsJointKind::Weld:
        // A weld's spring resists turning, so its stiffness comes from the bodies' rotational
        // inertias instead of their masses. At stiffness 0 the library holds the angle rigidly.
        b2AngularStiffness(stiffness, damping, hz, dampingRatio, a, b);
        As<b2WeldJoint>(this)->SetStiffness(stiffness);
        As<b2WeldJoint>(this)->SetDamping(damping);
        break;
    // Kinds without a spring pass through untouched, so this can be called on a joint of any kind.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The table

CPhysicsJoint* PhysicsJoint_Enter(CPhysicsWorld* world, b2Joint* joint, PhysicsJointKind kind)
{
    auto* record = new CPhysicsJoint(world, joint, ++g_Joints.lastId, kind);
    JointTable().Insert(static_cast<uint32_t>(record->id), record);
    // The back pointer lets PhysicsJoint_FindByJoint go from library joint to record without
    // searching the table. PhysicsJoint_Drop clears it again.
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    return record;
}

// A negative id turns into a very large key, which cannot match because ids count up from 1.
CPhysicsJoint* PhysicsJoint_Get(int32_t id)
{
    return g_Joints.table != nullptr ? g_Joints.table->Find(static_cast<uint32_t>(id)) : nullptr;
}

// A null joint, or one whose user data is 0, gives null, so callers must test the result. The
// const_cast is there only because the library's user data accessor is not const.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    if (joint == nullptr) {
        return nullptr;
    }
    auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
    SUPPORT_ASSERT(record == nullptr || record->joint == joint);
    return record;
}

int32_t PhysicsJoint_GetCount()
{
    return g_Joints.table != nullptr ? g_Joints.table->GetCount() : 0;
}

void PhysicsJoint_Drop(CPhysicsJoint* record)
{
    SUPPORT_ASSERT(record != nullptr);
    // Unlinks in both directions. With gear G over joints R and P, dropping G erases it from the
    // gears lists of R and P. Dropping R first instead sets G's slot for R to null, so a later
    // drop of G skips that slot and does not touch the freed record.
    for (CPhysicsJoint* used : record->geared) {
        if (used != nullptr) {
            std::erase(used->gears, record);
        }
    }
    for (CPhysicsJoint* gear : record->gears) {
        for (CPhysicsJoint*& used : gear->geared) {
            used = used == record ? nullptr : used;
        }
    }
    // Ids are unique: the first node of the id is the record's.
    const bool entered = JointTable().Remove(static_cast<uint32_t>(record->id));
    SUPPORT_ASSERT(entered);
    // This writes to the library joint, so the joint must still be alive when its record is
    // dropped. Destroy the joint after this call, not before.
    record->joint->GetUserData().pointer = 0;
    delete record;
}

void PhysicsJoint_Delete(CPhysicsJoint* record)
{
    // A gear steps through its joints: it goes before either of them.
    while (!record->gears.empty()) {
        // Dropping the gear erases it from this record's list, which is what shortens the list and
        // ends the loop. It relies on the gear's geared slots still pointing here.
        PhysicsJoint_Delete(record->gears.back());
    }
    // World and joint are copied out first because PhysicsJoint_Drop frees the record they are
    // read from.
    b2World* world = record->world->GetWorld();
    b2Joint* joint = record->joint;
    PhysicsJoint_Drop(record);
    // The library does not allow joints to be destroyed while its world is stepping, so deletion
    // must wait until the step is over.
    world->DestroyJoint(joint);
}

// ---------------------------------------------------------------------------------------------
// Motors and values

void PhysicsJoint_EnableMotor(CPhysicsJoint* record, bool on)
{
    // The kind decides the cast, and each kind with a motor has its own EnableMotor in the
    // library. The other kinds are left alone without waking their bodies.
    switch (record->kind) {
    case PhysicsJointKind::Revolute:
        WakeBodies(record->joint);
        As<b2RevoluteJoint>(record)->EnableMotor(on);
        break;
    case PhysicsJointKind::Prismatic:
        WakeBodies(record->joint);
        As<b2PrismaticJoint>(record)->EnableMotor(on);
        break;
    case PhysicsJointKind::Wheel:
        WakeBodies(record->joint);
        As<b2WheelJoint>(record)->EnableMotor(on);
        break;
    default:
        break;
    }
    Physics_RaiseFailedCheck();
}

float PhysicsJoint_GetValue(const CPhysicsJoint* record, int32_t field, const CPhysicsWorld* current)
{
    SUPPORT_ASSERT(record != nullptr && record->joint != nullptr && record->world != nullptr);
    using Kind = PhysicsJointKind;
    const CPhysicsWorld* room = ValueWorld(record, current);
    // Dividing metres by the scale gives pixels: at 0.1 metres per pixel, an anchor at 3.2 metres
    // reads as 32. Only positions and lengths are scaled; forces, torques and speeds are returned
    // in the library's units.
    const float scale = room->pixelsToMetres;
    b2Joint* joint = record->joint;
    const Kind kind = record->kind;
    switch (field) {
    case PHYSICS_JOINT_ANCHOR_A_X:
        return joint->GetAnchorA().x / scale;
    case PHYSICS_JOINT_ANCHOR_A_Y:
        return joint->GetAnchorA().y / scale;
    case PHYSICS_JOINT_ANCHOR_B_X:
        return joint->GetAnchorB().x / scale;
    case PHYSICS_JOINT_ANCHOR_B_Y:
        return joint->GetAnchorB().y / scale;
    case PHYSICS_JOINT_REACTION_FORCE_X:
        return joint->GetReactionForce(InverseStep(room)).x;
    case PHYSICS_JOINT_REACTION_FORCE_Y:
        return joint->GetReactionForce(InverseStep(room)).y;
    case PHYSICS_JOINT_REACTION_TORQUE:
        return joint->GetReactionTorque(InverseStep(room));
    case PHYSICS_JOINT_MOTOR_SPEED:
        return kind == Kind::Revolute    ? As<b2RevoluteJoint>(record)->GetMotorSpeed()
               : kind == Kind::Prismatic ? As<b2PrismaticJoint>(record)->GetMotorSpeed()
               : kind == Kind::Wheel     ? As<b2WheelJoint>(record)->GetMotorSpeed()
                                         : 0.0f;
    case PHYSICS_JOINT_ANGLE:
        // The revolute angle is returned in radians, while the limit fields below are converted to
        // degrees. For a weld this is the reference angle fixed when the joint was made, not the
        // present angle between the bodies.
        return kind == Kind::Revolute ? As<b2RevoluteJoint>(record)->GetJointAngle()
               : kind == Kind::Weld   ? As<b2WeldJoint>(record)->GetReferenceAngle()
                                      : 0.0f;
    case PHYSICS_JOINT_MOTOR_TORQUE:
        // Motor torque and motor force use the joint's own world for the step, unlike the reaction
        // fields above, so the current world does not affect them.
        return kind == Kind::Revolute ? As<b2RevoluteJoint>(record)->GetMotorTorque(InverseStep(record->world))
               : kind == Kind::Wheel  ? As<b2WheelJoint>(record)->GetMotorTorque(InverseStep(record->world))
                                      : 0.0f;
    case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
        return kind == Kind::Revolute ? As<b2RevoluteJoint>(record)->GetMaxMotorTorque()
               : kind == Kind::Wheel  ? As<b2WheelJoint>(record)->GetMaxMotorTorque()
                                      : 0.0f;
    case PHYSICS_JOINT_TRANSLATION:
        return kind == Kind::Prismatic ? As<b2PrismaticJoint>(record)->GetJointTranslation() / scale
               : kind == Kind::Wheel   ? As<b2WheelJoint>(record)->GetJointTranslation() / scale
                                       : 0.0f;
    // A prismatic speed stays in metres per second, although the translation field is converted to
    // pixels.
    case PHYSICS_JOINT_SPEED:
        // The wheel's joint speed turns: the bodies' angular velocities apart.
        return kind == Kind::Prismatic ? As<b2PrismaticJoint>(record)->GetJointSpeed()
               : kind == Kind::Wheel   ? As<b2WheelJoint>(record)->GetJointAngularSpeed()
                                       : 0.0f;
    case PHYSICS_JOINT_MOTOR_FORCE:
        return kind == Kind::Prismatic ? As<b2PrismaticJoint>(record)->GetMotorForce(InverseStep(record->world)) : 0.0f;
    case PHYSICS_JOINT_MAX_MOTOR_FORCE:
        return kind == Kind::Prismatic ? As<b2PrismaticJoint>(record)->GetMaxMotorForce() : 0.0f;
    case PHYSICS_JOINT_LENGTH_1:
        // For a distance joint this is the rest length. For a pulley it is the segment's length as
        // set at creation, not its present length.
        return kind == Kind::Distance ? As<b2DistanceJoint>(record)->GetLength() / scale
               : kind == Kind::Pulley ? As<b2PulleyJoint>(record)->GetLengthA() / scale
                                      : 0.0f;
    case PHYSICS_JOINT_LENGTH_2:
        return kind == Kind::Pulley ? As<b2PulleyJoint>(record)->GetLengthB() / scale : 0.0f;
    case PHYSICS_JOINT_DAMPING_RATIO:
        // Damping ratio and frequency come from the record, because the library joint keeps only
        // the stiffness and damping computed from them.
        return record->HasSpring() ? record->dampingRatio : 0.0f;
    case PHYSICS_JOINT_FREQUENCY:
        return record->HasSpring() ? record->frequency : 0.0f;
    case PHYSICS_JOINT_LOWER_ANGLE_LIMIT:
        return kind == Kind::Revolute ? As<b2RevoluteJoint>(record)->GetLowerLimit() * PHYSICS_DEGREES_PER_RADIAN
                                      : 0.0f;
    case PHYSICS_JOINT_UPPER_ANGLE_LIMIT:
        return kind == Kind::Revolute ? As<b2RevoluteJoint>(record)->GetUpperLimit() * PHYSICS_DEGREES_PER_RADIAN
                                      : 0.0f;
    case PHYSICS_JOINT_ANGLE_LIMITS:
        return kind == Kind::Revolute && As<b2RevoluteJoint>(record)->IsLimitEnabled() ? 1.0f : 0.0f;
    case PHYSICS_JOINT_MAX_LENGTH:
        // Only a rope answers here. A distance joint has a maximum too, but it is just the bound
        // SetSpring uses to make the joint rigid or springy.
        return kind == Kind::Rope ? As<b2DistanceJoint>(record)->GetMaxLength() / scale : 0.0f;
    case PHYSICS_JOINT_MAX_TORQUE:
        return kind == Kind::Friction ? As<b2FrictionJoint>(record)->GetMaxTorque() : 0.0f;
    case PHYSICS_JOINT_MAX_FORCE:
        return kind == Kind::Friction ? As<b2FrictionJoint>(record)->GetMaxForce() : 0.0f;
    default:
        return 0.0f;
    }
}

namespace {

// The speed is passed on unconverted: radians per second for revolute and wheel joints, metres per
// second for prismatic ones.
void SetMotorSpeed(CPhysicsJoint* record, float speed)
{
    switch (record->kind) {
    case PhysicsJointKind::Revolute:
        WakeBodies(record->joint);
        As<b2RevoluteJoint>(record)->SetMotorSpeed(speed);
        break;
    case PhysicsJointKind::Prismatic:
        WakeBodies(record->joint);
        As<b2PrismaticJoint>(record)->SetMotorSpeed(speed);
        break;
    case PhysicsJointKind::Wheel:
        WakeBodies(record->joint);
        As<b2WheelJoint>(record)->SetMotorSpeed(speed);
        break;
    default:
        break;
    }
}

// Lengths are written in pixels, so a length reads back as written.
void SetLength(CPhysicsJoint* record, float metres)
{
    if (record->kind == PhysicsJointKind::Distance) {
        auto* distance = As<b2DistanceJoint>(record);
        // The library raises lengths below its slop and returns what it kept. The rigid range must
        // use that returned value, or it would disagree with the rest length when 0 is written.
        const float length = distance->SetLength(metres);
        // The same test as in SetSpring, so NaN and negative frequencies count as rigid here too.
        // A springy joint keeps its open range and only its rest length moves.
        if (!(record->frequency > 0.0f)) {
            SetRigidLength(distance, length);
        }
    } else if (record->kind == PhysicsJointKind::Rope) {
        auto* rope = As<b2DistanceJoint>(record);
        rope->SetLength(metres);
        // Only the maximum is moved; the minimum is left alone, so the rope can still go slack.
        rope->SetMaxLength(metres);
    }
}

void SetRevoluteValue(b2RevoluteJoint* joint, int32_t field, float value)
{
    switch (field) {
    case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
        joint->SetMaxMotorTorque(value);
        break;
    case PHYSICS_JOINT_LOWER_ANGLE_LIMIT:
        // The library takes both limits at once and requires the lower to be no greater than the
        // upper, so the other one is passed back unchanged. To move 0..45 degrees to 90..120,
        // write the upper limit first; writing 90 as the lower would pair it with 45.
        joint->SetLimits(value * PHYSICS_RADIANS_PER_DEGREE, joint->GetUpperLimit());
        break;
    case PHYSICS_JOINT_UPPER_ANGLE_LIMIT:
        joint->SetLimits(joint->GetLowerLimit(), value * PHYSICS_RADIANS_PER_DEGREE);
        break;
    case PHYSICS_JOINT_ANGLE_LIMITS:
        // The comparison is strict: 1 switches the limits on, while 0.5 and 0 switch them off.
        joint->EnableLimit(value > kSwitchThreshold);
        break;
    default:
        break;
    }
}

}  // namespace

void PhysicsJoint_SetValue(CPhysicsJoint* record, int32_t field, float value, const CPhysicsWorld* current)
{
    SUPPORT_ASSERT(record != nullptr && record->joint != nullptr && record->world != nullptr);
    using Kind = PhysicsJointKind;
    // The inverse of the reading: at 0.1 metres per pixel, a written length of 100 becomes 10
    // metres and reads back as 100 under the same world.
    const float scale = ValueWorld(record, current)->pixelsToMetres;
    switch (field) {
    case PHYSICS_JOINT_MOTOR_SPEED:
        SetMotorSpeed(record, value);
        break;
    case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
        // Only the wheel is handled here. A revolute joint's torque is set by SetRevoluteValue
        // after the switch.
        if (record->kind == Kind::Wheel) {
            As<b2WheelJoint>(record)->SetMaxMotorTorque(value);
        }
        break;
    case PHYSICS_JOINT_MAX_MOTOR_FORCE:
        if (record->kind == Kind::Prismatic) {
            As<b2PrismaticJoint>(record)->SetMaxMotorForce(value);
        }
        break;
    case PHYSICS_JOINT_LENGTH_1:
        // Writes reach distance joints only, although a pulley also answers this field when read.
        if (record->kind == Kind::Distance) {
            SetLength(record, value * scale);
        }
        break;
    case PHYSICS_JOINT_MAX_LENGTH:
        if (record->kind == Kind::Rope) {
            SetLength(record, value * scale);
        }
        break;
    case PHYSICS_JOINT_DAMPING_RATIO:
        if (record->HasSpring()) {
            // SetSpring takes both values, so the stored one is passed along with the new one. The
            // stiffness is refreshed at once.
            record->SetSpring(record->frequency, value);
        }
        break;
    case PHYSICS_JOINT_FREQUENCY:
        if (record->HasSpring()) {
            record->SetSpring(value, record->dampingRatio);
        }
        break;
    case PHYSICS_JOINT_MAX_TORQUE:
        if (record->kind == Kind::Friction) {
            As<b2FrictionJoint>(record)->SetMaxTorque(value);
        }
        break;
    case PHYSICS_JOINT_MAX_FORCE:
        if (record->kind == Kind::Friction) {
            As<b2FrictionJoint>(record)->SetMaxForce(value);
        }
        break;
    // Anchors, reactions, translation and the other measured fields end here, so writing to them
    // changes nothing.
    default:
        break;
    }
    // Revolute fields get a second pass. Motor speed was already applied in the switch and falls
    // through SetRevoluteValue's default, so it is not set twice.
    if (record->kind == Kind::Revolute) {
        SetRevoluteValue(As<b2RevoluteJoint>(record), field, value);
    }
    Physics_RaiseFailedCheck();
}
