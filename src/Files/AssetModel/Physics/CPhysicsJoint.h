// CPhysicsJoint: a joint between two bodies of a world, its script-visible id and kind, its spring, the gears over it, and the process-wide joint table.
#pragma once

#include <cstdint>
#include <vector>

class CPhysicsWorld;
class b2Joint;

// Joint kinds as scripts see them: the library's joint type numbers, with the rope as 10 (the
// library makes a rope as a distance joint, so the kind is the record's, never the library's).
enum class PhysicsJointKind : int32_t {
    Revolute = 1,
    Prismatic = 2,
    Distance = 3,
    Pulley = 4,
    Gear = 6,
    Wheel = 7,
    Weld = 8,
    Friction = 9,
    Rope = 10,
};

// The script-visible joint value fields (PhysicsJoint_GetValue and PhysicsJoint_SetValue).
enum PhysicsJointField : int32_t {
    PHYSICS_JOINT_ANCHOR_A_X = 0,
    PHYSICS_JOINT_ANCHOR_A_Y = 1,
    PHYSICS_JOINT_ANCHOR_B_X = 2,
    PHYSICS_JOINT_ANCHOR_B_Y = 3,
    PHYSICS_JOINT_REACTION_FORCE_X = 4,
    PHYSICS_JOINT_REACTION_FORCE_Y = 5,
    PHYSICS_JOINT_REACTION_TORQUE = 6,
    PHYSICS_JOINT_MOTOR_SPEED = 7,
    PHYSICS_JOINT_ANGLE = 8,
    PHYSICS_JOINT_MOTOR_TORQUE = 9,
    PHYSICS_JOINT_MAX_MOTOR_TORQUE = 10,
    PHYSICS_JOINT_TRANSLATION = 11,
    PHYSICS_JOINT_SPEED = 12,
    PHYSICS_JOINT_MOTOR_FORCE = 13,
    PHYSICS_JOINT_MAX_MOTOR_FORCE = 14,
    PHYSICS_JOINT_LENGTH_1 = 15,
    PHYSICS_JOINT_LENGTH_2 = 16,
    PHYSICS_JOINT_DAMPING_RATIO = 17,
    PHYSICS_JOINT_FREQUENCY = 18,
    PHYSICS_JOINT_LOWER_ANGLE_LIMIT = 19,
    PHYSICS_JOINT_UPPER_ANGLE_LIMIT = 20,
    PHYSICS_JOINT_ANGLE_LIMITS = 21,
    PHYSICS_JOINT_MAX_LENGTH = 22,
    PHYSICS_JOINT_MAX_TORQUE = 23,
    PHYSICS_JOINT_MAX_FORCE = 24,
};

class CPhysicsJoint {
public:
    // Made by PhysicsJoint_Enter, which gives it its id and enters it in the table.
    CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, PhysicsJointKind kind);
    CPhysicsJoint(const CPhysicsJoint&) = delete;
    CPhysicsJoint& operator=(const CPhysicsJoint&) = delete;

    // Distance, wheel and weld joints: the spring as frequency (Hz; 0 is rigid) and damping ratio.
    // A distance joint is rigid at frequency 0 (its minimum and maximum at its length) and a spring
    // above it (minimum the library's slop, maximum unbounded). Other kinds only store the values.
    void SetSpring(float frequencyHz, float ratio);
    // The library's stiffness and damping from the stored spring and the bodies' current masses
    // (the world does this before each step, so the spring follows mass changes).
    void RefreshStiffness();
    // Whether the kind has a spring (distance, wheel, weld).
    bool HasSpring() const;

    CPhysicsWorld* world;  // the world holding the library joint
    b2Joint* joint;
    int32_t id;
    PhysicsJointKind kind;
    float frequency = 0.0f;  // Hz
    float dampingRatio = 0.0f;
    // A gear: the two joints it gears together. Any other joint: the gears over it, deleted first
    // when it goes (a gear holds plain pointers to its joints).
    CPhysicsJoint* geared[2] = {nullptr, nullptr};
    std::vector<CPhysicsJoint*> gears;
};

// A new record for a joint just created in the world, with the next id (ids start at 1 and are
// never reused), entered in the table and in the joint's user data.
CPhysicsJoint* PhysicsJoint_Enter(CPhysicsWorld* world, b2Joint* joint, PhysicsJointKind kind);
// The record of an id, or null.
CPhysicsJoint* PhysicsJoint_Get(int32_t id);
// The record of a library joint (through its user data), or null.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
int32_t PhysicsJoint_GetCount();
// Deletes the gears over the joint, then the joint in the world that holds it, then the record.
void PhysicsJoint_Delete(CPhysicsJoint* joint);
// Forgets the record (table, gear links) and frees it, leaving the library joint: for joints the
// library destroys itself (with its world, or a body it cascades from).
void PhysicsJoint_Drop(CPhysicsJoint* joint);

// Revolute, prismatic and wheel joints wake both bodies and switch their motor; others are left.
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
// Field values in pixels, degrees where the field says, and the library's units otherwise; a field
// the joint's kind lacks reads 0 and ignores writes. Lengths and the reaction's time step come
// from the current room's world (current), or the joint's own world without one.
float PhysicsJoint_GetValue(const CPhysicsJoint* joint, int32_t field, const CPhysicsWorld* current);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t field, float value, const CPhysicsWorld* current);
