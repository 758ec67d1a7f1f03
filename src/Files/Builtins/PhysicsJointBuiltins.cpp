// The physics family's joint rows: the two instances found, the world and their bodies checked in that order, the nine creations in pixels and degrees, motors, joint values and deletion.
#include "Files/Builtins/PhysicsJointBuiltins.h"

#include <cstdio>

#include "Files/AssetModel/Physics/CPhysicsJoint.h"
#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Physics/PhysicsAngles.h"
#include "Files/Builtins/PhysicsBuiltinSupport.h"

namespace {

// The longest "Unable to find instance" text, terminator included.
constexpr size_t kFindErrorBytes = 256;
// Shared by the gear, motor and value functions through JointOrError; deletion does not use it.
constexpr const char* kNoJoint = "A joint does not exist";

// The instance an argument names (-1 self, -2 other, an object's first instance, an instance id),
// or null with "Unable to find instance: %d" raised.
CInstance* FindInstance(RValue* args, int index, CInstance* self, CInstance* other)
{
    const int32_t target = KVGetInt32(args, index);
    KVObjectBase* found = Scope_GetFirstInstance(target, Instance_AsObject(self), Instance_AsObject(other));
    // The lookup can yield nothing or an object of another kind, so the kind is tested before the
    // cast, and both cases end in the same error.
    CInstance* instance =
        found != nullptr && found->kind == OBJECT_KIND_INSTANCE ? Object_AsInstance(found) : nullptr;
    if (instance == nullptr) {
        char text[kFindErrorBytes];
        // The buffer has ample room: 25 characters of text, at most 11 for a 32-bit number and the
        // terminator make 37 bytes.
        std::snprintf(text, sizeof text, "Unable to find instance: %d", target);
        VM_ErrorText(text);
    }
    return instance;
}

// The two bodies of a creation row, its checks in order: the first instance, the second, the
// current world (E1), then both bodies (the row's own text). False after an error.
struct JointBodies {
    // FindBodies fills the three pointers, and they are all set only when it returns true. After a
    // failure the world may already be set while a body is still null.
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
};

bool FindBodies(RValue& result, CInstance* self, CInstance* other, RValue* args, const char* missingBody,
                JointBodies* bodies)
{
    // The -1 is written before any check, so every failed creation returns it. A successful one
    // overwrites it with the new joint's value.
    Script_ReturnReal(result, -1.0);
    CInstance* first = FindInstance(args, 0, self, other);
    // The second instance is looked up only if the first was found. This raises at most one error
    // and lets the single null test below cover both.
    CInstance* second = first != nullptr ? FindInstance(args, 1, self, other) : nullptr;
    if (second == nullptr) {
        return false;
    }
    bodies->world = Physics_WorldOrError();
    if (bodies->world == nullptr) {
        return false;
    }
    bodies->a = first->physicsObject;
    bodies->b = second->physicsObject;
    if (bodies->a == nullptr || bodies->b == nullptr) {
        // The prefix names the calling function, since this check is shared by all the creations.
        // The message does not say which of the two instances lacks a body.
        VM_Error("%s: An instance does not have an associated physics representation", missingBody);
        return false;
    }
    return true;
}

float F(RValue* args, int index)
{
    // A short name keeps the long argument lists below readable. The number comes back in the
    // script's units, so a caller that needs radians converts it itself.
    return KVGetFloat(args, index);
}

bool B(RValue* args, int index)
{
    return KVGetBool(args, index);
}

CPhysicsJoint* JointOrError(RValue* args, int index)
{
    // Raises the error itself, so callers only need to skip their work on null.
    CPhysicsJoint* joint = PhysicsJoint_Get(KVGetInt32(args, index));
    if (joint == nullptr) {
        VM_ErrorText(kNoJoint);
    }
    return joint;
}

}  // namespace

BUILTIN_FUNCTION(F_PhysicsJointDistanceCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_distance_create", &j)) {
        // Coordinates are handed over in pixels; the world's scale is not applied here, unlike in
        // the fixture shape functions. This holds for the other creations too.
        Script_ReturnReal(result, j.world->CreateDistanceJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4),
                                                               F(args, 5), B(args, 6)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointRopeCreate)
{
    JointBodies j;
    // The rope's text has always named it so.
    if (FindBodies(result, self, other, args, "physics_rope_distance_create", &j)) {
        // One more number than the distance joint takes, argument 6, comes before the final
        // switch, which moves to argument 7.
        Script_ReturnReal(result, j.world->CreateRopeJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                                           F(args, 6), B(args, 7)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointRevoluteCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_revolute_create", &j)) {
        // Only arguments 4 and 5 are angles and are turned into radians, so 90 degrees is passed
        // as about 1.571. Arguments 7 and 8 go through unchanged.
        Script_ReturnReal(result, j.world->CreateRevoluteJoint(j.a, j.b, F(args, 2), F(args, 3),
                                                               F(args, 4) * PHYSICS_RADIANS_PER_DEGREE,
                                                               F(args, 5) * PHYSICS_RADIANS_PER_DEGREE, B(args, 6),
                                                               F(args, 7), F(args, 8), B(args, 9), B(args, 10)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointPrismaticCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_prismatic_create", &j)) {
        // Arguments 2 to 12 are passed in script order with no angle conversion. The switches sit
        // at 8, 11 and 12, so a shifted index would silently read a number as a switch.
        Script_ReturnReal(result, j.world->CreatePrismaticJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4),
                                                                F(args, 5), F(args, 6), F(args, 7), B(args, 8),
                                                                F(args, 9), F(args, 10), B(args, 11), B(args, 12)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointPulleyCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_pulley_create", &j)) {
        Script_ReturnReal(result, j.world->CreatePulleyJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                                             F(args, 6), F(args, 7), F(args, 8), F(args, 9),
                                                             F(args, 10), B(args, 11)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointWheelCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_wheel_create", &j)) {
        // One switch, argument 6, stands in the middle of the numbers, and the second closes the
        // list at 11.
        Script_ReturnReal(result, j.world->CreateWheelJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                                            B(args, 6), F(args, 7), F(args, 8), F(args, 9),
                                                            F(args, 10), B(args, 11)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointGearCreate)
{
    JointBodies j;
    // On failure the result already holds -1 and the error has been raised, so nothing is left to
    // do.
    if (!FindBodies(result, self, other, args, "physics_joint_gear_create", &j)) {
        return;
    }
    // The joints are looked up after the bodies, so a missing instance, world or body is reported
    // before a missing joint.
    CPhysicsJoint* first = JointOrError(args, 2);
    // The same chaining as in FindBodies: a missing first joint skips the second lookup, so only
    // one error is raised, and the -1 stays in place.
    CPhysicsJoint* second = first != nullptr ? JointOrError(args, 3) : nullptr;
    if (second != nullptr) {
        Script_ReturnReal(result, j.world->CreateGearJoint(j.a, j.b, first, second, F(args, 4)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointWeldCreate)
{
    JointBodies j;
    // The reference angle in degrees like every other angle argument, not negated.
    if (FindBodies(result, self, other, args, "physics_joint_weld_create", &j)) {
        // Argument 4 is the only angle; 5 and 6 are passed on as read.
        Script_ReturnReal(result, j.world->CreateWeldJoint(j.a, j.b, F(args, 2), F(args, 3),
                                                           F(args, 4) * PHYSICS_RADIANS_PER_DEGREE, F(args, 5),
                                                           F(args, 6), B(args, 7)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointFrictionCreate)
{
    JointBodies j;
    if (FindBodies(result, self, other, args, "physics_joint_friction_create", &j)) {
        Script_ReturnReal(result, j.world->CreateFrictionJoint(j.a, j.b, F(args, 2), F(args, 3), F(args, 4),
                                                               F(args, 5), B(args, 6)));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointEnableMotor)
{
    if (CPhysicsJoint* joint = JointOrError(args, 0)) {
        // Switching the motor needs only the joint, so no world is looked up.
        PhysicsJoint_EnableMotor(joint, B(args, 1));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointGetValue)
{
    if (const CPhysicsJoint* joint = JointOrError(args, 0)) {
        // The world is fetched silently and may be null without a room or a physics world; it is
        // passed on as it is. For an unknown joint the result is left untouched, since no -1 is
        // written first.
        Script_ReturnReal(result, PhysicsJoint_GetValue(joint, KVGetInt32(args, 1), Physics_CurrentWorld()));
    }
}

BUILTIN_FUNCTION(F_PhysicsJointSetValue)
{
    if (CPhysicsJoint* joint = JointOrError(args, 0)) {
        // Argument 1 picks the value and argument 2 is the new number. As in
        // F_PhysicsJointGetValue, the world may be null.
        PhysicsJoint_SetValue(joint, KVGetInt32(args, 1), F(args, 2), Physics_CurrentWorld());
    }
}

BUILTIN_FUNCTION(F_PhysicsJointDelete)
{
    // An unknown id is ignored.
    if (CPhysicsWorld* world = Physics_WorldOrError()) {
        // Deletion goes through the world, so without one the no-world error is raised and the id
        // is not even read.
        world->DeleteJoint(KVGetInt32(args, 0));
    }
}
